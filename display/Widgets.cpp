#include "display/Widgets.h"

#include "core/Colors.h"

#include <algorithm>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariant>

namespace korvel {

void FramedPanel::paintEvent(QPaintEvent* event) {
    Panel::paintEvent(event);
    QPainter p(this);
    const QRect r = rect();
    // Top and left edges take the colour the panel was painted with, so they blend in.
    const QColor blend = palette().color(backgroundRole());
    p.setPen(blend);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(229, 229, 229));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void setPlainText(QMessageBox* box) {
    box->setTextFormat(Qt::PlainText);
    // The informative text has a label of its own that the format above does not reach.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

void showPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    setPlainText(&box);
    box.exec();
}

int panelHeight(const QWidget* w) {
    if (w->minimumHeight() == w->maximumHeight()) return w->maximumHeight();
    return w->height();
}

void setPanelHeight(QWidget* w, int height) {
    w->setFixedHeight(height);
}

void setPanelAutoHeight(QWidget* w) {
    w->setMinimumHeight(0);
    w->setMaximumHeight(QWIDGETSIZE_MAX);
}

void setBarPosition(QProgressBar* bar, int position) {
    position = std::clamp(position, bar->minimum(), bar->maximum());
    if (position == bar->value()) return;
    const bool updates = bar->updatesEnabled();
    bar->setUpdatesEnabled(false); // no synchronous repaint
    bar->setValue(position);
    bar->setUpdatesEnabled(updates); // enabling again asks for the repaint, due with the next pass
}

namespace {

// Dynamic properties: the colour a text was given, and the colour of a fixed surface.
constexpr char kMeantColor[] = "korvelMeantColor";
constexpr char kSurface[] = "korvelSurface";

// The fixed surface a widget sits on. Before it is placed (a section is built apart and
// moved between the white and the grey columns) the darker of the two counts.
Rgb surfaceBehind(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (const QVariant v = p->property(kSurface); v.isValid()) return v.value<Rgb>();
    return kLightGrey;
}

} // namespace

QRgb fontColor(const QWidget* w) {
    if (const QVariant meant = w->property(kMeantColor); meant.isValid()) return meant.value<Rgb>();
    return paintedFontColor(w);
}

QRgb paintedFontColor(const QWidget* w) {
    return w->palette().color(w->foregroundRole()).rgb();
}

void setFontColor(QWidget* w, QRgb color) {
    const QVariant meant = w->property(kMeantColor);
    if (meant.isValid() && meant.value<Rgb>() == color)
        return; // a new palette costs a style pass and a repaint
    w->setProperty(kMeantColor, QVariant::fromValue<Rgb>(color));
    // Readable on both page surfaces (a section moves between columns), and on its own.
    const Rgb painted = readableOn(readableOn(color, kLightGrey), surfaceBehind(w));
    if (paintedFontColor(w) == painted) return;
    QPalette pal = w->palette();
    pal.setColor(w->foregroundRole(), QColor::fromRgb(painted));
    w->setPalette(pal);
}

void setFixedSurface(QWidget* w, QRgb background) {
    w->setAutoFillBackground(true);
    w->setProperty(kSurface, QVariant::fromValue<Rgb>(background));
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(background));
    // Buttons on it are light too: a flat button's text is drawn on the surface itself.
    for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(text, QColor::fromRgb(kBlack));
        pal.setColor(QPalette::Disabled, text, QColor::fromRgb(readableOn(kGray, kLightGrey)));
    }
    pal.setColor(QPalette::Button, QColor::fromRgb(kButtonFace));
    // Frames, separators and bevels are drawn with these: the light button face's own shades,
    // never a dark theme's (which would turn every line thick and black on the light page).
    const QPalette face{QColor::fromRgb(kButtonFace)};
    for (QPalette::ColorRole shade :
         {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow}) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, shade, face.color(group, shade));
    }
    pal.setColor(QPalette::Base, QColor::fromRgb(kWhite));
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgb(readableOn(kGray, kWhite)));
    w->setPalette(pal);
}

CaptionLabel::CaptionLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

QRect CaptionLabel::textRoom() const {
    QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int in = std::max(indent(), 0);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    if (align & Qt::AlignRight)
        room.setRight(room.right() - in);
    else if (!(align & Qt::AlignHCenter))
        room.setLeft(room.left() + in);
    return room;
}

