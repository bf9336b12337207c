#include "display/Widgets.h"

#include <QPainter>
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

int panelHeight(const QWidget* w) {
    if (w->minimumHeight() == w->maximumHeight())
        return w->maximumHeight();
    return w->height();
}

void setPanelHeight(QWidget* w, int height) { w->setFixedHeight(height); }

void setPanelAutoHeight(QWidget* w) {
    w->setMinimumHeight(0);
    w->setMaximumHeight(QWIDGETSIZE_MAX);
}

QRgb fontColor(const QWidget* w) { return w->palette().color(w->foregroundRole()).rgb(); }

void setFontColor(QWidget* w, QRgb color) {
    QPalette pal = w->palette();
    pal.setColor(w->foregroundRole(), QColor::fromRgb(color));
    w->setPalette(pal);
}

int tag(const QObject* o) { return o->property("Tag").toInt(); }
void setTag(QObject* o, int tag) { o->setProperty("Tag", tag); }

} // namespace korvel
