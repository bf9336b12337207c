/*
 * Builds the bar of replay controls and keeps it in step with the player. What the user does goes
 * straight to the player as a pause, a speed or a seek; the player's `changed` signal comes back
 * to refresh(), which redraws the widgets from the player's state. Since refresh() moves the same
 * widgets the user does, it has to keep its own changes from returning to the player as commands.
 * The strip starts hidden and the close button only emits a signal, so showing, hiding and ending
 * the replay are left to the owner.
 */
#include "app/ReplayStrip.h"

#include "display/Widgets.h"
#include "log/ReplayPlayer.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <QStyle>
#include <QTime>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace korvel {

namespace {

// The file name takes what it needs, between these bounds (a quarter of the strip at
// most); a longer name is elided in the middle, its path in the tooltip.
constexpr int kFileNameMinWidth = 120;
constexpr int kFileNameMaxShare = 4;
const QString kWaitingText = QStringLiteral("Ожидание данных из канала…");

QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // file names come from the file system
    return label;
}

// A negative stamp means no time and gives empty text; 3723004 gives "01:02:03.004".
QString stampText(int ms) {
    return ms < 0 ? QString() : QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

ReplayStrip::ReplayStrip(ReplayPlayer& player, QWidget* parent) : QFrame(parent), player_(player) {
    setObjectName("ReplayStrip");
    setFrameShape(QFrame::StyledPanel);
    setFixedSurface(this, 0xFFDCE8F6); // not the page's colours: a replay, not a port

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 2, 2);
    layout->setSpacing(6);

    file_ = plainLabel(this, "ReplayFile");
    file_->setFixedWidth(kFileNameMinWidth);
    layout->addWidget(file_);

    pause_ = new QToolButton(this);
    pause_->setObjectName("ReplayPause");
    pause_->setCheckable(true);
    pause_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pause_->setAutoRaise(true);
    // Both captions are measured with their icons before the width is fixed; the pause face is set
    // last, so it is the one shown at first.
    pause_->setText(QStringLiteral("Продолжить"));
    pause_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    const int playWidth = pause_->sizeHint().width();
    pause_->setText(QStringLiteral("Пауза"));
    pause_->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    pause_->setMinimumWidth(std::max(playWidth, pause_->sizeHint().width())); // no shift on a toggle
    connect(pause_, &QToolButton::toggled, this, [this](bool paused) { player_.setPaused(paused); });
    layout->addWidget(pause_);

    speeds_ = new QButtonGroup(this);
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        ReplayPlayer::Speed speed;
    } speeds[] = {
        {"ReplaySpeed1", "×1", "Как записано", ReplayPlayer::Speed::Recorded},
        {"ReplaySpeed10", "×10", "В десять раз быстрее", ReplayPlayer::Speed::Tenfold},
        {"ReplaySpeedMax", "Макс.", "Как можно быстрее", ReplayPlayer::Speed::Fastest},
    };
    for (const auto& s : speeds) {
        auto* button = new QToolButton(this);
        button->setObjectName(s.name);
        button->setText(QString::fromUtf8(s.caption));
        button->setToolTip(QString::fromUtf8(s.hint));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The speed's enum value serves as the button's id, so a click casts straight back to a
        // speed and refresh() finds the button from the player's speed.
        speeds_->addButton(button, int(s.speed));
        layout->addWidget(button);
    }
    connect(speeds_, &QButtonGroup::idClicked, this,
            [this](int id) { player_.setSpeed(ReplayPlayer::Speed(id)); });

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("ReplayPosition");
    slider_->setToolTip(QStringLiteral(
        "Перейти к строке и встать на ней на паузу: назад — с начала лога, как можно быстрее"));
    slider_->setAccessibleName(QStringLiteral("Строка лога"));
    slider_->setMinimumWidth(120);
    layout->addWidget(slider_, 1);
    // A drag shows its line and jumps when released; a click or a key jumps at once.
    connect(slider_, &QSlider::sliderMoved, this, [this](int value) { showLine(value); });
    connect(slider_, &QSlider::sliderReleased, this, &ReplayStrip::seekToSlider);
    // This signal also comes while the handle is dragged and when refresh() sets the range or
    // value. Without the two tests a drag would seek at every step, and the player's own progress
    // would come back to it as jumps.
    connect(slider_, &QSlider::valueChanged, this, [this] {
        if (!updating_ && !slider_->isSliderDown()) seekToSlider();
    });

    line_ = plainLabel(this, "ReplayLine");
    line_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(line_);

    close_ = new QToolButton(this);
    close_->setObjectName("ReplayClose");
    close_->setAutoRaise(true);
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(QStringLiteral("Закончить воспроизведение"));
    close_->setAccessibleName(close_->toolTip()); // not "×"
    connect(close_, &QToolButton::clicked, this, &ReplayStrip::closeRequested);
    layout->addWidget(close_);

    connect(&player_, &ReplayPlayer::changed, this, &ReplayStrip::refresh);
    hide();
}