int CaptionLabel::textWidth() const {
    return fontMetrics().horizontalAdvance(text());
}

bool CaptionLabel::isElided() const {
    return textWidth() > textRoom().width();
}

QString CaptionLabel::shownText() const {
    return isElided() ? fontMetrics().elidedText(text(), Qt::ElideRight, textRoom().width()) : text();
}

void CaptionLabel::paintEvent(QPaintEvent* event) {
    updateToolTip(); // the text may have been set since the last resize
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    // Cut at its end, so the cut text starts where the caption starts: aligned left.
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    style()->drawItemText(&p, textRoom(), int(vertical | Qt::AlignLeft) | Qt::TextSingleLine, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

void CaptionLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void CaptionLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange) updateToolTip();
}

void CaptionLabel::updateToolTip() {
    if (toolTip() != ownToolTip_ && !toolTip().isEmpty()) return; // somebody else's tooltip wins
    ownToolTip_ = isElided() ? plainToolTip(text()) : QString();
    setToolTip(ownToolTip_);
}

namespace {

// A value label as a screen reader meets it: named by its row's caption, described by
// caption and value ("Модель: Korvel 3"), instead of being named by its value alone.
class ValueLabelAccessible : public QAccessibleWidget {
  public:
    explicit ValueLabelAccessible(ValueLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const ValueLabel*>(widget());
        const QString name =
            label->accessibleName().isEmpty() ? label->captionName() : label->accessibleName();
        switch (t) {
        case QAccessible::Name:
            return name.isEmpty() ? label->text() : name;
        case QAccessible::Description:
            if (!label->accessibleDescription().isEmpty()) return label->accessibleDescription();
            return name.isEmpty() ? label->text() : name + QStringLiteral(": ") + label->text();
        case QAccessible::Value:
            return label->text();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* valueLabelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(ValueLabel::staticMetaObject.className()))
        if (auto* label = qobject_cast<ValueLabel*>(object)) return new ValueLabelAccessible(label);
    return nullptr;
}

} // namespace

QString nameOfCaption(const QString& caption) {
    QString name = caption.trimmed();
    while (name.endsWith(u':'))
        name = name.chopped(1).trimmed();
    return name;
}

ValueLabel::ValueLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(valueLabelAccessible);
        return true;
    }();
    setTextFormat(Qt::PlainText); // tracker text is never markup
    // The label paints its own background (its row's colour, inherited), so a new value
    // repaints the label alone, not the row, section and column beneath it.
    setAutoFillBackground(true);
    // Values are Latin, Cyrillic and digits, rewritten many times a second: they are
    // drawn without the shaping step (and its kerning), which is most of what measuring
    // and painting a new value costs. The family and size still come from the window.
    QFont unshaped;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    setFont(unshaped);
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

namespace {

bool isOneLine(const QString& t) {
    return !t.contains(u'\n') && !t.contains(u'\r') && !t.contains(u'\t');
}

} // namespace

void ValueLabel::setValue(const QString& text) {
    // The tooltip follows at the next paint: only a label on screen is measured.
    if (text == this->text()) return;
    bool sameRoom = !sizeFollowsText();
    if (!sameRoom && isOneLine(text) && isOneLine(this->text())) {
        // A label sized by its text asks for the same room while the width stays. The new
        // text is measured here once, and painted from that measure.
        const int before = textWidth();
        sameRoom = measure(text) == before;
    }
    settingSameSizeText_ = sameRoom;
    setText(text);
    settingSameSizeText_ = false;
}

bool ValueLabel::paintsOwnText(const QString& t) const {
    // One plain line centred in height in a frameless label: shaped once, then measured
    // and painted from the same layout. Anything else goes the label's own way.
    return frameWidth() == 0 && indent() <= 0 && (alignment() & Qt::AlignVCenter) && isOneLine(t);
}

int ValueLabel::measure(const QString& t) const {
    measuredText_ = t;
    layout_.clearLayout();
    if (!paintsOwnText(t)) {
        layout_.setText(QString());
        return textWidth_ = fontMetrics().horizontalAdvance(t);
    }
    layout_.setText(t);
    layout_.setFont(font());
    QTextOption option(Qt::AlignLeft); // placed in the label when painted
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true); // painted from the glyphs shaped here
    layout_.beginLayout();
    QTextLine line = layout_.createLine();
    line.setLineWidth(QWIDGETSIZE_MAX);
    layout_.endLayout();
    return textWidth_ = qRound(line.horizontalAdvance());
}

