#include "LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextLayout>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kRefreshMs = 40;    // at most 25 repaints a second however fast lines arrive
constexpr int kAutoScrollMs = 50; // line steps while a selection is dragged past an edge
constexpr int kMargin = 2;
constexpr qsizetype kLayoutCacheLimit = 512;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

int LayoutHeight(const QTextLayout& layout, int spacing) {
    return std::max(1, layout.lineCount()) * spacing;
}

QString Decode(QByteArrayView bytes) {
    thread_local QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

QTime TLocalClock::operator()() {
    constexpr qint64 kMinute = 60'000;
    constexpr qint64 kDay = 86'400'000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now / kMinute != minute_) {
        minute_ = now / kMinute;
        offsetMs_ = qint64(QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc()) * 1000;
    }
    return QTime::fromMSecsSinceStartOfDay(int(((now + offsetMs_) % kDay + kDay) % kDay));
}

QByteArray LogStamp(QTime t) {
    if (!t.isValid()) t = QTime(0, 0);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", t.hour(), t.minute(), t.second(), t.msec());
    return QByteArray(buf, 12);
}

QString LogDisplayText(QByteArrayView line) {
    QString text = Decode(line);
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return text;
}

TLogView::TLogView(QWidget* parent) : QAbstractScrollArea(parent), clock_(TLocalClock()) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    QFont f; // only the size is fixed; the family comes from the window
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);

    refresh_.setSingleShot(true);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &TLogView::Refresh);
    autoScroll_.setInterval(kAutoScrollMs);
    connect(&autoScroll_, &QTimer::timeout, this, &TLogView::AutoScroll);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!adjusting_) followTail_ = value >= verticalScrollBar()->maximum();
    });
}

TLogView::~TLogView() {
    // A save in progress is finished, not abandoned: the user asked for that file.
    for (QThread* t : std::as_const(saves_)) {
        t->wait();
        delete t;
    }
}

void TLogView::WriteLog(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsLineEnd(text[begin]))
        ++begin;
    while (end > begin && IsLineEnd(text[end - 1]))
        --end;
    store_.Append({LogStamp(clock_()), "  ", text.sliced(begin, end - begin)});
    if (!refresh_.isActive()) refresh_.start();
}

void TLogView::Clear() {
    store_.Clear();
    InvalidateLayouts();
    anchor_ = current_ = -1;
    followTail_ = true;
    Refresh();
}

void TLogView::SaveLog(QWidget* parent, const QString& proposedName) {
    const QString path = chooser_ ? chooser_(parent, proposedName)
                                  : QFileDialog::getSaveFileName(parent, QString(), proposedName);
    if (!path.isEmpty()) StartSave(path, true);
}

void TLogView::SaveLogTo(const QString& path) {
    StartSave(path, false);
}

void TLogView::StartSave(const QString& path, bool reportErrors) {
    // The snapshot fixes the content: lines written or a Clear during the save do not reach the file.
    auto error = std::make_shared<QString>();
    QThread* thread = QThread::create(
        [snapshot = store_.Snapshot(), path, error] { *error = WriteLogFile(snapshot, path); });
    saves_.append(thread);
    connect(thread, &QThread::finished, this, [this, thread, path, error, reportErrors] {
        saves_.removeOne(thread);
        thread->deleteLater();
        emit SaveFinished(path, *error);
        if (reportErrors && !error->isEmpty())
            QMessageBox::critical(
                this, QGuiApplication::applicationDisplayName(),
                QStringLiteral("Не удалось сохранить лог-файл\n%1\n\n%2").arg(path, *error));
    });
    thread->start();
}

qsizetype TLogView::SelectionFirst() const {
    return anchor_ < 0 ? -1 : std::min(anchor_, current_);
}
qsizetype TLogView::SelectionLast() const {
    return anchor_ < 0 ? -1 : std::max(anchor_, current_);
}

void TLogView::SelectAll() {
    if (store_.LineCount() == 0) return;
    anchor_ = 0;
    current_ = store_.LineCount() - 1;
    viewport()->update();
}

void TLogView::CopySelection() const {
    if (anchor_ < 0) return;
    QString text;
    for (qsizetype i = SelectionFirst(); i <= SelectionLast(); ++i) {
        if (i > SelectionFirst()) text += u'\n';
        text += Decode(store_.Line(i));
    }
    QGuiApplication::clipboard()->setText(text);
}

void TLogView::InvalidateLayouts() {
    layouts_.clear();
    layoutWidth_ = -1;
}

