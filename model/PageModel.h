#pragma once
// The "Логгер" page's whole state without widgets: every value field's text and colour,
// the captions the decoder rewrites (the sensor-slot registry among them), the bars, the
// sensors refused for want of a slot, which values are stale, the notes shown as tooltips,
// and the settings editors with the problems their rules found. The decoder writes here;
// the window's page, korvel-dump, the report and the trends read from here.
//
// Every name of the page has a slot: the value fields first, in the order the page shows
// them, then the rewritten captions, the bars and the two lists of refused sensors. What
// changes is recorded by slot (each slot once) until takeChanges(); changed() is emitted
// with the first change after the last takeChanges(), so a view that renders on a tick is
// told once per batch however many values arrive.
//
// Numbers of the fields in trendFields() also go to a trend store, stamped with the time
// of the block being decoded (setBlockStamp()): every value of a line has the time the
// line came.

#include "catalogue/Catalogue.h"
#include "decoder/DecoderDisplay.h"

#include <QObject>
#include <QString>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvel {

class ReceivedLineSink;
class TrendStore;

class PageModel : public QObject, public DecoderDisplay {
    Q_OBJECT
  public:
    explicit PageModel(QObject* parent = nullptr);
    ~PageModel() override;

    // ---- Where numbers and received blocks go.

    // Null: numbers are kept nowhere over time.
    void setTrends(TrendStore* trends) { trends_ = trends; }
    TrendStore* trends() const { return trends_; }
    // Where writeLog() hands each received block with its stamp; null: nowhere.
    void setReceivedLineSink(ReceivedLineSink* sink) { sink_ = sink; }
    // The time of the block about to be decoded (milliseconds since the epoch); its values
    // and its log line carry it. Until the first one: the wall clock at each use.
    void setBlockStamp(qint64 stampMs) { blockStamp_ = stampMs; }
    void clearBlockStamp() { blockStamp_.reset(); }
    qint64 blockStamp() const;

    // ---- DecoderDisplay: what the page is told.

    // A value field's text and colour. A settings editor takes the text as received.
    void setValue(std::string_view field, const QString& text, Rgb color) override;
    void setCaption(std::string_view control, const QString& text) override;
    QString caption(std::string_view control) const override;
    void setBarPosition(std::string_view bar, int position) override;
    // The display reset: fields whose names begin with "LL_" back to "-" in grey (not the
    // settings editors), input captions and the freed slots back to their first text, bars
    // to 0, no refused sensors, nothing stale. Trends are kept. displayReset() follows.
    void resetDisplay() override;
    // One received block (secrets masked): to the sink with the block's stamp.
    void writeLog(QByteArrayView text) override;
    // Announced through errorReported().
    void reportError(const QString& message) override;
    void reportUnslotted(SensorKind kind, const UnslottedSensors& sensors) override;

    // ---- What else the page shows.

    // Values received before the link went: shown grey with `note` as their tooltip, each
    // until it is written again, when its own colour is back. Fields showing the reset look
    // ("-" in grey), the settings editors, the connection fields and the byte count are
    // left alone. The bars set since the reset go grey the same way, each until its next
    // position.
    void markValuesStale(const QString& note);
    // A line for a value's tooltip (the connection fields' port path and failure reason);
    // empty for none.
    void setValueNote(std::string_view field, const QString& note);
    // What the rules of a settings editor found wrong with its text; non-empty: shown red
    // with the problem as tooltip (else black, with the note if any).
    void setFieldProblem(std::string_view field, const QString& problem);
    // The text a settings editor holds as its rules last checked it (typed, cleared or
    // received; a PIN position for position). Not a change for the page: the editor shows
    // its own text already; korvel-dump prints it.
    void setEditorText(std::string_view field, const QString& text);

    // ---- Reading.