int ValueLabel::textWidth() const {
    // Measuring shapes the text: done once per text and font, not on every paint.
    if (textWidth_ < 0 || measuredText_ != text()) measure(text());
    return textWidth_;
}

bool ValueLabel::isElided() const {
    return textWidth() > contentsRect().width() - 2 * margin();
}

bool ValueLabel::sizeFollowsText() const {
    const bool widthGiven =
        sizePolicy().horizontalPolicy() == QSizePolicy::Ignored || minimumWidth() == maximumWidth();
    return !widthGiven || wordWrap();
}

QSize ValueLabel::sizeHint() const {
    if (sizeFollowsText()) return QLabel::sizeHint();
    // The width is the layout's to give or fixed; only the height counts, and it does
    // not depend on the text, so a new value does not make the layout measure it.
    if (hintHeight_ < 0) hintHeight_ = QLabel::sizeHint().height();
    return {minimumWidth(), hintHeight_};
}

QSize ValueLabel::minimumSizeHint() const {
    if (sizeFollowsText()) return QLabel::minimumSizeHint();
    return sizeHint();
}

void ValueLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        textWidth_ = hintHeight_ = -1;
        break;
    default:
        break;
    }
}

void ValueLabel::setCaption(QLabel* caption, const QString& part) {
    caption_ = caption;
    captionPart_ = part;
    if (caption && !caption->buddy()) caption->setBuddy(this); // the "labelled by" relation
}

QString ValueLabel::captionName() const {
    const QString caption = caption_ ? nameOfCaption(caption_->text()) : QString();
    if (captionPart_.isEmpty()) return caption;
    return caption.isEmpty() ? captionPart_ : caption + QStringLiteral(", ") + captionPart_;
}

void ValueLabel::setKeptTail(const QRegularExpression& tail) {
    keptTail_ = tail;
    update();
}

QString ValueLabel::shownText() const {
    if (!isElided()) return text();
    const int room = contentsRect().width() - 2 * margin();
    if (keptTail_.isValid() && !keptTail_.pattern().isEmpty()) {
        const QRegularExpressionMatch tail = keptTail_.match(text());
        if (tail.hasMatch() && tail.capturedStart() > 0) {
            const QString kept = tail.captured();
            const int tailWidth = fontMetrics().horizontalAdvance(kept);
            if (tailWidth < room)
                return fontMetrics().elidedText(text().left(tail.capturedStart()), Qt::ElideRight,
                                                room - tailWidth) +
                       kept;
        }
    }
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

void ValueLabel::paintEvent(QPaintEvent* event) {
    paintValue(event);
    if (!hasFocus()) return;
    // A value with a menu takes the focus; the style marks it when it came by keyboard.
    QPainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
}

void ValueLabel::paintValue(QPaintEvent* event) {
    updateToolTip(); // the text may have been set directly (a reset) since the last change
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const bool elided = isElided();
    // The layout was made when the text was measured; alignment, indent or frame may have
    // changed since, so it is checked again here.
    if (!elided && layout_.lineCount() == 1 && paintsOwnText(text())) {
        // Placed as the label would place it.
        QPainter p(this);
        const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                           : isActiveWindow() ? QPalette::Active
                                                              : QPalette::Inactive;
        p.setPen(palette().color(group, foregroundRole()));
        const QTextLine line = layout_.lineAt(0);
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        qreal x = 0;
        if (align & Qt::AlignRight)
            x = room.width() - line.naturalTextWidth();
        else if (align & Qt::AlignHCenter)
            x = (room.width() - line.naturalTextWidth()) / 2;
        const qreal y = (room.height() - line.height()) / 2;
        layout_.draw(&p, QPointF(room.x() + x, room.y() + y));
        return;
    }
    if (!elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    style()->drawItemText(&p, room, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shownText(), foregroundRole());
}

void ValueLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ValueLabel::setNote(const QString& note) {
    if (note == note_) return;
    note_ = note;
    updateToolTip();
}

void ValueLabel::updateToolTip() {
    QString wanted = isElided() ? text() : QString();
    if (!note_.isEmpty()) wanted = wanted.isEmpty() ? note_ : wanted + u'\n' + note_;
    if (toolTip() != ownToolTip_ && !toolTip().isEmpty())
        return; // somebody else's tooltip (a port error, say) wins
    ownToolTip_ = plainToolTip(wanted);
    setToolTip(ownToolTip_);
}

ValueEdit::ValueEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setReadOnly(true);
    connect(this, &QLineEdit::textChanged, this, [this] {
        setCursorPosition(0); // the start of a value is what tells it apart (an IMEI's first digits)
        updateToolTip();
        updateDescription();
    });
}

void ValueEdit::setCaption(QLabel* caption) {
    caption->setBuddy(this);
    setAccessibleName(nameOfCaption(caption->text()));
    updateDescription();
}

void ValueEdit::updateDescription() {
    if (!accessibleName().isEmpty())
        setAccessibleDescription(accessibleName() + QStringLiteral(": ") + text());
}

void ValueEdit::setNote(const QString& note) {
    if (note == note_) return;
    note_ = note;
    updateToolTip();
}

QRect ValueEdit::textRoom() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The line edit keeps two pixels on each side of its text.
    return contents.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
}