QTextLayout& TLogView::LayoutOf(qsizetype line) {
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    if (width != layoutWidth_) {
        layouts_.clear();
        layoutWidth_ = width;
    }
    auto& slot = layouts_[line];
    if (!slot) {
        slot = std::make_shared<QTextLayout>(LogDisplayText(store_.Line(line)), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        slot->setTextOption(option);
        const int spacing = fontMetrics().lineSpacing();
        int y = 0;
        slot->beginLayout();
        for (QTextLine l = slot->createLine(); l.isValid(); l = slot->createLine()) {
            l.setLineWidth(width);
            l.setPosition(QPointF(0, y));
            y += spacing;
        }
        slot->endLayout();
    }
    return *slot;
}

std::vector<TLogView::Visible> TLogView::VisibleLines() {
    std::vector<Visible> lines;
    const int spacing = fontMetrics().lineSpacing();
    const int height = viewport()->height();
    int y = 0;
    for (qsizetype i = std::max(0, verticalScrollBar()->value()); i < store_.LineCount() && y < height; ++i) {
        const int h = LayoutHeight(LayoutOf(i), spacing);
        lines.push_back({i, y, h});
        y += h;
    }
    return lines;
}

void TLogView::Refresh() {
    if (layouts_.size() > kLayoutCacheLimit) layouts_.clear();
    // The last lines that fit into the view fix the scroll range: the newest line sits at the bottom.
    const int spacing = fontMetrics().lineSpacing();
    const int height = viewport()->height();
    qsizetype fit = 0;
    for (int used = 0; fit < store_.LineCount(); ++fit) {
        const int h = LayoutHeight(LayoutOf(store_.LineCount() - 1 - fit), spacing);
        if (fit > 0 && used + h > height) break;
        used += h;
    }
    QScrollBar* bar = verticalScrollBar();
    adjusting_ = true;
    bar->setRange(0, int(std::max<qsizetype>(0, store_.LineCount() - fit)));
    bar->setPageStep(std::max(1, height / spacing));
    if (followTail_) bar->setValue(bar->maximum());
    adjusting_ = false;
    followTail_ = bar->value() >= bar->maximum();
    viewport()->update();
}

void TLogView::paintEvent(QPaintEvent*) {
    if (layouts_.size() > kLayoutCacheLimit) layouts_.clear();
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const qsizetype first = SelectionFirst();
    const qsizetype last = SelectionLast();
    for (const Visible& v : VisibleLines()) {
        const bool selected = v.line >= first && v.line <= last;
        if (selected)
            painter.fillRect(0, v.top, viewport()->width(), v.height, pal.brush(QPalette::Highlight));
        painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        LayoutOf(v.line).draw(&painter, QPointF(kMargin, v.top));
    }
}

void TLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Refresh();
}

void TLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        InvalidateLayouts();
        Refresh();
    }
}

void TLogView::scrollContentsBy(int, int) {
    viewport()->update();
}

qsizetype TLogView::LineAt(int y) {
    for (const Visible& v : VisibleLines())
        if (y >= v.top && y < v.top + v.height) return v.line;
    return -1;
}

void TLogView::DragTo(int y) {
    const std::vector<Visible> lines = VisibleLines();
    if (lines.empty()) return;
    current_ = lines.back().line;
    for (const Visible& v : lines)
        if (y < v.top + v.height) {
            current_ = v.line;
            break;
        }
    viewport()->update();
}

void TLogView::AutoScroll() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + (dragY_ < 0 ? -1 : 1));
    DragTo(dragY_);
}

void TLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype anchor = anchor_;
    DragTo(event->position().toPoint().y());
    if (current_ < 0) return;
    if (!(event->modifiers() & Qt::ShiftModifier) || anchor < 0) anchor_ = current_;
    dragging_ = true;
}

void TLogView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    dragY_ = event->position().toPoint().y();
    const bool outside = dragY_ < 0 || dragY_ >= viewport()->height();
    if (outside && !autoScroll_.isActive()) autoScroll_.start();
    if (!outside) autoScroll_.stop();
    DragTo(dragY_);
}

void TLogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        autoScroll_.stop();
    }
}

void TLogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll))
        SelectAll();
    else if (event->matches(QKeySequence::Copy))
        CopySelection();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void TLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Копировать"), this, &TLogView::CopySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(anchor_ >= 0);
    QAction* all = menu.addAction(QStringLiteral("Выделить всё"), this, &TLogView::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(store_.LineCount() > 0);
    menu.exec(event->globalPos());
}
