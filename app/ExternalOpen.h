#pragma once
// Opening an address or a folder with the desktop's own program (browser, file manager).

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace korvel {

// Hands url to xdg-open, or to the desktop services where there is none. A failure (no such
// program, or it answered with an error) calls onFailure with the reason, perhaps later,
// while context lives.
void openExternally(const QUrl& url, QObject* context, std::function<void(const QString& reason)> onFailure);

} // namespace korvel
