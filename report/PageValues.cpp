/*
 * Stores what is written under a name in plain vectors, one per kind of slot. A table built once
 * from the catalogue turns the name into a kind, an index and a trend number; a name that is
 * unknown or of another kind is dropped on writing and gives a default on reading. A written value
 * that parses as a number also goes to the trend store, under a time read once and held until the
 * next block or clock. The reset walks the vectors beside lists of the same length that say what
 * to clear.
 */
#include "report/PageValues.h"

#include "catalogue/FieldNames.h"
#include "trend/TrendFields.h"
#include "trend/TrendStore.h"
#include "trend/ValueNumber.h"
#include "trend/WallClock.h"

#include <algorithm>
#include <array>
#include <deque>

namespace korvel {

namespace {

// The index counts within the entry's own kind, so a value, a caption and a bar may all have index
// 0. Captions and bars carry trend -1.
struct Entry {
    int index;
    int kind; // 0 value, 1 caption, 2 bar
    int trend;
};

// The names of the page in an open-addressing table: a name is looked up for every value
// written. The names differ in their last eight characters and their length, which are
// hashed with one multiplication; a linear probe settles the rest.
class NameTable {
  public:
    // An empty cell ends the search, so the table must never fill up: with no free cell a missing
    // name would be probed for without end. The mask wraps the probe from cell 1023 to cell 0.
    const Entry* find(std::string_view name) const {
        for (size_t i = hash(name) & kMask;; i = (i + 1) & kMask) {
            const Cell& c = cells_[i];
            if (!c.name) return nullptr;
            if (c.name->size() == name.size() && std::equal(name.begin(), name.end(), c.name->begin()))
                return &c.entry;
        }
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Adds without looking for a duplicate: a second entry of the same name would lie behind the
    // first, where find does not get to it. The characters are not copied, so the name must
    // outlive the table.
    void emplace(const char* name, Entry entry) {
        names_.emplace_back(name);
        size_t i = hash(name) & kMask;
        while (cells_[i].name)
            i = (i + 1) & kMask;
        cells_[i] = {&names_.back(), entry};
    }

  private:
    static constexpr size_t kSize = 1024; // a power of two, several times the page's names
    static constexpr size_t kMask = kSize - 1;
    static size_t hash(std::string_view s) {
        quint64 tail = s.size();
        for (size_t i = s.size() > 8 ? s.size() - 8 : 0; i < s.size(); ++i)
            tail = (tail << 8) | quint8(s[i]);
        // The shift leaves the top 10 bits, 0 to 1023, which is exactly the range of kSize. A
        // larger table needs a smaller shift, or its upper cells are reached by probing alone.
        return size_t((tail * 0x9E3779B97F4A7C15ull) >> 54);
    }
    struct Cell {
        const std::string_view* name = nullptr;
        Entry entry{};
    };
    // The cells point into this deque. Moving the table keeps those addresses, but a copy's cells
    // would still point into the original.
    std::deque<std::string_view> names_; // stable addresses
    std::array<Cell, kSize> cells_{};
};

// Where each name of the page is kept; built once from the catalogue, whose strings it
// refers to.
struct Layout {
    NameTable names;
    std::vector<bool> clearedByReset;     // by value index
    std::vector<QString> initialCaptions; // by caption index
    std::vector<QString> resetCaptions;   // by caption index; empty: kept by the reset
    int barCount = 0;

