/*
 * Draws the histories of chosen trend fields over one time axis, with one value axis for each
 * unit. What is shown is kept in step in three places: shown_ (series and axis by field), the list
 * (field index under UserRole) and unitAxes_. Buttons, wheel and drag change range_, span_, from_
 * and to_ and then call refresh(), which settles the range, fetches the points and scales the
 * axes. New values reach it through a one-shot callback in the store and a timer; refresh() arms
 * the callback again. CSV export takes the current field's held samples, PNG the chart as drawn.
 */
#include "app/TrendWindow.h"

#include "core/SafeSave.h"
#include "log/LogFile.h"
#include "log/LogView.h"
#include "model/PageModel.h"
#include "trend/TrendCsv.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel {

namespace {

// The narrowest time range. It keeps zooming from shrinking the range to nothing and gives a
// single sample an axis of some width.
constexpr qint64 kMinSpanMs = 100;
constexpr qint64 kDefaultSpanMs = 60'000;
// What the line under the chart says while the cursor is not over the plot.
QString hint() {
    return QStringLiteral("Колесо мыши — масштаб по времени, перетаскивание — сдвиг, двойной щелчок — всё.");
}

// The default for chooser_. It answers an empty string when the user cancels, which the callers
// take as "do nothing".
QString fileChosen(QWidget* parent, const QString& proposed, const QString& filter) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(parent, QString(), QDir(folder).filePath(proposed), filter);
}

} // namespace

// The store and the page model are held by reference and used until the destructor, so both must
// outlive the window.
TrendWindow::TrendWindow(TrendStore& store, const PageModel& values, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), values_(values), chooser_(fileChosen) {
    setObjectName("TrendWindow");
    setWindowTitle(QStringLiteral("График"));
    resize(1000, 560);

    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setLocalizeNumbers(true);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("hh:mm:ss"));
    timeAxis_->setTitleText(QStringLiteral("время"));
    timeAxis_->setTickCount(7);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    view_ = new QChartView(chart_);
    view_->setObjectName("TrendChart");
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMouseTracking(true);
    // Without tracking, moves arrive only while a button is held, and the readout could not follow
    // the cursor. The filter goes on the viewport because a scroll area gets its mouse events
    // there.
    view_->viewport()->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);

    list_ = new QListWidget;
    list_->setObjectName("TrendShown");
    auto* remove = new QPushButton(QStringLiteral("Убрать"));
    remove->setObjectName("TrendRemove");
    addBox_ = new QComboBox;
    addBox_->setObjectName("TrendAddList");
    addBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    addBox_->setMinimumContentsLength(18);
    auto* add = new QPushButton(QStringLiteral("Добавить"));
    add->setObjectName("TrendAdd");
    follow_ = new QCheckBox(QStringLiteral("Следить"));
    follow_->setObjectName("TrendFollow");
    // Set before toggled is connected below, so this does not run the handler while the window is
    // half built.
    follow_->setChecked(true);
    auto* all = new QPushButton(QStringLiteral("Показать всё"));
    all->setObjectName("TrendShowAll");
    auto* csv = new QPushButton(QStringLiteral("Экспорт CSV"));
    csv->setObjectName("TrendExportCsv");
    auto* png = new QPushButton(QStringLiteral("Сохранить PNG"));
    png->setObjectName("TrendSavePng");
    readout_ = new QLabel;
    readout_->setObjectName("TrendReadout");
    readout_->setTextFormat(Qt::PlainText);
    readout_->setText(hint());
    status_ = new QLabel;
    status_->setObjectName("TrendStatus");
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Показаны:")));
    side->addWidget(list_, 1);
    side->addWidget(remove);
    side->addSpacing(8);
    side->addWidget(new QLabel(QStringLiteral("Добавить значение:")));
    side->addWidget(addBox_);
    side->addWidget(add);
    side->addSpacing(8);
    side->addWidget(follow_);
    side->addWidget(all);
    side->addSpacing(8);
    side->addWidget(csv);
    side->addWidget(png);
    auto* top = new QHBoxLayout;
    top->addWidget(view_, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(readout_);
    layout->addWidget(status_);

    connect(remove, &QPushButton::clicked, this, [this] {
        if (currentField() >= 0) removeField(currentField());
    });
    connect(add, &QPushButton::clicked, this, [this] {
        if (addBox_->currentIndex() >= 0) addField(addBox_->currentData().toInt());
    });
    connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            range_ = Range::Follow;
            // Following goes on with the width now visible: a fixed view of 30 s becomes the
            // latest 30 s.
            span_ = std::max(to_ - from_, kMinSpanMs);
        } else {
            // from_ and to_ stay as they are, so the view freezes where it stood.
            range_ = Range::Fixed;
        }
        refresh();
    });
    connect(all, &QPushButton::clicked, this, &TrendWindow::showAll);
    connect(csv, &QPushButton::clicked, this, &TrendWindow::chooseAndExport);
    connect(png, &QPushButton::clicked, this, &TrendWindow::chooseAndSavePng);

    // A refresh follows the first value after the last one, at most every page refresh.
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(LogView::kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &TrendWindow::refresh);
    arm();
}

