/*
 * Opens a URL with xdg-open when that program is found, and otherwise through QDesktopServices.
 * The xdg-open route does not block: a QProcess owned by context is started and left running, and
 * its signals later report a failure and dispose of it.
 */
#include "app/ExternalOpen.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace korvel {

void openExternally(const QUrl& url, QObject* context, std::function<void(const QString& reason)> onFailure) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url)) onFailure(QStringLiteral("нет программы, которая её откроет"));
        return;
    }
    // xdg-open returns once the program is started, with an error when it finds none.
    auto* process = new QProcess(context);
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(
        process, &QProcess::finished, process, [process, onFailure](int code, QProcess::ExitStatus) {
            if (code != 0)
                onFailure(QStringLiteral("нет программы, которая её откроет (xdg-open: %1)").arg(code));
            process->deleteLater();
        });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, onFailure](QProcess::ProcessError e) {
                         // A program that never started emits no finished, so reporting and
                         // deleting happen here; a crash does emit finished and is left to that
                         // handler.
                         if (e != QProcess::FailedToStart) return;
                         onFailure(QStringLiteral("xdg-open не запускается"));
                         process->deleteLater();
                     });
    process->start();
}

} // namespace korvel
