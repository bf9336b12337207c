#include "display/PageDisplay.h"

#include "catalogue/FieldNames.h"
#include "display/LoggerPage.h"
#include "display/Widgets.h"
#include "log/LogView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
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

PageDisplay::PageDisplay(LoggerPage& page) : page_(page), memo_(page.memo) {
    // Values wait for the log view's refresh, so both reach the screen in one paint.
    memo_->setRefreshHook([this] { flush(); });
}

PageDisplay::~PageDisplay() {
    QObject::disconnect(quitFlush_);
    if (memo_) memo_->setRefreshHook({});
}

void PageDisplay::setV(std::string_view field, const QString& text, Rgb color) {
    checkName(field);
    if (tap_) tap_->setV(field, text, color);
    QWidget* w = page_.find(field);
    if (!w) return;
    write({w, PendingValue::Kind::Value, text, color});
}

void PageDisplay::write(PendingValue value) {
    if (!deferring()) {
        flush(); // older recorded values go first
        apply(value);
        return;
    }
    pendingFor(value.field, value.kind) = std::move(value);
    scheduleFlush();
}

PageDisplay::PendingValue& PageDisplay::pendingFor(QWidget* field, PendingValue::Kind kind) {
    const auto [at, added] = pendingIndex_.try_emplace({field, kind}, pending_.size());
    if (added) pending_.push_back(PendingValue{field, kind, {}});
    return pending_[at->second];
}

void PageDisplay::apply(const PendingValue& p) {
    switch (p.kind) {
    case PendingValue::Kind::Value:
        page_.setV(p.field, p.text, p.color);
        break;
    case PendingValue::Kind::Caption:
        if (auto* value = qobject_cast<ValueLabel*>(p.field))
            value->setValue(p.text);
        else if (auto* label = qobject_cast<QLabel*>(p.field))
            label->setText(p.text);
        break;
    case PendingValue::Kind::Bar:
        if (auto* b = qobject_cast<QProgressBar*>(p.field)) korvel::setBarPosition(b, p.position);
        break;
    }
}

bool PageDisplay::deferring() const {
    // Only a shown window inside a running event loop is sure to get the refresh;
    // a caller that reads the fields right after writing them never waits.
    return memo_ && page_.panel0->window()->isVisible() && QThread::currentThread()->loopLevel() > 0;
}

void PageDisplay::scheduleFlush() {
    // A program that prints the page after its event loop ends finds it complete.
    if (!quitFlush_)
        if (auto* app = QCoreApplication::instance())
            quitFlush_ = QObject::connect(app, &QCoreApplication::aboutToQuit, [this] { flush(); });
    if (memo_) memo_->requestRefresh();
}

void PageDisplay::flush() {
    // Taken first: opening a sensor row may re-enter through the layout.
    const std::vector<PendingValue> values = std::exchange(pending_, {});
    pendingIndex_.clear();
    for (const PendingValue& p : values)
        apply(p);
    for (int i = 0; i < 2; ++i)
        if (std::optional<QString> text = std::exchange(pendingUnslotted_[i], std::nullopt))
            page_.showUnslotted(i == 0 ? catalogue::Group::Lls : catalogue::Group::OneWire, *text);
}

void PageDisplay::setCaption(std::string_view control, const QString& text) {
    checkName(control);
    if (tap_) tap_->setCaption(control, text);
    QWidget* w = page_.get<QLabel>(control);
    if (!w) return;
    write({w, PendingValue::Kind::Caption, text});
}

QString PageDisplay::caption(std::string_view control) const {
    checkName(control);
    auto* label = page_.get<QLabel>(control);
    if (!label) return {};
    // A caption written since the last refresh counts already.
    const auto at = pendingIndex_.find({label, PendingValue::Kind::Caption});
    return at != pendingIndex_.end() ? pending_[at->second].text : label->text();
}

void PageDisplay::setBarPosition(std::string_view bar, int position) {
    checkName(bar);
    if (tap_) tap_->setBarPosition(bar, position);
    QWidget* w = page_.get<QProgressBar>(bar);
    if (!w) return;
    write({w, PendingValue::Kind::Bar, {}, 0, position});
}

void PageDisplay::statClear() {
    flush();
    if (tap_) tap_->statClear();
    page_.resetValueFields(page_.panel0);
    page_.resetIndicators();
    page_.memo->clear();
    if (onReset) onReset();
}

void PageDisplay::writeLog(QByteArrayView text) {
    if (tap_) tap_->writeLog(text);
    if (logKept_) page_.memo->writeLog(text);
}

void PageDisplay::reportError(const QString& message) {
    if (onError) onError(message);
}

void PageDisplay::reportUnslotted(SensorKind kind, const UnslottedSensors& sensors) {
    if (tap_) tap_->reportUnslotted(kind, sensors);
    const int i = kind == SensorKind::FuelLevel ? 0 : 1;
    if (!deferring()) {
        flush();
        page_.showUnslotted(i == 0 ? catalogue::Group::Lls : catalogue::Group::OneWire, sensors.text());
        return;
    }
    // Comes with every newly refused sensor; only the newest text is shown.
    pendingUnslotted_[i] = sensors.text();
    scheduleFlush();
}

void ReceivePipeline::startAfresh() {
    decoder_.startAfresh();
}

} // namespace korvel