TrendWindow::~TrendWindow() {
    // The callback captures this window; an empty one takes its place so that the store does not
    // call into a destroyed object.
    store_.notifyOnce({});
}

void TrendWindow::arm() {
    store_.notifyOnce([this] {
        // start() on a running timer would begin the interval anew, and a steady stream of values
        // could put the refresh off again and again. The check leaves the first deadline standing.
        if (!refreshTimer_.isActive()) refreshTimer_.start();
    });
}

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh(); // the plot's width is known now
}

QString TrendWindow::titleOf(int fieldIndex) const {
    // The index is not checked here. Callers pass indexes that addField() accepted or that the
    // store lists as recorded.
    const TrendField& f = trendFields()[size_t(fieldIndex)];
    return trendFieldTitle(f, f.captionControl ? values_.caption(f.captionControl) : QString());
}

QString TrendWindow::legendText(int fieldIndex) const {
    // The chart draws its legend as rich text; a sensor's address in a title is the tracker's.
    return titleOf(fieldIndex).toHtmlEscaped();
}

bool TrendWindow::addField(int fieldIndex) {
    // The entry point for indexes from outside; an index out of range is refused before it is used
    // on trendFields(). A field already shown is not added twice, it just becomes the current one.
    if (fieldIndex < 0 || size_t(fieldIndex) >= trendFields().size()) return false;
    if (!shown_.contains(fieldIndex)) {
        const TrendField& f = trendFields()[size_t(fieldIndex)];
        Shown s;
        s.series = new QLineSeries;
        s.series->setName(legendText(fieldIndex));
        // The series must be in the chart before axes can be attached to it. Adding it also gives
        // it its theme colour, which the list item below copies, so that line must stay after this
        // one.
        chart_->addSeries(s.series);
        s.axis = axisForUnit(QString::fromUtf8(f.unit));
        s.series->attachAxis(timeAxis_);
        s.series->attachAxis(s.axis);
        shown_[fieldIndex] = s;
        auto* item = new QListWidgetItem(titleOf(fieldIndex), list_);
        // The row is tied to its field by this number, not by its text; removal, selection and
        // fields() go by it.
        item->setData(Qt::UserRole, fieldIndex);
        item->setForeground(s.series->color());
    }
    setCurrentField(fieldIndex);
    updateAddList();
    refresh();
    return true;
}

void TrendWindow::removeField(int fieldIndex) {
    const auto at = shown_.find(fieldIndex);
    if (at == shown_.end()) return;
    // removeSeries() hands the series back to the caller, hence the delete.
    chart_->removeSeries(at->second.series);
    delete at->second.series;
    shown_.erase(at);
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(Qt::UserRole).toInt() == fieldIndex) delete list_->takeItem(i);
    // Has to follow the erase: an axis counts as used while an entry in shown_ points to it.
    dropUnusedAxes();
    updateAddList();
    refresh();
}

QList<int> TrendWindow::fields() const {
    QList<int> out;
    for (int i = 0; i < list_->count(); ++i)
        out << list_->item(i)->data(Qt::UserRole).toInt();
    return out;
}

int TrendWindow::currentField() const {
    const QListWidgetItem* item = list_->currentItem();
    // With one value shown, removal and export work without a click on its row. With several and
    // none selected the answer is -1.
    if (!item && list_->count() == 1) item = list_->item(0);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TrendWindow::setCurrentField(int fieldIndex) {
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(Qt::UserRole).toInt() == fieldIndex) list_->setCurrentRow(i);
}

