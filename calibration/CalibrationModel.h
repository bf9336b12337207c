#pragma once
// The data of the calibration page ("Тарировка"): the sources seen since the last page
// reset, the source chosen in each of the four columns, each column's entry row, table
// and comment. The page widgets show this model and hold no copy of their own; every
// change is announced by a signal naming the column.

#include "decoder/CalibrationSink.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <initializer_list>

namespace korvel {

// Columns are numbered 1 to 4, as on the page ("Датчик 1 :" to "Датчик 4 :").
inline constexpr int tarColumnCount = 4;

// Item 0 of every selector: no source chosen.
QString tarNoSource();

// One row of a column's table. A deleted row stays in the table, hidden; only visible
// rows carry a number (1, 2, 3, ... in table order, without gaps).
struct CalibrationRow {
    int number = 0; // 0 while hidden
    QString time;   // the entry row's time when the row was added
    QString value;  // the reading shown when the row was added
    QString level;  // the level typed
    bool visible = true;

    friend bool operator==(const CalibrationRow&, const CalibrationRow&) = default;
};

// The source name for a reading: kind "A" gives "IN<index> (аналоговый)", "F"
// "IN<index> (частотный)", "Y" "LLS<index> (уровень)", "Z" "LLS<index> (частота)"; only the
// first character of kind counts. Any other kind gives an empty name.
QString tarSourceName(const QString& index, const QString& kind);

// True for a name tarSourceName can build from a decimal index.
bool isTarSourceName(const QString& name);

// The order of the source list: names of inputs ("IN") before those of level-sensor rows
// ("LLS"), then by index, then "(аналоговый)" before "(частотный)" and "(уровень)" before
// "(частота)". Names of any other shape come after, compared without regard to case.
bool tarSourceLess(const QString& a, const QString& b);

// The value field of the diagnostic display that shows the named source ("LL_I0" ...
// "LL_I7", "LL_LS0Y"/"LL_LS0Z" ... "LL_LS5Y"/"LL_LS5Z"), chosen by the name's first seven
// characters; empty for every other name (level-sensor rows 6 to 9 have no field).
QString tarValueField(const QString& name);

// The time of a reading as the entry row shows it: hours (00-23), minutes and seconds,
// two digits each, joined by the locale's time separator.
QString tarTimeText(const QTime& time, const QLocale& locale);

// True for an identifier the tracker reported: not empty and not a placeholder of the
// display ("-" after a reset, "---" before the first report).
bool isKnownDeviceId(const QString& id);

// The level edit's filter: a typed character passes when it is a digit "0"-"9" or
// backspace (code 8); pasted text keeps only its digits "0"-"9".
bool isLevelKeyAccepted(QChar c);
QString filterLevelText(const QString& text);

// A table with rows that was discarded without being written to a file.
struct DiscardedTable {
    int column = 0;
    QString source;
    int rows = 0;       // visible rows
    quint64 serial = 0; // CalibrationModel::tableSerial while it was shown
};

// The decoder hands its readings over through CalibrationSink.
class CalibrationModel : public QObject, public CalibrationSink {
    Q_OBJECT
  public:
    explicit CalibrationModel(QObject* parent = nullptr);

    // Where the time of a reading comes from and how it is written (defaults: the local
    // clock and the system locale).
    void setClock(std::function<QDateTime()> clock);
    void setLocale(const QLocale& locale);
    // Reads a value field of the diagnostic display by name (see tarValueField); without
    // it a newly chosen source shows an empty value until its next reading.
    void setValueLookup(std::function<QString(const QString& field)> lookup);
    // The identifier of the connected tracker as the display shows it ("ID блока:"), on
    // every change. A table takes the first known one while it is captured (tableDeviceId).
    void setDeviceId(const QString& id);
    QString deviceId() const { return deviceId_; }

    // --- Hand-over from the stream decoder ---
    // A reading of input index (kinds "A", "F") or of level-sensor display row index
    // (kinds "Y", "Z"), value as the display shows it. Other kinds are ignored.
    void takeReading(const QString& index, const QString& kind, const QString& value) override;
    // Registers the source and shows the reading in every column that follows it, unless
    // a level is being typed there and the entry row shows a reading already (it stays
    // frozen at it); a level typed before the reading arrived waits for it.
    void showReading(const QString& name, const QString& value);
    // The value the diagnostic display shows for the source now; empty if none.
    QString loadTarDatValue(const QString& name) const;

    // --- Sources and selection ---
    const QStringList& tarSources() const { return sources_; }
    // The source applied in the column, tarNoSource() when none.
    QString selection(int column) const;
    // True while a source is chosen (the entry row is enabled).
    bool hasSource(int column) const;
    // The selector's list as it opens: tarNoSource(), then every known source that no
    // other column shows.
    QStringList offeredSources(int column) const;
    // The user picks an item of offeredSources(column). Picking another source than the
    // applied one discards the column's table and comment at once. Answers false, and
    // changes nothing, for an item not on offer or a column outside 1 to 4.
    bool choose(int column, const QString& item);