// Counts in the order the buttons were added, not by speed id; an index out of range gives null.
QAbstractButton* ReplayStrip::speedButton(int index) const {
    return speeds_->buttons().value(index);
}

void ReplayStrip::refresh() {
    if (file_->toolTip() != player_.path()) showFileName();
    {
        // setChecked() emits toggled, which is wired to setPaused(); blocked here, the player's
        // state is not sent back to it.
        const QSignalBlocker block(pause_);
        pause_->setChecked(player_.isPaused());
    }
    pause_->setText(player_.isPaused() ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
    pause_->setIcon(style()->standardIcon(player_.isPaused() ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
    pause_->setEnabled(!player_.atEnd());
    // No blocker is needed: idClicked answers clicks, not setChecked().
    if (QAbstractButton* speed = speeds_->button(int(player_.speed()))) speed->setChecked(true);

    // The slider works in int, so a longer count is capped at the largest int.
    const int count = int(std::min<qint64>(player_.lineCount(), std::numeric_limits<int>::max()));
    // The width is measured anew when the count differs from the slider's range: 1234 lines are
    // measured as 8888 with the locale's separators. A stream also needs room for the waiting
    // text.
    if (slider_->maximum() != count) {
        // Room for the longest text, so the slider does not move as the numbers grow.
        const QString eights = QLocale().toString(QString(QString::number(count).size(), u'8').toLongLong());
        const QString widest = QStringLiteral("Строка %1 из ≥%1, 00:00:00.000, конец").arg(eights);
        const QString waiting = QStringLiteral("Строка %1 из ≥%1, 00:00:00.000. ").arg(eights) + kWaitingText;
        line_->setMinimumWidth(line_->fontMetrics().horizontalAdvance(player_.isStream() ? waiting : widest) +
                               4);
    }
    // While the user holds the handle, its range, value and line text stay as the drag left them.
    // Otherwise the flag covers setRange() too, since a shrinking range can change the value.
    if (!slider_->isSliderDown()) {
        updating_ = true;
        slider_->setRange(0, count);
        // A page is a twentieth of the log: 1000 lines give 50, and 12 lines give 1 rather than 0.
        slider_->setPageStep(std::max(1, count / 20));
        slider_->setValue(int(player_.position()));
        updating_ = false;
        showLine(player_.position());
    }
}

void ReplayStrip::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    showFileName();
}

void ReplayStrip::showFileName() {
    const QString name = QFileInfo(player_.path()).fileName();
    // The upper bound never falls below the minimum, as std::clamp requires. A strip 1000 wide
    // allows 250, so a 300-pixel name is elided; one 400 wide still allows 120.
    const int room = std::max(kFileNameMinWidth, width() / kFileNameMaxShare);
    const int wanted = std::clamp(file_->fontMetrics().horizontalAdvance(name) + 2, kFileNameMinWidth, room);
    file_->setFixedWidth(wanted);
    file_->setText(file_->fontMetrics().elidedText(name, Qt::ElideMiddle, wanted));
    file_->setToolTip(plainToolTip(player_.path()));
}

// During a drag `line` differs from the player's position, so the stamp, the end mark and the
// waiting note are added only when the two match.
void ReplayStrip::showLine(qint64 line) {
    const QLocale locale;
    // While the lines are still being counted, the count so far is a lower bound.
    const bool counting = player_.isCounting();
    QString text = QStringLiteral("Строка %1 из %2%3")
                       .arg(locale.toString(line), counting ? QStringLiteral("≥") : QString(),
                            locale.toString(player_.lineCount()));
    if (line == player_.position() && player_.lastStampMs() >= 0)
        text += QStringLiteral(", ") + stampText(player_.lastStampMs());
    if (line == player_.position() && player_.atEnd()) text += QStringLiteral(", конец");
    // A pipe without a writer (or with a silent one): play goes on when lines come.
    if (line == player_.position() && player_.isWaitingForData())
        text = player_.position() == 0 ? kWaitingText : text + QStringLiteral(". ") + kWaitingText;
    line_->setText(text);
    line_->setToolTip(counting ? QStringLiteral("Строки файла ещё считаются") : QString());
}

void ReplayStrip::seekToSlider() {
    player_.seek(slider_->value());
}

} // namespace korvel