QValueAxis* TrendWindow::axisForUnit(const QString& unit) {
    // Fields with the same unit share one axis, and so one scale; fields without a unit share the
    // axis under the empty key.
    if (const auto at = unitAxes_.find(unit); at != unitAxes_.end()) return at->second;
    auto* axis = new QValueAxis;
    axis->setTitleText(unit.isEmpty() ? QStringLiteral("значение") : unit);
    axis->setLabelFormat(QStringLiteral("%.6g"));
    // The first unit on the left, the next on the right, and so on.
    chart_->addAxis(axis, unitAxes_.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
    unitAxes_[unit] = axis;
    return axis;
}

void TrendWindow::dropUnusedAxes() {
    for (auto it = unitAxes_.begin(); it != unitAxes_.end();) {
        const bool used = std::any_of(shown_.begin(), shown_.end(),
                                      [&](const auto& s) { return s.second.axis == it->second; });
        if (used) {
            ++it;
            continue;
        }
        // As with series, the chart gives up the axis and it is deleted here. erase() answers the
        // next entry, so the loop does not advance by itself in this branch.
        chart_->removeAxis(it->second);
        delete it->second;
        it = unitAxes_.erase(it);
    }
}

void TrendWindow::updateAddList() {
    // The choice in the box is remembered by field index, since its row may move when the list is
    // rebuilt.
    const int keep = addBox_->currentData().isValid() ? addBox_->currentData().toInt() : -1;
    QList<int> offered;
    for (int i : store_.recordedFields())
        if (!shown_.contains(i)) offered << i;
    QList<int> listed;
    for (int i = 0; i < addBox_->count(); ++i)
        listed << addBox_->itemData(i).toInt();
    // This runs on every refresh. An unchanged list is left alone, so that the box is not emptied
    // and filled under the user's hand.
    if (offered == listed) return;
    addBox_->clear();
    for (int i : offered)
        addBox_->addItem(titleOf(i), i);
    const int at = addBox_->findData(keep);
    // If the remembered field is no longer offered, for example because it was just added to the
    // chart, the box stays on its first entry.
    if (at >= 0) addBox_->setCurrentIndex(at);
}

void TrendWindow::showAll() {
    range_ = Range::All;
    {
        // If the box was unticked, toggled would run its handler and turn Range::All into
        // Range::Follow.
        const QSignalBlocker block(follow_);
        follow_->setChecked(true);
    }
    refresh();
}

void TrendWindow::setTimeRange(qint64 from, qint64 to) {
    range_ = Range::Fixed;
    from_ = from;
    // The end is pushed out if needed: from 5000 to 5020 becomes 5000 to 5100. An end before the
    // start is mended the same way.
    to_ = std::max(to, from + kMinSpanMs);
    {
        // The state is already set above; the handler would only add a second refresh().
        const QSignalBlocker block(follow_);
        follow_->setChecked(false);
    }
    refresh();
}

void TrendWindow::zoomAt(double factor, qint64 anchor) {
    const qint64 width = std::max(to_ - from_, kMinSpanMs);
    // The anchor is not used here, as the right edge is fixed to the newest value. From Range::All
    // the first wheel step goes over to following: 60 s shown and a factor of 0.8 give the latest
    // 48 s.
    if (range_ != Range::Fixed) {
        // Following live data: the newest value stays at the right edge.
        range_ = Range::Follow;
        span_ = std::max(qint64(double(width) * factor), kMinSpanMs);
        refresh();
        return;
    }
    // Both sides shrink or grow by the factor around the anchor, so the time under the cursor
    // stays put. With 0 to 10000, anchor 4000 and factor 0.8 the range is 800 to 8800, and the
    // anchor is still at 40 % of the width.
    const qint64 from = anchor - qint64(double(anchor - from_) * factor);
    const qint64 to = anchor + qint64(double(to_ - anchor) * factor);
    setTimeRange(from, std::max(to, from + kMinSpanMs));
}

void TrendWindow::updateRange() {
    // The limits start crossed, so that first > last after the loop means that no shown field has
    // a history.
    qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
    for (const auto& [field, shown] : shown_)
        if (const ValueHistory* h = store_.history(field)) {
            first = std::min(first, h->first().time);
            last = std::max(last, h->last().time);
        }
    if (first > last) { // nothing to show yet: the last minute
        last = QDateTime::currentMSecsSinceEpoch();
        first = last - kDefaultSpanMs;
    }
    switch (range_) {
    case Range::All:
        from_ = first;
        // A single sample has first equal to last; the range then gets the minimum width.
        to_ = std::max(last, first + kMinSpanMs);
        span_ = to_ - from_;
        break;
    case Range::Follow:
        if (span_ <= 0) span_ = kDefaultSpanMs;
        // The newest value among the shown fields sets the edge, so a field that stopped earlier
        // ends short of it.
        to_ = last;
        from_ = to_ - span_;
        break;
    // New values do not move a fixed range.
    case Range::Fixed:
        break;
    }
}

void TrendWindow::refresh() {
    ++refreshes_;
    arm();
    updateAddList();
    // Must come before the points are fetched, as plotPoints() is asked for from_ to to_.
    updateRange();
    // The plot has no useful width before its first layout; 100 columns is the least asked for.
    const int columns = std::max(100, int(chart_->plotArea().width()));
    std::map<QValueAxis*, std::pair<double, double>> extent;
    for (auto& [field, shown] : shown_) {
        shown.series->setName(legendText(field)); // an input's type or a sensor's address may change
        const ValueHistory* h = store_.history(field);
        QList<QPointF> points;
        if (h) {
            const std::vector<TrendSample> samples = h->plotPoints(from_, to_, columns);
            points.reserve(qsizetype(samples.size()));
            for (const TrendSample& s : samples) {
                points.append(QPointF(double(s.time), s.value));
                // A point outside the range stays in the line, which can then run on to the plot's
                // edge, but it does not stretch the value axis.
                if (s.time < from_ || s.time > to_) continue;
                // The first sample on an axis starts both limits at its value; later ones, also
                // from other fields with that unit, widen them.
                auto [at, added] = extent.try_emplace(shown.axis, s.value, s.value);
                at->second.first = std::min(at->second.first, s.value);
                at->second.second = std::max(at->second.second, s.value);
            }
        }
        shown.series->replace(points);
    }
    for (const auto& [unit, axis] : unitAxes_) {
        const auto at = extent.find(axis);
        double lo = at == extent.end() ? 0 : at->second.first,
               hi = at == extent.end() ? 1 : at->second.second;
        // 12 to 14 gets a margin of 0.1 on both sides. A flat line at 200 gets 10, so 190 to 210,
        // and one at 0 gets 1; without this the axis would have no height. applyNiceNumbers() then
        // rounds the limits. An axis with no visible values starts from 0 to 1.
        const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::abs(hi) * 0.05);
        axis->setRange(lo - pad, hi + pad);
        axis->applyNiceNumbers();
    }
    const qint64 span = to_ - from_;
    // Milliseconds show below 20 s, where ticks may fall within one second; beyond two days the
    // date is needed to tell equal times apart.
    timeAxis_->setFormat(span < 20'000             ? QStringLiteral("hh:mm:ss.zzz")
                         : span > 2 * 86'400'000LL ? QStringLiteral("dd.MM hh:mm")
                                                   : QStringLiteral("hh:mm:ss"));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(from_), QDateTime::fromMSecsSinceEpoch(to_));
}

