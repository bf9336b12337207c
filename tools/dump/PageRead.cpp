#include "tools/dump/PageRead.h"

#include "display/LoggerPage.h"
#include "display/Widgets.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace korvel::dump {

namespace {

QString colorName(QRgb c) {
    return QColor::fromRgb(c).name(QColor::HexRgb);
}

} // namespace

PageDump readPage(LoggerPage& page) {
    PageDump out;
    // The decoder's colour: a value greyed after a lost link prints as it was received.
    auto entry = [&page](QWidget* w, const QString& text) {
        const QWidget* row = LoggerPage::rowOf(w);
        return Entry{w->objectName(), text, colorName(page.valueColor(w)), !row || panelHeight(row) >= 2};
    };
    for (QWidget* w : page.valueFields()) {
        if (auto* label = qobject_cast<QLabel*>(w))
            out.fields.append(entry(w, label->text()));
        else if (auto* mask = qobject_cast<MaskEdit*>(w); mask && !mask->inputMask().isEmpty())
            out.fields.append(entry(w, mask->displayText())); // a PIN position for position, as shown
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            out.fields.append(entry(w, edit->text()));
    }
    // Sensors refused for want of a slot: the row's list, open while it is shown.
    for (const char* name : {"UnslottedLls", "UnslottedOneWire"}) {
        const QWidget* row = page.find(name);
        const auto* list = row->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("List"));
        out.fields.append(
            Entry{QString::fromLatin1(name), list->text(), colorName(fontColor(list)), !row->isHidden()});
    }
    QStringList captions;
    for (int i = 0; i < 8; ++i)
        captions << QStringLiteral("LL%1").arg(i);
    for (int i = 0; i < 10; ++i)
        captions << QStringLiteral("LLS%1").arg(i);
    for (int i = 0; i < 6; ++i)
        captions << QStringLiteral("LLOWT%1").arg(i);
    for (const QString& name : captions) {
        auto* label = page.get<QLabel>(name.toStdString());
        out.captions.append(entry(label, label->text()));
    }
    for (const char* bar : {"SB_ML", "SB_PB"})
        out.bars.append(
            {QString::fromLatin1(bar), QString::number(page.get<QProgressBar>(bar)->value()), {}, true});
    return out;
}

} // namespace korvel::dump
