#include "tools/dump/PageRead.h"

#include "commands/SimFields.h"
#include "model/PageModel.h"

#include <algorithm>

namespace korvel::dump {

namespace {

QString colorName(Rgb c) {
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

bool isPinEditor(std::string_view name) {
    return std::any_of(std::begin(pinEditors), std::end(pinEditors),
                       [name](const PinEditorDef& e) { return e.edit == name; });
}

} // namespace

PageDump readPage(const PageModel& page) {
    PageDump out;
    auto entry = [&page](int slot, const QString& text, Rgb color) {
        return Entry{QString::fromLatin1(page.slotName(slot)), text, colorName(color),
                     page.isSlotRowOpen(slot)};
    };
    for (int slot = 0; slot < page.valueSlotCount(); ++slot) {
        const PageModel::Value& v = page.valueAt(slot);
        if (page.slotKind(slot) == PageModel::SlotKind::Editor) {
            // As the editor shows it: a PIN position for position; red when its rules
            // found a problem.
            const QString text = isPinEditor(page.slotName(slot)) ? pinDisplayText(v.text) : v.text;
            out.fields.append(entry(slot, text, PageModel::shownColor(v, true)));
        } else {
            // The decoder's colour: a value greyed after a lost link prints as it was received.
            out.fields.append(entry(slot, v.text, v.color));
        }
    }
    // Sensors refused for want of a slot: the row's list (red), open while it is shown.
    for (const char* name : {"UnslottedLls", "UnslottedOneWire"}) {
        const QString& list = page.unslottedAt(page.slotOf(name));
        out.fields.append(Entry{QString::fromLatin1(name), list, colorName(kRed), !list.isEmpty()});
    }
    QStringList captions;
    for (int i = 0; i < 8; ++i)
        captions << QStringLiteral("LL%1").arg(i);
    for (int i = 0; i < 10; ++i)
        captions << QStringLiteral("LLS%1").arg(i);
    for (int i = 0; i < 6; ++i)
        captions << QStringLiteral("LLOWT%1").arg(i);
    for (const QString& name : captions) {
        const int slot = page.slotOf(name.toStdString());
        out.captions.append(entry(slot, page.captionAt(slot), kGray));
    }
    for (const char* bar : {"SB_ML", "SB_PB"})
        out.bars.append({QString::fromLatin1(bar), QString::number(page.barPosition(bar)), {}, true});
    return out;
}

} // namespace korvel::dump
