/*
 * Carries the window's geometry, current page and folded sections from one run to the next through
 * QSettings. Saving happens by itself when the window closes, while restoring waits for a call to
 * restore(), once the pages exist.
 */
#include "display/WindowState.h"

#include "catalogue/Catalogue.h"
#include "display/LoggerPage.h"

#include <QEvent>
#include <QSettings>
#include <QTabWidget>
#include <QWidget>

namespace korvel {

namespace {

const QString kGeometry = QStringLiteral("Window/Geometry");
const QString kPage = QStringLiteral("Window/Page");
const QString kFolded = QStringLiteral("Window/FoldedSections");

} // namespace

WindowState::WindowState(QWidget* window, LoggerPage& page, QTabWidget* pages)
    : QObject(window), window_(window), page_(page), pages_(pages) {
    // The window is also this object's parent, so the filter lives no longer than the window.
    window->installEventFilter(this);
}

void WindowState::restore() {
    const QSettings settings;
    if (settings.contains(kGeometry)) window_->restoreGeometry(settings.value(kGeometry).toByteArray());
    const int page = settings.value(kPage, 0).toInt();
    // A saved index outside the present tabs is ignored and the current page stays.
    if (page >= 0 && page < pages_->count()) pages_->setCurrentIndex(page);
    // With nothing saved the list is empty, so every section is set unfolded.
    const QStringList folded = settings.value(kFolded).toStringList();
    for (const catalogue::SectionDef& def : catalogue::sections())
        page_.setFolded(def.panel, folded.contains(QLatin1String(def.panel)));
}

void WindowState::save() const {
    QSettings settings;
    settings.setValue(kGeometry, window_->saveGeometry());
    settings.setValue(kPage, pages_->currentIndex());
    QStringList folded;
    for (const catalogue::SectionDef& def : catalogue::sections())
        if (page_.isFolded(def.panel)) folded << QString::fromLatin1(def.panel);
    settings.setValue(kFolded, folded);
}

bool WindowState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close) save();
    // The event is passed on, so the window still handles its own close.
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
