#pragma once
// Qt's own texts (file dialogs, message box buttons, system error messages) in the user's
// language; the window's own texts are Russian already.

#include <QLocale>

namespace korvel {

// Loads Qt's translations for locale from Qt's translations folder and installs them in
// the application; false when none are there for it (the texts stay English).
bool installQtTranslations(const QLocale& locale);

} // namespace korvel
