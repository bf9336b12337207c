#pragma once
// Small widget classes and helpers shared by the pages of the main window.

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QRgb>
#include <QTextLayout>

#include <functional>

namespace korvel {

// A widget that places its children itself (no layout) tells the order Tab reaches them in.
class TabOrdered {
  public:
    virtual ~TabOrdered() = default;
    virtual QList<QWidget*> tabOrder() const = 0;
};

// A plain container (row, section, column).
class Panel : public QFrame {
    Q_OBJECT
  public:
    using QFrame::QFrame;
};

// A panel with a one-pixel frame: top and left blend with the panel, bottom and right light grey.
class FramedPanel : public Panel {
    Q_OBJECT
  public:
    using Panel::Panel;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A settings editor (with an input mask for a PIN). The page shows in it what the model
// holds (a PIN already laid out position for position by the editor rules).
class MaskEdit : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;
};

// A read-only value field (unit ID, IMEI). Its text shows from the start; when it does not
// fit, it is cut with "…" and whole in the tooltip, like a value label. Focused (to select
// and copy) it scrolls as any line edit; a copy takes the whole text.
class ValueEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit ValueEdit(const QString& text, QWidget* parent = nullptr);
    // The row caption naming the field for a screen reader; its description is caption and value.
    void setCaption(QLabel* caption);
    // A line added to the tooltip (why the value is grey, say); empty for none.
    void setNote(const QString& note);
    bool isElided() const;
    // The text as painted while not focused: whole, or cut with "…".
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRect textRoom() const;
    void updateToolTip();
    void updateDescription();
    QString note_;
};

// Shift+F10 and the Menu key open the context menu of the widget that has the focus, in
// every window of the program (installed once).
void enableKeyboardContextMenus();
// A caption's text as a name: without its closing colon and blanks ("Модель:" -> "Модель").
QString nameOfCaption(const QString& caption);

// Runs `resized` after every resize of w (for a page whose layout is computed, not a QLayout's).
void whenResized(QWidget* w, std::function<void()> resized);

// A tooltip takes text that Qt::mightBeRichText() holds for markup as rich text. Text from
// a tracker or the file system goes through here: as it is when Qt would show it plain,
// else escaped, so it always shows as written and never loads or formats anything.
QString plainToolTip(const QString& text);

// A message box shows its texts as written (Qt::PlainText), whatever they hold. Call again
// after setting an informative text.
void setPlainText(QMessageBox* box);
// A modal message box with one "OK" button whose text shows as written.
void showPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// The height a container has or is held at: a fixed height counts even before the
// window is laid out, so "closed" (1) and "folded" (34) read back at once.
int panelHeight(const QWidget* w);
void setPanelHeight(QWidget* w, int height);
// Lets the height follow the content again (auto-size).
void setPanelAutoHeight(QWidget* w);

// Moves a bar to a position. The bar is painted with the next paint pass instead of at
// once, as QProgressBar::setValue would do.
void setBarPosition(QProgressBar* bar, int position);

// A text's colour as meant (a value's colour, a caption's grey). It is painted as given
// where it reads on its fixed background, else in the same hue darkened until it does.
QRgb fontColor(const QWidget* w);
void setFontColor(QWidget* w, QRgb color);
// The colour the text is painted in.
QRgb paintedFontColor(const QWidget* w);

// A surface whose colour the window fixes (a column, a title cell, the log): its background
// and the text and edit colours of everything on it stay the same under any theme, so that
// a dark theme's light text never lands on the light design colours.
void setFixedSurface(QWidget* w, QRgb background);

// A caption (row captions, section titles): whole when it fits, else cut with "…" at its
// end and whole in its tooltip, so a larger theme font never clips its first letters.
class CaptionLabel : public QLabel {
    Q_OBJECT
  public:
    explicit CaptionLabel(const QString& text, QWidget* parent = nullptr);
    // The width its whole text takes.
    int textWidth() const;
    bool isElided() const;
    // The text as painted: whole, or cut with "…".
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QRect textRoom() const;
    void updateToolTip();
    QString ownToolTip_;
};

// A value label. Its text stays whole; when it does not fit, the label shows it cut
// with "…" and offers the whole text as its tooltip, so a value is never cut silently.
class ValueLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ValueLabel(const QString& text, QWidget* parent = nullptr);
    void setValue(const QString& text);
    // A line added to the label's own tooltip (why the value is grey, say); empty for none.
    void setNote(const QString& note);
    // The end of the text that matches `tail` is never cut: what does not fit is cut from
    // the part before it (a row caption keeps its number whole).
    void setKeptTail(const QRegularExpression& tail);
    const QString& note() const { return note_; }
    // The row caption that names this value for a screen reader ("Модель:" names it
    // "Модель"), with the part of the row it shows (an LLS cell's column); the caption's
    // text as it is when read counts, so a rewritten caption renames its value.
    void setCaption(QLabel* caption, const QString& part = QString());
    // The accessible name: the caption (and part); empty without a caption.
    QString captionName() const;
    bool isElided() const;
    // The text as painted: whole, or cut with "…".
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // True while a label takes a new text that leaves its size hint as it was (its width
    // is given, or the new text takes the same room): its row need not be laid out again.
    static bool settingSameSizeText() { return settingSameSizeText_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void paintValue(QPaintEvent* event);
    // Whether the size the label asks for changes with its text (a width that follows
    // the text, or wrapped lines); otherwise the width is the layout's or fixed.
    bool sizeFollowsText() const;
    void updateToolTip();
    int textWidth() const;
    // Shapes and measures a text, kept for painting while it is the label's text.
    int measure(const QString& text) const;
    bool paintsOwnText(const QString& text) const;
    QString ownToolTip_; // the tooltip this label set itself; others' tooltips are left alone
    QString note_;
    QPointer<QLabel> caption_;
    QString captionPart_;
    QRegularExpression keptTail_;
    mutable QString measuredText_;
    mutable int textWidth_ = -1;
    mutable QTextLayout layout_; // the measured text, painted as it was shaped
    mutable int hintHeight_ = -1;
    static inline bool settingSameSizeText_ = false;
};

// The layout of a row of captions and values. A new value in a label whose size does not
// follow its text changes nothing to lay out, so it does not set off a relayout of the window.
class RowLayout : public QHBoxLayout {
    Q_OBJECT
  public:
    using QHBoxLayout::QHBoxLayout;
    void invalidate() override;
};

// A row of the sensor area: closed (1 px, contents hidden) until its first value.
class SensorRow : public Panel {
    Q_OBJECT
  public:
    explicit SensorRow(QWidget* parent = nullptr);
    bool isOpen() const;
    void setOpen(bool open);
};

// Shows or hides what a row holds; a closed (1 px) row shows only its background.
void setRowHeight(QWidget* row, int height);

} // namespace korvel
