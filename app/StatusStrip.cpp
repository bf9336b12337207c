#include "app/StatusStrip.h"

#include "core/Colors.h"

#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

constexpr int kLeftGap = 8;      // the strip's own gap at its left
constexpr int kRightGap = 6;     // and at its right
constexpr int kHalvesGap = 16;   // between the two halves
constexpr int kCopyFieldGap = 2; // between a message and its copy field

} // namespace

// The address or path of a message: read-only, cut with "…" while not focused; a click
// selects it whole, ready to copy (a copy always takes the whole text).
class CopyField : public ValueEdit {
  public:
    explicit CopyField(QWidget* parent) : ValueEdit(QString(), parent) {
        setFrame(false);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::transparent); // on the strip's green
        setPalette(pal);
    }
    // The width that shows the whole text.
    int textWidth() const {
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        const int around = width() - contents.marginsRemoved(textMargins()).width() + 4; // 2 px each side
        return fontMetrics().horizontalAdvance(text()) + around;
    }

  protected:
    void focusInEvent(QFocusEvent* event) override {
        ValueEdit::focusInEvent(event);
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, this, &QLineEdit::selectAll);
    }
};

StatusStrip::StatusStrip(QWidget* parent) : Panel(parent) {
    setObjectName("Panel119");
    message_ = new CaptionLabel(QString(), this);
    message_->setObjectName("SaveStatus");
    message_->hide();
    copy_ = new CopyField(this);
    copy_->setObjectName("SaveStatusCopy");
    copy_->setAccessibleName(QStringLiteral("Текст для копирования"));
    copy_->hide();
    command_ = new CaptionLabel(QString(), this);
    command_->setObjectName("CommandStatus");
    command_->hide();
}

void StatusStrip::showMessage(const QString& text, const QString& copyText, const QString& detail) {
    message_->setText(text);
    QString whole = copyText.isEmpty() ? text : text + u' ' + copyText;
    if (!detail.isEmpty()) whole += u'\n' + detail;
    message_->setToolTip(plainToolTip(whole));
    copy_->setText(copyText);
    message_->show();
    copy_->setVisible(!copyText.isEmpty());
    place();
}

void StatusStrip::showRecurringNotice(const QString& text) {
    if (!copy_->text().isEmpty()) return; // the address or path stays to be copied
    showMessage(text);
}

void StatusStrip::showCommandFailure(const QString& text) {
    setFontColor(command_, kRed);
    showCommandText(text);
}

void StatusStrip::showCommandProgress(const QString& text) {
    setFontColor(command_, kBlack); // not a fault
    showCommandText(text);
}

void StatusStrip::showCommandText(const QString& text) {
    command_->setText(text);
    command_->setToolTip(plainToolTip(text));
    command_->setVisible(!text.isEmpty());
    place();
}

std::pair<int, int> StatusStrip::shareRoom(int room, int first, int second, double firstShare) {
    if (first + second <= room) return {first, second};
    const int firstRoom = int(std::lround(room * firstShare));
    if (first <= firstRoom) return {first, room - first};
    if (second <= room - firstRoom) return {room - second, second};
    return {firstRoom, room - firstRoom};
}

void StatusStrip::resizeEvent(QResizeEvent* event) {
    Panel::resizeEvent(event);
    place();
}

void StatusStrip::changeEvent(QEvent* event) {
    Panel::changeEvent(event);
    // The texts take another width in another font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) place();
}

void StatusStrip::place() {
    auto* copy = static_cast<CopyField*>(copy_);
    const bool left = !message_->isHidden();
    const bool hasCopy = left && !copy_->isHidden();
    const bool right = !command_->isHidden();
    const int messageWidth = message_->textWidth();
    const int copyWidth = hasCopy ? copy->textWidth() : 0;
    const int leftWanted = left ? messageWidth + (hasCopy ? kCopyFieldGap + copyWidth : 0) : 0;
    const int rightWanted = right ? command_->textWidth() : 0;
    const int room = std::max(0, width() - kLeftGap - kRightGap - (left && right ? kHalvesGap : 0));
    auto [leftRoom, rightRoom] = shareRoom(room, leftWanted, rightWanted);
    const QRect line = rect();
    int x = kLeftGap;
    if (left) {
        // Within the left half the address or path comes first: the message keeps a third.
        auto [messageRoom, copyRoom] =
            hasCopy ? shareRoom(std::max(0, leftRoom - kCopyFieldGap), messageWidth, copyWidth, 1.0 / 3)
                    : std::pair{leftRoom, 0};
        message_->setGeometry(x, line.top(), messageRoom, line.height());
        if (hasCopy) {
            const int h = std::min(line.height(), copy_->sizeHint().height());
            copy_->setGeometry(x + messageRoom + kCopyFieldGap, line.top() + (line.height() - h) / 2,
                               copyRoom, h);
        }
        x += leftRoom + kHalvesGap;
    }
    if (right) command_->setGeometry(x, line.top(), rightRoom, line.height());
}

} // namespace korvel
