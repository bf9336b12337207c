/*
 * Holds the text, colour and state of what the page shows, found by name, and tells a view which
 * parts changed. A table built from the catalogue on first use turns names into slot numbers;
 * values and editors take the first slots, then captions, bars and the two unslotted lists.
 * Changes go through noteChange(), which gathers them until takeChanges() collects them, so
 * changed() comes once for a whole batch. A reset is carried as one flag beside the listed slots.
 * Received numbers also go to the trend store and log text to the sink, both under blockStamp().
 */
#include "model/PageModel.h"

#include "catalogue/FieldNames.h"
#include "core/ReceivedLineSink.h"
#include "trend/TrendFields.h"
#include "trend/TrendStore.h"
#include "trend/ValueNumber.h"
#include "trend/WallClock.h"

#include <algorithm>
#include <array>
#include <deque>

namespace korvel {

namespace {

// The names of the page in an open-addressing table: a name is looked up for every value
// written. The names differ in their last eight characters and their length, which are
// hashed with one multiplication; a linear probe settles the rest.
class NameTable {
  public:
    // The probe ends at the name or at the first empty cell, so the table must never fill up: a
    // search for an unknown name would then go round for good.
    int find(std::string_view name) const {
        for (size_t i = hash(name) & kMask;; i = (i + 1) & kMask) {
            const Cell& c = cells_[i];
            if (!c.name) return -1;
            if (c.name->size() == name.size() && std::equal(name.begin(), name.end(), c.name->begin()))
                return c.slot;
        }
    }
    bool contains(std::string_view name) const { return find(name) >= 0; }
    // Does not look for the name first: a second entry of the same name would sit behind the
    // first, where find() never gets to it. The characters are not copied either, so the string
    // must outlive the table.
    void emplace(const char* name, int slot) {
        names_.emplace_back(name);
        size_t i = hash(name) & kMask;
        while (cells_[i].name)
            i = (i + 1) & kMask;
        cells_[i] = {&names_.back(), slot};
    }

  private:
    static constexpr size_t kSize = 1024; // a power of two, several times the page's names
    static constexpr size_t kMask = kSize - 1;
    static size_t hash(std::string_view s) {
        quint64 tail = s.size();
        for (size_t i = s.size() > 8 ? s.size() - 8 : 0; i < s.size(); ++i)
            tail = (tail << 8) | quint8(s[i]);
        // The shift keeps the top 10 bits of the 64-bit product, a value from 0 to 1023, which is
        // one for each cell. A larger kSize needs a smaller shift, or the upper cells are reached
        // by probing alone.
        return size_t((tail * 0x9E3779B97F4A7C15ull) >> 54);
    }
    struct Cell {
        const std::string_view* name = nullptr;
        int slot = -1;
    };
    // The cells point at these elements. A deque does not move them when it grows at the end, as a
    // vector would; a copied table, however, would still point into the one it was copied from.
    std::deque<std::string_view> names_; // stable addresses
    std::array<Cell, kSize> cells_{};
};

using SlotKind = PageModel::SlotKind;

// The position of a def in Layout::defs is its slot number, the same one that the change list and
// the functions taking a slot use.
struct SlotDef {
    const char* name;
    SlotKind kind;
    int index;            // into the captions, bars or lists; a value's own slot
    int trend = -1;       // trendFieldIndex of a value field
    bool cleared = false; // a value field the display reset clears
    int row = -1;         // the sensor-area row it belongs to
};

// Where each name of the page is kept; built once from the catalogue, whose strings it
// refers to.
struct Layout {
    NameTable names;
    std::vector<SlotDef> defs;
    // Slots 0 to valueCount - 1 are the values and editors, so a comparison with this count is
    // also the test for a value slot. It holds only while every addValue() comes before the first
    // caption, bar or list.
    int valueCount = 0;
    std::vector<QString> initialCaptions; // by caption index
    std::vector<QString> resetCaptions;   // by caption index; empty: kept by the reset
    int barCount = 0;
    std::vector<std::vector<int>> rows; // sensor-area rows: their value defs
    int unitId = -1, imei = -1, byteCount = -1;