    // --- Entry row ---
    QString entryTime(int column) const;
    QString entryValue(int column) const;
    QString entryLevel(int column) const;
    // True while the level text is not empty: "Сохранить" is shown and readings of the
    // source leave the entry row as it is.
    bool isEnteringLevel(int column) const;
    // The level edit's text changed; it keeps only digits (filterLevelText). Refused
    // (false) while no source is chosen, as the entry row is disabled then.
    bool setLevel(int column, const QString& text);
    // Types keys at the end of the level, one by one, as the level edit takes them: a digit is
    // added, backspace (code 8) removes the last character, every other key is dropped.
    // Refused (false) while no source is chosen.
    bool typeLevel(int column, const QString& keys);
    // True while the entry row shows a reading that came after the column's last row (or
    // since the source was chosen): the entry row empties with every row added.
    bool hasEntryReading(int column) const;
    // "Сохранить" can add the entry row: a level is typed and a reading is shown. A row
    // without a reading is no calibration point.
    bool canAddRow(int column) const { return isEnteringLevel(column) && hasEntryReading(column); }
    // Why "Сохранить" cannot add the row now; empty when it can.
    QString addRowBlocker(int column) const;
    // "Сохранить": appends the entry row (time, reading, level) as a new row and empties
    // the entry row. Answers the new row's number, or 0 when canAddRow() is false.
    int addRow(int column);

    // --- Table ---
    // Every row added since the column was last cleared, deleted ones included.
    const QList<CalibrationRow>& rows(int column) const;
    QList<CalibrationRow> visibleRows(int column) const;
    // The visible rows as the table shows them: number, time, reading and level.
    QList<QStringList> shownRows(int column) const;
    int visibleRowCount(int column) const;
    // The index in rows(column) of the visible row with this number, -1 if none.
    int rowIndexForNumber(int column, int number) const;
    // "Удалить" of the row at index: hides it and renumbers the visible rows. False if
    // there is no such visible row.
    bool deleteRow(int column, int index);
    // The table can be written to a file while it has a visible row.
    bool canExport(int column) const { return visibleRowCount(column) > 0; }

    QString comment(int column) const;
    void setComment(int column, const QString& text);

    // Where the column's table comes from: the tracker it was captured from (empty while
    // unknown: no identifier reported since the table began, or a kept table that had
    // none) and the time its first row was added (invalid before). A table captured here
    // takes the first known identifier; a restored table keeps the one it was kept with.
    QString tableDeviceId(int column) const;
    QDateTime tableCapturedAt(int column) const;
    // Tells one table of the column from another: changes whenever the table is
    // discarded or replaced, never repeats within a run.
    quint64 tableSerial(int column) const;

    // --- Clearing ---
    // Discards the column's table, empties its entry row and comment. A column outside
    // 1 to 4 does nothing.
    void clearTarDat(int column);
    // Resets the whole page: no sources known, every column back to tarNoSource() with an
    // empty, disabled entry row and no table. Nothing is asked.
    void resetAll();
    // After the table `serial` of the column was written to a file: announces it
    // (exportCompleted) and, if the column still shows that table, returns the column to
    // tarNoSource(), which discards it. A table discarded meanwhile (a reset while the
    // save dialog was open) leaves the column as it is. Then, given the file's path,
    // fileWritten names it.
    void completeExport(int column, quint64 serial, const QString& path = {});

    // Puts a kept table back into a column: the source is registered and applied, the
    // column's table and comment are replaced by the given visible rows (renumbered)
    // and comment, and the table keeps the tracker and capture time it was kept with.
    // False if the name is not a source name or another column shows it.
    bool restoreTable(int column, const QString& source, const QList<CalibrationRow>& rows,
                      const QString& comment, const QString& deviceId = {}, const QDateTime& capturedAt = {});

  signals:
    void sourcesChanged();
    void selectionChanged(int column);
    void entryChanged(int column);
    void rowAdded(int column, int index);
    // The row at index was hidden; the numbers of the later rows changed with it.
    void rowDeleted(int column, int index);
    void commentChanged(int column);
    // The column's table, entry row and comment were discarded.
    void columnCleared(int column);
    // The table learnt the tracker it is captured from (tableDeviceId).
    void tableOriginChanged(int column);
    // Tables with rows that a page reset, another source chosen or a restored table took
    // from their columns, in column order; emitted once per such step, before they go. A
    // table written to a file is not one of them.
    void tablesDiscarded(const QList<DiscardedTable>& tables);
    // Emitted by completeExport, before the column is cleared.
    void exportCompleted(int column, quint64 serial);
    // Emitted by completeExport given a path, last: the column's table was written to path.
    void fileWritten(int column, const QString& path);

  private:
    struct Column {
        QString selected;
        QString time;
        QString value;
        QString level;
        QString comment;
        QList<CalibrationRow> rows;
        QString deviceId;     // the tracker the table was captured from; empty while unknown
        QDateTime capturedAt; // when the first row was added
        bool kept = false;    // restored: its origin is the kept one, never the current tracker's
        quint64 serial = 0;
    };

    static bool isValidColumn(int column) { return column >= 1 && column <= tarColumnCount; }
    Column& at(int column) { return columns_[size_t(column - 1)]; }
    const Column& at(int column) const { return columns_[size_t(column - 1)]; }
    void addSource(const QString& name);
    QString nowText() const;
    int renumberTarRows(Column& c);
    void applyChoice(int column, const QString& item, bool isNoSource);
    // Announces the tables of these columns that have rows (tablesDiscarded).
    void announceDiscarded(std::initializer_list<int> columns);

    QStringList sources_;
    std::array<Column, tarColumnCount> columns_;
    std::function<QDateTime()> clock_;
    std::function<QString(const QString&)> lookup_;
    QLocale locale_;
    QString deviceId_;
    quint64 nextSerial_ = 0;
};

} // namespace korvel