QList<QPointF> TrendWindow::seriesPoints(int fieldIndex) const {
    const auto at = shown_.find(fieldIndex);
    return at == shown_.end() ? QList<QPointF>() : at->second.series->points();
}

qint64 TrendWindow::timeAtX(double x) const {
    const QRectF area = chart_->plotArea();
    if (area.width() <= 0) return from_;
    // Linear over the plot: 150 px into a 600 px plot of 60 s is from_ plus 15000 ms. An x outside
    // the plot is not clamped and gives a time outside the range.
    return from_ + qint64((x - area.left()) / area.width() * double(to_ - from_));
}

QString TrendWindow::readoutAt(const QPointF& viewPos) const {
    // The mouse position is in viewport coordinates and plotArea() in the chart's own, so it goes
    // through the scene first.
    const QPointF pos = chart_->mapFromScene(view_->mapToScene(viewPos.toPoint()));
    if (!chart_->plotArea().contains(pos) || shown_.empty()) return {};
    const qint64 t = timeAtX(pos.x());
    QStringList parts;
    const QLocale locale;
    for (const auto& [field, shown] : shown_) {
        TrendSample s;
        const ValueHistory* h = store_.history(field);
        // The nearest sample is taken for each field on its own, so their times may differ; that
        // is why each value is followed by its own time.
        if (!h || !h->nearest(t, &s)) continue;
        const TrendField& f = trendFields()[size_t(field)];
        QString part =
            QStringLiteral("%1: %2").arg(titleOf(field).section(u',', 0, 0), trendValueText(s.value, locale));
        if (*f.unit) part += u' ' + QString::fromUtf8(f.unit);
        parts << part + QStringLiteral(" (%1)").arg(trendTimeText(s.time));
    }
    return trendTimeText(t) + QStringLiteral("   ") + parts.join(QStringLiteral(";  "));
}

QString TrendWindow::readout() const {
    return readout_->text();
}

QString TrendWindow::status() const {
    return status_->text();
}

