#pragma once
// Helpers of the command tests: byte strings as upper-case hex, and a default locale that
// would change any number formatted through QLocale.

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>

#include <string>

namespace korvel::test {

// "0D 3E 44 0A": how the tests spell expected bytes.
inline std::string hex(QByteArrayView bytes) {
    return bytes.toByteArray().toHex(' ').toUpper().toStdString();
}

// Sets a default locale with Arabic-Indic digits for the guard's lifetime; messages with
// numbers in them must come out the same whatever the user's locale is.
class ForeignLocale {
  public:
    ForeignLocale() { QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); }
    ~ForeignLocale() { QLocale::setDefault(saved_); }

  private:
    QLocale saved_;
};

} // namespace korvel::test