    // The first registration of a name wins, along with its cleared flag; null and known names are
    // skipped. The index is the vector's size before the push, which keeps table and vector in
    // step.
    void addValue(const char* name, bool cleared) {
        if (!name || names.contains(name)) return;
        names.emplace(name, {int(clearedByReset.size()), 0, trendFieldIndex(name)});
        clearedByReset.push_back(cleared);
    }
    void addCaption(const char* name, const QString& initial, const QString& reset) {
        if (!name || names.contains(name)) return;
        names.emplace(name, {int(initialCaptions.size()), 1, -1});
        initialCaptions.push_back(initial);
        resetCaptions.push_back(reset);
    }
};

const Layout& layout() {
    static const Layout l = [] {
        Layout out;
        // The settings editors hold PIN codes and passwords: never kept here.
        const auto isSecret = [](const char* name) {
            const auto secret = catalogue::settingsFieldNames();
            return std::any_of(secret.begin(), secret.end(),
                               [name](const char* s) { return std::string_view(s) == name; });
        };
        for (const catalogue::SectionDef& section : catalogue::sections())
            for (const catalogue::RowDef& row : section.rows) {
                // The row's own flag is not enough: a field whose name lacks the "LL_" prefix
                // keeps its value through a reset.
                if (row.field && !isSecret(row.field))
                    out.addValue(row.field,
                                 row.clearedByReset && std::string_view(row.field).starts_with("LL_"));
                if (row.captionName)
                    out.addCaption(row.captionName, QString::fromUtf8(row.caption),
                                   QString::fromUtf8(row.caption));
            }
        out.addValue("LL_PIN", true); // the received-byte count
        for (const catalogue::SensorGroup& group : catalogue::sensorGroups())
            for (const catalogue::SensorMember& member : group.members) {
                out.addValue(member.field, true);
                if (member.lls) {
                    out.addValue(member.lls->frequency, true);
                    out.addValue(member.lls->temperature, true);
                }
                if (!member.captionName) continue;
                // The reset frees the 1-wire slots and the first LLS slots; the others keep
                // their caption.
                const std::string_view caption(member.captionName);
                bool freed = caption.starts_with("LLOWT");
                if (caption.starts_with("LLS")) {
                    // The slot is read from the last character alone: a name ending in '2' gives
                    // slot 2, freed if kLlsFreedSlots is 3 or more.
                    const int slot = caption.back() - '0';
                    freed = slot < catalogue::kLlsFreedSlots;
                }
                out.addCaption(member.captionName, QString::fromUtf8(member.caption),
                               freed ? QStringLiteral(":") : QString());
            }
        for (const char* bar : catalogue::barNames())
            out.names.emplace(bar, {out.barCount++, 2, -1});
        return out;
    }();
    return l;
}

} // namespace

// The closing reset matters for the captions: a freed slot starts with ":" and not with the
// catalogue's text, just as it looks after any later reset.
PageValues::PageValues()
    : values_(layout().clearedByReset.size()), clearedByReset_(layout().clearedByReset),
      captions_(layout().initialCaptions), captionResetText_(layout().resetCaptions),
      bars_(size_t(layout().barCount), 0), clock_(wallClockMs) {
    reset();
}

void PageValues::setClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(wallClockMs);
    // The time held for the current block came from the old clock, so it is dropped and the next
    // number asks the new one.
    blockTime_.reset();
}

std::optional<PageValues::Slot> PageValues::slotOf(std::string_view name) {
    const Entry* e = layout().names.find(name);
    if (!e) return std::nullopt;
    // The cast relies on Entry's kinds 0, 1 and 2 following the order of Slot::Kind; change both
    // together.
    return Slot{e->index, Slot::Kind(e->kind), e->trend};
}

void PageValues::setV(std::string_view field, const QString& text, Rgb color) {
    const std::optional<Slot> s = slotOf(field);
    if (!s || s->kind != Slot::Kind::Value) return;
    Value& v = values_[size_t(s->value)];
    // Most values repeat the one before: the text kept stays, and so does its number.
    const bool repeated = v.written && v.text == text;
    if (!repeated) {
        v.text = text;
        v.number = s->trend >= 0 ? valueNumber(text, trendFields()[size_t(s->trend)].kind) : std::nullopt;
    }
    v.color = color;
    v.written = true;
    // A repeated value gets this far as well, so the trend gains a point at every write and not
    // only at a change. A number exists only where the trend index is 0 or more, so append gets a
    // real one.
    if (!trends_ || !v.number) return;
    if (!blockTime_) blockTime_ = clock_();
    trends_->append(s->trend, *blockTime_, *v.number);
}

void PageValues::setCaption(std::string_view control, const QString& text) {
    const std::optional<Slot> s = slotOf(control);
    if (s && s->kind == Slot::Kind::Caption) captions_[size_t(s->value)] = text;
}

QString PageValues::caption(std::string_view control) const {
    const std::optional<Slot> s = slotOf(control);
    return s && s->kind == Slot::Kind::Caption ? captions_[size_t(s->value)] : QString();
}

void PageValues::setBarPosition(std::string_view bar, int position) {
    const std::optional<Slot> s = slotOf(bar);
    if (s && s->kind == Slot::Kind::Bar) bars_[size_t(s->value)] = position;
}

void PageValues::statClear() {
    reset();
}

// A cleared value loses its number and written flag along with its text, which also closes its
// sensor row. Fields not marked for clearing keep all of these, and the block time stays.
void PageValues::reset() {
    for (size_t i = 0; i < values_.size(); ++i)
        if (clearedByReset_[i]) values_[i] = Value();
    for (size_t i = 0; i < captions_.size(); ++i)
        if (!captionResetText_[i].isEmpty()) captions_[i] = captionResetText_[i];
    std::fill(bars_.begin(), bars_.end(), 0);
    unslotted_[0].clear();
    unslotted_[1].clear();
}

void PageValues::reportUnslotted(SensorKind kind, const UnslottedSensors& sensors) {
    unslotted_[kind == SensorKind::FuelLevel ? 0 : 1] = sensors.text();
}

PageValues::Value PageValues::value(std::string_view field) const {
    const std::optional<Slot> s = slotOf(field);
    if (!s || s->kind != Slot::Kind::Value) return {};
    return values_[size_t(s->value)];
}

bool PageValues::isRowOpen(const catalogue::SensorMember& member) const {
    if (isWritten(member.field)) return true;
    return member.lls && (isWritten(member.lls->frequency) || isWritten(member.lls->temperature));
}

int PageValues::barPosition(std::string_view bar) const {
    const std::optional<Slot> s = slotOf(bar);
    return s && s->kind == Slot::Kind::Bar ? bars_[size_t(s->value)] : 0;
}

} // namespace korvel
