#pragma once
// Small widget classes and helpers shared by the pages of the main window.

#include <QFrame>
#include <QLineEdit>
#include <QRgb>

namespace korvel {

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

// A settings editor with an input mask; the value setter writes its text only.
class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// The height a container has or is held at: a fixed height counts even before the
// window is laid out, so "closed" (1) and "folded" (34) read back at once.
int panelHeight(const QWidget* w);
void setPanelHeight(QWidget* w, int height);
// Lets the height follow the content again (auto-size).
void setPanelAutoHeight(QWidget* w);

QRgb fontColor(const QWidget* w);
void setFontColor(QWidget* w, QRgb color);

// The integer tag of a control (1: sensor-area value whose row opens on its first value).
int tag(const QObject* o);
void setTag(QObject* o, int tag);

} // namespace korvel