bool ValueEdit::isElided() const {
    return fontMetrics().horizontalAdvance(text()) > textRoom().width();
}

QString ValueEdit::shownText() const {
    return isElided() ? fontMetrics().elidedText(text(), Qt::ElideRight, textRoom().width()) : text();
}

void ValueEdit::paintEvent(QPaintEvent* event) {
    if (hasFocus() || !isElided()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(textRoom(), int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, shownText());
}

void ValueEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    updateToolTip();
}

void ValueEdit::updateToolTip() {
    QString wanted = isElided() ? text() : QString();
    if (!note_.isEmpty()) wanted = wanted.isEmpty() ? note_ : wanted + u'\n' + note_;
    setToolTip(plainToolTip(wanted));
}

namespace {

// Shift+F10 and the Menu key send the focused widget a keyboard context menu event. Where
// the platform already sends one for the key (X11 and Wayland for the Menu key), that one
// is kept and the key does nothing more.
class KeyboardContextMenu : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ContextMenu && !sending_ &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            platformSent_ = true;
        } else if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            const bool menuKey = key->key() == Qt::Key_Menu && mods == Qt::NoModifier;
            const bool shiftF10 = key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier;
            const bool sent = std::exchange(platformSent_, false);
            if ((shiftF10 || menuKey) && !sent) {
                auto* w = static_cast<QWidget*>(watched);
                // A widget with no text cursor (a label) gets its menu at its middle.
                const QRect cursor = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
                const QPoint pos = cursor.isEmpty() ? w->rect().center() : cursor.center();
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, pos, w->mapToGlobal(pos), mods);
                sending_ = true;
                QApplication::sendEvent(w, &menu);
                sending_ = false;
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool platformSent_ = false; // a keyboard context menu event came just before this key
    bool sending_ = false;
};

class ResizeWatcher : public QObject {
  public:
    ResizeWatcher(QWidget* w, std::function<void()> resized) : QObject(w), resized_(std::move(resized)) {
        w->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) resized_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> resized_;
};

} // namespace

void enableKeyboardContextMenus() {
    static QPointer<KeyboardContextMenu> filter;
    if (filter || !qApp) return;
    filter = new KeyboardContextMenu;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

void whenResized(QWidget* w, std::function<void()> resized) {
    new ResizeWatcher(w, std::move(resized));
}

void RowLayout::invalidate() {
    if (ValueLabel::settingSameSizeText()) return;
    QHBoxLayout::invalidate();
}

SensorRow::SensorRow(QWidget* parent) : Panel(parent) {
    setRowHeight(this, 20);
}

bool SensorRow::isOpen() const {
    return panelHeight(this) >= 2;
}

void SensorRow::setOpen(bool open) {
    setRowHeight(this, open ? 20 : 1);
}

void setRowHeight(QWidget* row, int height) {
    setPanelHeight(row, height);
    for (QWidget* child : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setVisible(height >= 2);
    if (row->layout()) row->layout()->invalidate();
}

} // namespace korvel
