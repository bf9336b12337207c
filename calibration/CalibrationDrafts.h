#pragma once
// The draft journal of the calibration page: every table that has rows is kept, as it
// changes, in a file of its own in a folder (one JSON file per table, replaced
// atomically), so that a table survives a page reset, a change of source and a crash.
// A draft can be put back into a column; it is removed once its table was exported. Of the
// drafts of one sensor and one tracker the newest kDraftsPerSensorAndTracker are kept.

#include "calibration/CalibrationModel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvel {

struct CalibrationDraft {
    QString id;         // the file's base name
    QString sourceName; // the sensor the table was taken from
    QString deviceId;   // the tracker it was taken from; empty when unknown (also in older drafts)
    QString comment;
    QDateTime capturedAt;       // when its first row was added; invalid in older drafts
    QDateTime savedAt;          // the last change of the table
    QList<CalibrationRow> rows; // the visible rows, numbered 1, 2, 3, ...

    int rowCount() const { return int(rows.size()); }
};

// A table taken from its column unwritten (CalibrationModel::tablesDiscarded): whether its
// draft holds it as it was.
struct SetAsideTable {
    QString source;
    int rows = 0;
    bool kept = false; // false: its last change could not be written, or its draft was removed
};

// The Russian word for a count: one (1, 21, 101), few (2-4, 22-24) or many (0, 5-20, 25, 111).
QString russianPlural(int n, const QString& one, const QString& few, const QString& many);

// "LLS1 (уровень, 3 строки)": the sensor and its row count.
QString setAsideTableName(const SetAsideTable& table);

// The line the bottom strip shows for tables set aside, empty for none: the first one kept
// named, with how many more ("Таблица LLS1 (уровень, 3 строки) и ещё 2 таблицы сохранены в
// черновиках — Тарировка → Восстановить таблицу…"), and before it the ones that are not
// kept. *toolTip names every table, one a line.
QString setAsideMessage(const QList<SetAsideTable>& tables, QString* toolTip = nullptr);

// Most rows a draft may hold: a calibration of a tank has tens of rows, a few hundred at
// most; a draft with more is no table this page made, and is refused.
inline constexpr int kMaxDraftRows = 1000;

// How many drafts of one sensor and one tracker are kept; older ones are removed.
inline constexpr int kDraftsPerSensorAndTracker = 50;

class CalibrationDrafts : public QObject {
    Q_OBJECT
  public:
    // Keeps the tables of model in folder (created when needed). Tables that already have
    // rows are written at once; drafts beyond the cap are removed.
    CalibrationDrafts(CalibrationModel* model, const QString& folder, QObject* parent = nullptr);

    // The time stamped on a draft (default: the local clock).
    void setClock(std::function<QDateTime()> clock);

    QString folder() const { return folder_; }

    // The drafts in the folder, newest first. Files that cannot be read (cut short, an
    // unknown sensor, more than kMaxDraftRows rows) are left out, each named in *unreadable
    // as "path: reason".
    QList<CalibrationDraft> drafts(QStringList* unreadable = nullptr) const;
    // How many draft files the folder holds (read or not): a listing, no file is read.
    int fileCount() const;
    // One draft by id; false, with what is wrong in *reason, if it cannot be read.
    bool readDraft(const QString& id, CalibrationDraft* draft, QString* reason = nullptr) const;

    // Puts the draft back into the column (CalibrationModel::restoreTable); later changes
    // of that table go on in the same draft. False, with the reason in *error, if the
    // draft cannot be read (why is said) or another column shows its sensor.
    bool restore(const QString& id, int column, QString* error = nullptr);
    // Removes a draft; a column showing its table keeps the table and starts a new draft
    // with its next change.
    bool remove(const QString& id);
    // Removes, of the drafts of each sensor and tracker, all but the newest
    // kDraftsPerSensorAndTracker (never one a column continues).
    void prune();

    // The draft the column's table is kept in, empty while the table has none.
    QString draftOf(int column) const;

  signals:
    void draftsChanged();
    // A draft could not be written (full disk, no right to write).
    void writeFailed(const QString& fileName, const QString& reason);
    // Tables with rows left their columns unwritten (a page reset, another source, a
    // restored table), in column order, each with whether its draft holds it.
    void tablesSetAside(const QList<SetAsideTable>& tables);

  private:
    QString pathOf(const QString& id) const;
    void tableChanged(int column);
    void exported(quint64 serial);
    void forgetId(const QString& id);

    CalibrationModel* model_;
    QString folder_;
    // Table (CalibrationModel::tableSerial) -> its draft. A table discarded from its column
    // keeps its entry, so that writing it to a file afterwards still removes its draft.
    QHash<quint64, QString> ids_;
    QSet<quint64> unsaved_; // tables whose last change could not be written
    std::function<QDateTime()> clock_;
    bool restoring_ = false;
};

} // namespace korvel