    int add(const char* name, SlotKind kind, int index) {
        const int slot = int(defs.size());
        names.emplace(name, slot);
        defs.push_back({name, kind, index});
        return slot;
    }
    // Answers -1 for a null name and for one already listed: the first entry wins and keeps its
    // row and its cleared flag.
    int addValue(const char* name, bool cleared, SlotKind kind = SlotKind::Value, int row = -1) {
        if (!name || names.contains(name)) return -1;
        // The size is read before add() appends the def, so index and slot are the same number.
        const int slot = add(name, kind, int(defs.size()));
        defs.back().trend = kind == SlotKind::Value ? trendFieldIndex(name) : -1;
        defs.back().cleared = cleared;
        defs.back().row = row;
        if (row >= 0) rows[size_t(row)].push_back(slot);
        ++valueCount;
        return slot;
    }
    // Both caption lists grow together, so one index serves them and captions_ alike.
    void addCaption(const char* name, const QString& initial, const QString& reset, int row = -1) {
        if (!name || names.contains(name)) return;
        add(name, SlotKind::Caption, int(initialCaptions.size()));
        defs.back().row = row;
        initialCaptions.push_back(initial);
        resetCaptions.push_back(reset);
    }
};

// The static local is built on the first call and only read afterwards, so the references handed
// out stay valid and all models share one layout.
const Layout& layout() {
    static const Layout l = [] {
        Layout out;
        using catalogue::Body;
        // Value fields first, in the order the page builds them.
        for (const catalogue::SectionDef& section : catalogue::sections()) {
            switch (section.body) {
            case Body::Rows:
                // The catalogue's reset flag alone does not clear a field: its name must start
                // with "LL_" too. Any other field keeps its value through a reset.
                for (const catalogue::RowDef& row : section.rows)
                    if (row.field)
                        out.addValue(row.field,
                                     row.clearedByReset && std::string_view(row.field).starts_with("LL_"));
                break;
            case Body::Settings:
                for (const char* name : catalogue::settingsFieldNames())
                    out.addValue(name, false, SlotKind::Editor);
                break;
            case Body::Data:
                // The slot is remembered because markValuesStale() passes this field over,
                // although the reset clears it.
                out.byteCount = out.addValue("LL_PIN", true);
                break;
            case Body::Sensors:
                for (const catalogue::SensorGroup& group : catalogue::sensorGroups())
                    for (const catalogue::SensorMember& member : group.members) {
                        // A member's own field and, where it has them, its frequency and
                        // temperature share one row, so a value for any of them opens the row for
                        // all.
                        out.rows.emplace_back();
                        const int row = int(out.rows.size()) - 1;
                        out.addValue(member.field, true, SlotKind::Value, row);
                        if (member.lls) {
                            out.addValue(member.lls->frequency, true, SlotKind::Value, row);
                            out.addValue(member.lls->temperature, true, SlotKind::Value, row);
                        }
                    }
                break;
            }
        }
        // Looked up once the fields are in. unitId(), imei() and reset() use these slots as an
        // index without a check, so the catalogue must list both names.
        out.unitId = out.names.find("LL_DN");
        out.imei = out.names.find("LL_MN");
        // Then the captions the decoder rewrites.
        for (const catalogue::SectionDef& section : catalogue::sections())
            if (section.body == Body::Rows)
                for (const catalogue::RowDef& row : section.rows)
                    if (row.captionName)
                        out.addCaption(row.captionName, QString::fromUtf8(row.caption),
                                       QString::fromUtf8(row.caption));
        for (const catalogue::SensorGroup& group : catalogue::sensorGroups())
            for (const catalogue::SensorMember& member : group.members) {
                if (!member.captionName) continue;
                // The reset frees the 1-wire defs and the first LLS defs; the others keep
                // their caption.
                const std::string_view caption(member.captionName);
                bool freed = caption.starts_with("LLOWT");
                // Only the last character counts as the number: a name ending in 2 gives '2' - '0'
                // = 2, and the caption is freed when that is below kLlsFreedSlots.
                if (caption.starts_with("LLS")) freed = caption.back() - '0' < catalogue::kLlsFreedSlots;
                // An empty reset text means that reset() leaves the caption alone. The row is
                // taken from the member's value field, which must therefore be in the table
                // already.
                out.addCaption(member.captionName, QString::fromUtf8(member.caption),
                               freed ? QStringLiteral(":") : QString(),
                               out.defs[size_t(out.names.find(member.field))].row);
            }
        for (const char* bar : catalogue::barNames())
            out.add(bar, SlotKind::Bar, out.barCount++);
        // The indexes 0 and 1 must agree with listIndex(), since unslottedAt() reads by the index
        // and unslotted() by the sensor kind.
        out.add("UnslottedLls", SlotKind::Unslotted, 0);
        out.add("UnslottedOneWire", SlotKind::Unslotted, 1);
        return out;
    }();
    return l;
}

int listIndex(SensorKind kind) {
    return kind == SensorKind::FuelLevel ? 0 : 1;
}

// A name the page does not have is a programming error: caught in debug builds, ignored in
// release builds so a stray name never stops the stream.
int checkedSlot(std::string_view name) {
    // In a release build an unknown name comes back as -1, so each caller has to test the slot
    // before using it as an index.
    const int slot = layout().names.find(name);
    Q_ASSERT_X(slot >= 0, "PageModel", std::string(name).c_str());
    return slot;
}

} // namespace

PageModel::PageModel(QObject* parent) : QObject(parent) {
    const Layout& l = layout();
    values_.resize(size_t(l.valueCount));
    for (int i = 0; i < l.valueCount; ++i) {
        Value& v = values_[size_t(i)];
        // As the page is built: "---" in black, a settings editor empty.
        v.text = l.defs[size_t(i)].kind == SlotKind::Editor ? QString() : QStringLiteral("---");
        v.color = kBlack;
    }
    captions_ = l.initialCaptions;
    bars_.assign(size_t(l.barCount), BarState());
    changed_.assign(l.defs.size(), 0);
    // Turns the cleared fields from "---" into "-" and applies the reset captions. Values,
    // captions and bars must have their sizes by now, because reset() writes to all three.
    reset();
    changes_ = {}; // a new model has nothing to tell
    batchOpen_ = false;
}

PageModel::~PageModel() = default;

// Without a block stamp the current time is taken anew at each call, so two writes in a row may
// then get different stamps.
qint64 PageModel::blockStamp() const {
    return blockStamp_ ? *blockStamp_ : wallClockMs();
}

// A slot is listed only when its mark goes from 0 to something; later parts are merged into the
// mark. TextChanged and then LookChanged for slot 5 give one item with both parts. `parts` must
// not be 0, or the mark stays 0 and the next call lists the slot again.
void PageModel::noteChange(int slot, quint8 parts) {
    quint8& seen = changed_[size_t(slot)];
    if (!seen) changes_.items.push_back({slot, 0});
    seen |= parts;
    if (batchOpen_) return;
    // Set before the signal: a receiver that calls takeChanges() right in its handler closes the
    // batch again, and setting the flag afterwards would leave it open with no further changed()
    // to come.
    batchOpen_ = true;
    emit changed();
}

// Fills in the parts gathered per slot and clears the marks, which lets the slots be listed anew.
// Until this is called no further changed() is sent, so whoever listens has to call it to hear of
// the next batch.
PageModel::Changes PageModel::takeChanges() {
    Changes out = std::exchange(changes_, {});
    for (Change& c : out.items)
        c.parts = std::exchange(changed_[size_t(c.slot)], 0);
    batchOpen_ = false;
    return out;
}

void PageModel::setValue(std::string_view field, const QString& text, Rgb color) {
    const int slot = checkedSlot(field);
    if (slot < 0 || slot >= layout().valueCount) return;
    const SlotDef& def = layout().defs[size_t(slot)];
    Value& v = values_[size_t(slot)];
    if (def.kind == SlotKind::Editor) {
        // Every value received is announced: the editor's rules look at each.
        v.text = text;
        v.color = color;
        v.written = true;
        noteChange(slot, TextChanged);
        // Sent last, so a handler that asks the model finds the new text already in place.
        emit editorReceived(QLatin1String(def.name), text);
        return;
    }
    // Most values repeat the one before: the text kept stays, and so does its number.
    const bool repeated = v.written && v.text == text;
    if (!repeated) {
        setValueText(slot, text);
        v.number = def.trend >= 0 ? valueNumber(text, trendFields()[size_t(def.trend)].kind) : std::nullopt;
    }
    quint8 parts = repeated ? 0 : TextChanged;
    if (!v.written) parts |= TextChanged; // the first value opens its row
    // A stale value that arrives again unchanged is news too: with "12.5" kept and "12.5" received
    // the text part stays 0, but LookChanged is noted and the value is shown live again.
    if (v.color != color || v.stale) parts |= LookChanged;
    v.color = color;
    v.written = true;
    // The note goes only together with the stale mark; one that setValueNote() put on a live value
    // survives the next reception.
    if (v.stale) {
        v.stale = false;
        v.note.clear();
    }
    if (parts) noteChange(slot, parts);
    // A repeated value adds a point as well, using the number kept from before. A number exists
    // only where def.trend is 0 or more, so testing it also guards the trend index.
    if (trends_ && v.number) trends_->append(def.trend, blockStamp(), *v.number);
}

// unitIdChanged() goes out from inside setValue(): the new text is in place by then, but the
// colour and the change entry follow later.
void PageModel::setValueText(int slot, const QString& text) {
    QString& kept = values_[size_t(slot)].text;
    if (slot == layout().unitId && kept != text) {
        kept = text;
        emit unitIdChanged(text);
        return;
    }
    kept = text;
}

void PageModel::setCaption(std::string_view control, const QString& text) {
    const int slot = checkedSlot(control);
    if (slot < 0 || layout().defs[size_t(slot)].kind != SlotKind::Caption) return;
    QString& caption = captions_[size_t(layout().defs[size_t(slot)].index)];
    if (caption == text) return;
    caption = text;
    noteChange(slot, TextChanged);
}

QString PageModel::caption(std::string_view control) const {
    const int slot = checkedSlot(control);
    return slot >= 0 && layout().defs[size_t(slot)].kind == SlotKind::Caption ? captionAt(slot) : QString();
}

void PageModel::setBarPosition(std::string_view bar, int position) {
    const int slot = checkedSlot(bar);
    if (slot < 0 || layout().defs[size_t(slot)].kind != SlotKind::Bar) return;
    BarState& kept = bars_[size_t(layout().defs[size_t(slot)].index)];
    // A repeated position is news for a stale bar: it is live again.
    quint8 parts = kept.position != position ? TextChanged : 0;
    if (kept.stale) parts |= LookChanged;
    kept.position = position;
    // Set even if the position is the one already held and no change is noted, because
    // markValuesStale() tells a bar that has received something by this flag.
    kept.set = true;
    kept.stale = false;
    kept.note.clear();
    if (parts) noteChange(slot, parts);
}

// The signal comes after the clearing, so its receivers find the page already reset.
void PageModel::resetDisplay() {
    reset();
    emit displayReset();
}

void PageModel::reset() {
    const Layout& l = layout();
    const QString before = values_[size_t(l.unitId)].text;
    for (int i = 0; i < l.valueCount; ++i)
        if (l.defs[size_t(i)].cleared) {
            // A fresh Value also drops the number, the note, the problem and the stale and written
            // marks; without the last one the sensor rows close again until something is received.
            values_[size_t(i)] = Value();
            values_[size_t(i)].text = QStringLiteral("-");
        }
    for (size_t i = 0; i < captions_.size(); ++i)
        if (!l.resetCaptions[i].isEmpty()) captions_[i] = l.resetCaptions[i];
    std::fill(bars_.begin(), bars_.end(), BarState());
    unslotted_[0].clear();
    unslotted_[1].clear();
    // The view resets the page whole; the defs changed before stay listed and show what
    // they hold now.
    changes_.reset = true;
    if (!batchOpen_) {
        batchOpen_ = true;
        emit changed();
    }
    // Comes last, when captions, bars and lists are reset as well, and only if the clearing
    // altered the text.
    if (values_[size_t(l.unitId)].text != before) emit unitIdChanged(values_[size_t(l.unitId)].text);
}

// Uses the same stamp as the trend points, so log lines and points of one block carry the same
// time. Without a sink the text is dropped.
void PageModel::writeLog(QByteArrayView text) {
    if (sink_) sink_->appendReceived(text, blockStamp());
}

void PageModel::reportError(const QString& message) {
    emit errorReported(message);
}

void PageModel::reportUnslotted(SensorKind kind, const UnslottedSensors& sensors) {
    QString text = sensors.text();
    QString& kept = unslotted_[listIndex(kind)];
    if (kept == text) return;
    kept = std::move(text);
    noteChange(slotOf(kind == SensorKind::FuelLevel ? "UnslottedLls" : "UnslottedOneWire"), TextChanged);
}

// Marks what was received as out of date but keeps its text, number and colour. Calling it again
// with the same note changes nothing; another note replaces the old one on the fields already
// stale. Fields the reset does not clear, editors among them, are left out.
void PageModel::markValuesStale(const QString& note) {
    const Layout& l = layout();
    for (int i = 0; i < l.valueCount; ++i) {
        const SlotDef& def = l.defs[size_t(i)];
        if (!def.cleared || i == l.byteCount) continue;
        Value& v = values_[size_t(i)];
        if (!v.stale) {
            // A field with nothing received since the reset keeps its empty look.
            if (v.text == QLatin1String("-") && v.color == kGray) continue;
            v.stale = true;
        } else if (v.note == note) {
            continue;
        }
        v.note = note;
        noteChange(i, LookChanged);
    }
    // Bars come after the value slots, so the search starts there and skips captions and lists by
    // their kind.
    for (int slot = l.valueCount; slot < int(l.defs.size()); ++slot) {
        if (l.defs[size_t(slot)].kind != SlotKind::Bar) continue;
        BarState& bar = bars_[size_t(l.defs[size_t(slot)].index)];
        // A bar not set since the reset shows nothing received: it keeps its look.
        if (!bar.set || (bar.stale && bar.note == note)) continue;
        bar.stale = true;
        bar.note = note;
        noteChange(slot, LookChanged);
    }
}

void PageModel::setValueNote(std::string_view field, const QString& note) {
    const int slot = checkedSlot(field);
    if (slot < 0 || slot >= layout().valueCount) return;
    Value& v = values_[size_t(slot)];
    if (v.note == note) return;
    v.note = note;
    noteChange(slot, LookChanged);
}

// Kept for any value slot, but shownColor() turns only an editor red for it. An empty text takes
// the problem away.
void PageModel::setFieldProblem(std::string_view field, const QString& problem) {
    const int slot = checkedSlot(field);
    if (slot < 0 || slot >= layout().valueCount) return;
    Value& v = values_[size_t(slot)];
    if (v.problem == problem) return;
    v.problem = problem;
    noteChange(slot, LookChanged);
}

// Changes the text silently: no change is noted, editorReceived() is not sent and the written mark
// stays as it was.
void PageModel::setEditorText(std::string_view field, const QString& text) {
    const int slot = checkedSlot(field);
    if (slot < 0 || layout().defs[size_t(slot)].kind != SlotKind::Editor) return;
    values_[size_t(slot)].text = text;
}

// An editor ignores its stored colour and the stale mark: it is black, or red with a problem. For
// other values stale wins, so a red value turns gray while v.color stays red.
Rgb PageModel::shownColor(const Value& v, bool editor) {
    if (editor) return v.problem.isEmpty() ? kBlack : kRed;
    return v.stale ? kGray : v.color;
}

// Looks the name up without the assertion of checkedSlot(), so asking for an unknown name is
// allowed and gives a default Value.
PageModel::Value PageModel::value(std::string_view field) const {
    const int slot = layout().names.find(field);
    if (slot < 0 || slot >= layout().valueCount) return {};
    return values_[size_t(slot)];
}

bool PageModel::isRowOpen(const catalogue::SensorMember& member) const {
    const int slot = layout().names.find(member.field);
    return slot >= 0 && isSlotRowOpen(slot);
}

// A slot outside the sensor rows counts as open. In a row, one written member is enough: if only
// the temperature has arrived, the slots of the level and the frequency are open too.
bool PageModel::isSlotRowOpen(int slot) const {
    const int row = layout().defs[size_t(slot)].row;
    if (row < 0) return true;
    const std::vector<int>& members = layout().rows[size_t(row)];
    return std::any_of(members.begin(), members.end(), [this](int s) { return values_[size_t(s)].written; });
}

int PageModel::barPosition(std::string_view bar) const {
    const int slot = layout().names.find(bar);
    return slot >= 0 && layout().defs[size_t(slot)].kind == SlotKind::Bar ? barAt(slot) : 0;
}

bool PageModel::isBarStale(std::string_view bar) const {
    const int slot = layout().names.find(bar);
    return slot >= 0 && layout().defs[size_t(slot)].kind == SlotKind::Bar && isBarStaleAt(slot);
}

QString PageModel::unslotted(SensorKind kind) const {
    return unslotted_[listIndex(kind)];
}

QString PageModel::unitId() const {
    return values_[size_t(layout().unitId)].text;
}

QString PageModel::imei() const {
    return values_[size_t(layout().imei)].text;
}

int PageModel::slotCount() const {
    return int(layout().defs.size());
}

int PageModel::slotOf(std::string_view name) const {
    return layout().names.find(name);
}

// The slot is not checked here or in the functions below that take one; it must lie between 0 and
// slotCount() - 1.
PageModel::SlotKind PageModel::slotKind(int slot) const {
    return layout().defs[size_t(slot)].kind;
}

const char* PageModel::slotName(int slot) const {
    return layout().defs[size_t(slot)].name;
}

int PageModel::valueSlotCount() const {
    return layout().valueCount;
}

// Only for a caption slot. The index counts within the list of the slot's own kind, so a value
// slot 40 would read caption 40 or run past the end; barAt() and unslottedAt() depend on the
// matching kind in the same way.
const QString& PageModel::captionAt(int slot) const {
    return captions_[size_t(layout().defs[size_t(slot)].index)];
}

int PageModel::barAt(int slot) const {
    return bars_[size_t(layout().defs[size_t(slot)].index)].position;
}

bool PageModel::isBarStaleAt(int slot) const {
    return bars_[size_t(layout().defs[size_t(slot)].index)].stale;
}

const QString& PageModel::barNoteAt(int slot) const {
    return bars_[size_t(layout().defs[size_t(slot)].index)].note;
}

const QString& PageModel::unslottedAt(int slot) const {
    return unslotted_[layout().defs[size_t(slot)].index];
}

} // namespace korvel