void TrendWindow::setStatus(const QString& text) {
    status_->setText(text);
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto* e = static_cast<QWheelEvent*>(event);
        const QPointF pos = chart_->mapFromScene(view_->mapToScene(e->position().toPoint()));
        // The factors are each other's inverse: a step in and a step out bring the width back,
        // apart from rounding and the minimum. A purely horizontal scroll changes nothing but is
        // still consumed.
        if (e->angleDelta().y() != 0) zoomAt(e->angleDelta().y() > 0 ? 0.8 : 1.25, timeAtX(pos.x()));
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        dragging_ = true;
        dragStart_ = e->position();
        // The range at the press is kept because setTimeRange() changes from_ and to_ with each
        // move. Shifts counted from the changed range would add up.
        dragFrom_ = from_;
        dragTo_ = to_;
        return true;
    }
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (dragging_) {
            const double width = chart_->plotArea().width();
            if (width > 0) {
                // Dragging right shows earlier times: 100 px on a 600 px plot of 60 s gives a
                // shift of -10000 ms. The first move also makes the range fixed and unticks the
                // follow box.
                const auto shift =
                    qint64((dragStart_.x() - e->position().x()) / width * double(dragTo_ - dragFrom_));
                setTimeRange(dragFrom_ + shift, dragTo_ + shift);
            }
        }
        // Read after the shift, so the text matches the range now drawn.
        const QString text = readoutAt(e->position());
        readout_->setText(text.isEmpty() ? hint() : text);
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        return true;
    case QEvent::MouseButtonDblClick:
        showAll();
        return true;
    case QEvent::Leave:
        readout_->setText(hint());
        // The event is passed on, so the chart view sees the cursor leave as well.
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QString TrendWindow::proposedName(const QString& what, const QString& suffix) const {
    // Named after the tracker the page shows: its unit ID and IMEI.
    return proposedTrackerFileName(values_.unitId(), values_.imei(), QDateTime::currentDateTime(), QLocale(),
                                   suffix, what);
}

QString TrendWindow::exportCsv(const QString& path) {
    const int field = currentField();
    const ValueHistory* h = field >= 0 ? store_.history(field) : nullptr;
    // Reached with no current field as well as with a field that has no history; no file is
    // touched in either case.
    if (!h) {
        setStatus(QStringLiteral("CSV не записан: у значения нет чисел."));
        return status();
    }
    bool thinned = false;
    const std::vector<TrendSample> samples = h->heldSamples(&thinned);
    const QString error = writeTrendCsv(path, samples, QLocale());
    if (!error.isEmpty()) {
        setStatus(QStringLiteral("CSV не записан: %1: %2").arg(path, error));
        return status();
    }
    QString message = QStringLiteral("CSV записан: %1 (%2 строк)").arg(path).arg(samples.size());
    // The message tells the reader that early rows are extremes of intervals, not each value
    // received. The time of recent(0) is given as the end of that part.
    if (thinned)
        message +=
            QStringLiteral(". До %1 значения прорежены: от каждого отрезка записаны наименьшее и наибольшее.")
                .arg(trendTimeText(h->recent(0).time));
    setStatus(message);
    return message;
}

QString TrendWindow::savePng(const QString& path) {
    // Encoded in memory, then written whole through SafeSave (never a cut file).
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // grab() draws the chart view alone, at its present size, without the list or the readout. If
    // encoding fails, saveFileSafely() is not called and the target file stays as it was.
    const QString error = view_->grab().save(&buffer, "PNG") ? saveFileSafely(path, bytes)
                                                             : QStringLiteral("изображение не закодировано");
    if (!error.isEmpty()) {
        setStatus(QStringLiteral("PNG не сохранён: %1: %2").arg(path, error));
        return status();
    }
    setStatus(QStringLiteral("PNG сохранён: %1").arg(path));
    return status();
}

void TrendWindow::chooseAndExport() {
    const int field = currentField();
    // Asked before the file dialog, so the user does not pick a name for an export that has no
    // value to write.
    if (field < 0) {
        setStatus(QStringLiteral("Выберите значение в списке «Показаны»."));
        return;
    }
    const QString path =
        chooser_(this, proposedName(QString::fromUtf8(trendFields()[size_t(field)].name), "csv"),
                 QStringLiteral("CSV (*.csv)"));
    // After a cancelled dialog the status line keeps its earlier text.
    if (!path.isEmpty()) exportCsv(path);
}

void TrendWindow::chooseAndSavePng() {
    const QString path =
        chooser_(this, proposedName(QStringLiteral("график"), "png"), QStringLiteral("PNG (*.png)"));
    if (!path.isEmpty()) savePng(path);
}

} // namespace korvel
