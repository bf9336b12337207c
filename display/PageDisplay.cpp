#include "display/PageDisplay.h"

#include "catalogue/FieldNames.h"
#include "display/LoggerPage.h"
#include "log/LogView.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

namespace korvel {

namespace {

// A name the catalogue does not know is a programming error: caught in debug builds,
// ignored in release builds so a stray name never stops the stream.
void checkName(std::string_view name) {
    Q_ASSERT_X(catalogue::isAddressableName(name), "PageDisplay", std::string(name).c_str());
    Q_UNUSED(name);
}

} // namespace

void PageDisplay::setV(std::string_view field, const QString& text, Rgb color) {
    checkName(field);
    if (QWidget* w = page_.find(field))
        page_.setV(w, text, color);
}

void PageDisplay::setCaption(std::string_view control, const QString& text) {
    checkName(control);
    if (auto* label = page_.get<QLabel>(control))
        label->setText(text);
}

QString PageDisplay::caption(std::string_view control) const {
    checkName(control);
    auto* label = page_.get<QLabel>(control);
    return label ? label->text() : QString();
}

void PageDisplay::setBarPosition(std::string_view bar, int position) {
    checkName(bar);
    if (auto* b = page_.get<QProgressBar>(bar))
        b->setValue(std::clamp(position, b->minimum(), b->maximum()));
}

void PageDisplay::statClear() {
    page_.resetValueFields(page_.panel0);
    page_.resetIndicators();
    page_.memo->clear();
    if (onReset)
        onReset();
}

void PageDisplay::writeLog(QByteArrayView text) { page_.memo->writeLog(text); }

void PageDisplay::reportError(const QString& message) {
    if (onError)
        onError(message);
}

} // namespace korvel