    struct Value {
        QString text;
        Rgb color = kGray;            // as written (kept while shown grey as stale)
        bool written = false;         // since the last reset
        bool stale = false;           // received before the link went
        std::optional<double> number; // of a field kept over time: the text's number, if any
        QString note;                 // tooltip line
        QString problem;              // settings editors: what their rules found
    };
    // The colour a value is shown in: grey while stale; a settings editor red with a
    // problem, else black.
    static Rgb shownColor(const Value& v, bool editor);

    // A value field as it stands (the reset look "-" in grey until written); a name that is
    // not a value field gives an empty Value.
    Value value(std::string_view field) const;
    // A sensor-area row is open once one of its fields was written since the reset.
    bool isRowOpen(const catalogue::SensorMember& member) const;
    int barPosition(std::string_view bar) const;
    // A bar set before the link went and not since: shown grey, with the note as tooltip.
    bool isBarStale(std::string_view bar) const;
    // "31, 32" for sensors of the kind refused for want of a row; empty when none.
    QString unslotted(SensorKind kind) const;
    // "ID блока:" and "IMEI модема:" as shown.
    QString unitId() const;
    QString imei() const;
    // A settings editor's text: as received, or as typed since (a PIN then position for
    // position as the edit shows it, a blank as "*").
    QString editorText(std::string_view field) const { return value(field).text; }
    QString fieldProblem(std::string_view field) const { return value(field).problem; }

    // ---- Slots.

    enum class SlotKind : quint8 { Value, Editor, Caption, Bar, Unslotted };
    int slotCount() const;
    // The slot of a name; -1 for a name the page does not have.
    int slotOf(std::string_view name) const;
    SlotKind slotKind(int slot) const;
    // The object name ("LL_GS0", "LLS3", "SB_ML", "UnslottedLls").
    const char* slotName(int slot) const;
    // Value and Editor slots: 0 to valueSlotCount() - 1, in the order the page shows them.
    int valueSlotCount() const;
    const Value& valueAt(int slot) const { return values_[size_t(slot)]; }
    const QString& captionAt(int slot) const;
    int barAt(int slot) const;
    bool isBarStaleAt(int slot) const;
    // The stale bar's tooltip line; empty while the bar is live.
    const QString& barNoteAt(int slot) const;
    const QString& unslottedAt(int slot) const;
    // Whether a slot's row is open: a sensor-area slot once its row has a value since the
    // reset; any other slot always.
    bool isSlotRowOpen(int slot) const;

    // ---- Changes.

    enum ChangePart : quint8 {
        TextChanged = 1, // text, position or list (a settings editor: a value received)
        LookChanged = 2, // colour, stale mark, note or problem (a bar: its stale mark)
    };
    struct Change {
        int slot;
        quint8 parts; // ChangePart bits
    };
    struct Changes {
        bool reset = false;        // a display reset came first
        std::vector<Change> items; // each slot once, in the order first changed
        bool isEmpty() const { return !reset && items.empty(); }
    };
    // What changed since the last call; the next change emits changed() again.
    Changes takeChanges();
    bool hasChanges() const { return batchOpen_; }

  signals:
    // The first change after the last takeChanges().
    void changed();
    // After a display reset (what else the reset clears follows it: the log, calibration).
    void displayReset();
    // A conversion error from the decoder, to show outside the receive event.
    void errorReported(const QString& message);
    // "ID блока:" shows another text.
    void unitIdChanged(const QString& id);
    // The tracker sent a value for a settings editor (each one, also a repeated one).
    void editorReceived(const QString& field, const QString& text);

  private:
    void noteChange(int slot, quint8 parts);
    void reset();
    void setValueText(int slot, const QString& text);

    std::vector<Value> values_;
    std::vector<QString> captions_;
    struct BarState {
        int position = 0;
        bool set = false; // since the reset
        bool stale = false;
        QString note;
    };
    std::vector<BarState> bars_;
    QString unslotted_[2];
    std::vector<quint8> changed_; // by slot: the parts changed since the last takeChanges()
    Changes changes_;
    bool batchOpen_ = false;
    TrendStore* trends_ = nullptr;
    ReceivedLineSink* sink_ = nullptr;
    std::optional<qint64> blockStamp_;
};

} // namespace korvel
