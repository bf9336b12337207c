/*
 * Keeps a calibration table on disk as a JSON draft while it changes, and puts a kept one back
 * into a column. Model signals lead to tableChanged, which rewrites the whole file of that table.
 * ids_ ties a table's serial to its draft id and unsaved_ holds the serials whose last write
 * failed; both decide what is reported when tables are discarded. Listing, pruning and restoring
 * all read through readDraft and fromJson, so they refuse the same files. A restore silences
 * tableChanged while the model is filled, then binds the table's serial to the draft it came from.
 */
#include "calibration/CalibrationDrafts.h"

#include "calibration/CalibrationExport.h"
#include "core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopedValueRollback>
#include <QUuid>

#include <algorithm>

namespace korvel {

namespace {

// Written by toJson and compared for equality in fromJson, so raising it makes drafts already on
// disk unreadable unless fromJson also learns to accept the old number.
constexpr int draftFormat = 1;
const QString draftSuffix = QStringLiteral(".json");

bool isDraftId(const QString& id) {
    // Ids are the journal's own (a UUID without braces); anything else never reaches a path.
    return !QUuid::fromString(id).isNull() && !id.contains(u'/') && !id.contains(u'\\');
}

// Converting to a fixed offset makes Qt write that offset into the text, such as +03:00; a plain
// local time would be written without one and read back wrongly after a change of time zone. An
// invalid time becomes an empty string, which fromJson turns back into an invalid time.
QString isoText(const QDateTime& t) {
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs) : QString();
}

QByteArray toJson(const QString& source, const QString& deviceId, const QString& comment,
                  const QDateTime& capturedAt, const QDateTime& savedAt, const QList<CalibrationRow>& rows) {
    QJsonArray jsonRows;
    for (const CalibrationRow& r : rows)
        jsonRows.append(QJsonObject{{"time", r.time}, {"value", r.value}, {"level", r.level}});
    // "device" and "captured" came later: drafts without them still load (origin unknown).
    const QJsonObject root{
        {"format", draftFormat},
        {"source", source},
        {"device", deviceId},
        {"comment", comment},
        {"captured", isoText(capturedAt)},
        {"saved", isoText(savedAt)},
        {"rows", jsonRows},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Reads a draft; an empty string, else what is wrong with it.
QString fromJson(const QByteArray& bytes, CalibrationDraft* draft) {
    // The draft is filled field by field, so after a failure it may be half set. readDraft
    // therefore passes a local one and copies it out on success.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("файл обрезан или испорчен (%1, байт %2 из %3)")
            .arg(error.errorString())
            .arg(error.offset)
            .arg(bytes.size());
    if (!doc.isObject()) return QStringLiteral("это не черновик таблицы");
    const QJsonObject root = doc.object();
    // A missing or non-numeric format reads as 0 and is refused here too.
    if (root.value("format").toInt() != draftFormat)
        return QStringLiteral("формат %1 не известен этой версии программы")
            .arg(root.value("format").toInt());
    draft->sourceName = root.value("source").toString();
    draft->deviceId = root.value("device").toString();
    // An id the program does not know is treated like a missing one: the draft still loads, with
    // its origin unknown.
    if (!isKnownDeviceId(draft->deviceId)) draft->deviceId.clear();
    draft->comment = root.value("comment").toString();
    draft->capturedAt = QDateTime::fromString(root.value("captured").toString(), Qt::ISODateWithMs);
    draft->savedAt = QDateTime::fromString(root.value("saved").toString(), Qt::ISODateWithMs);
    if (draft->sourceName.isEmpty()) return QStringLiteral("в нём не указан датчик");
    if (!isTarSourceName(draft->sourceName))
        return QStringLiteral("датчик «%1» неизвестен: такого источника на странице нет")
            .arg(draft->sourceName);
    if (!root.value("rows").isArray()) return QStringLiteral("в нём нет строк таблицы");
    const QJsonArray rows = root.value("rows").toArray();
    // Checked before anything is reserved, so an oversized file costs no row storage. Exactly
    // kMaxDraftRows rows still pass.
    if (rows.size() > kMaxDraftRows)
        return QStringLiteral("в нём %1 строк, больше, чем бывает в тарировке (до %2)")
            .arg(rows.size())
            .arg(kMaxDraftRows);
    draft->rows.clear();
    draft->rows.reserve(rows.size());
    for (const QJsonValue& v : rows) {
        const QJsonObject o = v.toObject();
        CalibrationRow row;
        // Row numbers are not stored in the file; they follow from the position, starting at 1.
        row.number = int(draft->rows.size()) + 1;
        row.time = o.value("time").toString();
        row.value = o.value("value").toString();
        row.level = o.value("level").toString();
        draft->rows.append(row);
    }
    return {};
}

} // namespace

// Picks the Russian noun form for a count that is not negative. 11 to 14 are tested first because
// their last digit would mislead: 21 gives one, 22 gives few, but 12 and 112 (112 % 100 = 12) give
// many.
QString russianPlural(int n, const QString& one, const QString& few, const QString& many) {
    const int tens = n % 100, units = n % 10;
    if (tens >= 11 && tens <= 14) return many;
    if (units == 1) return one;
    if (units >= 2 && units <= 4) return few;
    return many;
}

// With 3 rows, "LLS1 (уровень)" becomes "LLS1 (уровень, 3 строки)", while a source without a
// closing bracket gets " (3 строки)" appended.
QString setAsideTableName(const SetAsideTable& table) {
    const QString count = QStringLiteral("%1 %2")
                              .arg(table.rows)
                              .arg(russianPlural(table.rows, QStringLiteral("строка"),
                                                 QStringLiteral("строки"), QStringLiteral("строк")));
    // "LLS1 (уровень)" takes the count inside its brackets.
    if (table.source.endsWith(u')')) return table.source.chopped(1) + QStringLiteral(", ") + count + u')';
    return table.source + QStringLiteral(" (") + count + u')';
}

// Tables that were not kept come first in both the message and the tooltip. An empty list gives an
// empty message and an empty tooltip; toolTip may be null.
QString setAsideMessage(const QList<SetAsideTable>& tables, QString* toolTip) {
    QStringList kept, lost;
    for (const SetAsideTable& t : tables)
        (t.kept ? kept : lost).append(setAsideTableName(t));
    // The first named, then how many more: the strip stays one short line.
    auto phrase = [](const QStringList& names, const QString& oneVerb, const QString& manyVerb) {
        // Needs at least one name, which the isEmpty checks below ensure. Three names give the
        // first one "и ещё 2 таблицы" with the plural verb.
        const int more = int(names.size()) - 1;
        if (more == 0) return QStringLiteral("Таблица %1 %2").arg(names.first(), oneVerb);
        return QStringLiteral("Таблица %1 и ещё %2 %3 %4")
            .arg(names.first())
            .arg(more)
            .arg(russianPlural(more, QStringLiteral("таблица"), QStringLiteral("таблицы"),
                               QStringLiteral("таблиц")),
                 manyVerb);
    };
    QStringList parts, tips;
    if (!lost.isEmpty()) {
        parts << phrase(lost, QStringLiteral("не сохранена в черновиках"),
                        QStringLiteral("не сохранены в черновиках"));
        tips << QStringLiteral("Не сохранены в черновиках:") << lost;
    }
    if (!kept.isEmpty()) {
        parts << phrase(kept, QStringLiteral("сохранена в черновиках"),
                        QStringLiteral("сохранены в черновиках")) +
                     QStringLiteral(" — Тарировка → Восстановить таблицу…");
        tips << QStringLiteral("Сохранены в черновиках (Тарировка → Восстановить таблицу…):") << kept;
    }
    if (toolTip) *toolTip = tips.join(u'\n');
    return parts.join(QStringLiteral(". "));
}

CalibrationDrafts::CalibrationDrafts(CalibrationModel* model, const QString& folder, QObject* parent)
    : QObject(parent), model_(model), folder_(folder), clock_([] { return QDateTime::currentDateTime(); }) {
    connect(model_, &CalibrationModel::rowAdded, this, [this](int column, int) { tableChanged(column); });
    connect(model_, &CalibrationModel::rowDeleted, this, [this](int column, int) { tableChanged(column); });
    connect(model_, &CalibrationModel::commentChanged, this, &CalibrationDrafts::tableChanged);
    connect(model_, &CalibrationModel::tableOriginChanged, this, &CalibrationDrafts::tableChanged);
    // A reset or a change of source discards the table but not its draft; the next table
    // of the column gets a new one. An export removes the draft of the table written.
    connect(model_, &CalibrationModel::exportCompleted, this,
            [this](int, quint64 serial) { exported(serial); });
    // What a discarded table leaves behind is said, as nothing on the page shows it any more.
    connect(model_, &CalibrationModel::tablesDiscarded, this, [this](const QList<DiscardedTable>& tables) {
        QList<SetAsideTable> out;
        for (const DiscardedTable& t : tables) {
            const QString id = ids_.value(t.serial);
            // An id alone is not enough: after a failed write the file may be absent or hold an
            // older state of the table, and the file may have been deleted since. Each of these
            // counts as not kept.
            const bool kept = !id.isEmpty() && !unsaved_.contains(t.serial) && QFile::exists(pathOf(id));
            out.append({t.source, t.rows, kept});
        }
        emit tablesSetAside(out);
    });
    // Tables already in the model get their drafts now, without waiting for a change. This runs
    // before prune so that their ids are in ids_ and their files are spared.
    for (int column = 1; column <= tarColumnCount; ++column)
        tableChanged(column);
    prune();
}

// The clock gives the saved time of each later write; drafts written by the constructor already
// used the system clock. It must be callable, as tableChanged calls it unchecked.
void CalibrationDrafts::setClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
}

QString CalibrationDrafts::pathOf(const QString& id) const {
    return QDir(folder_).filePath(id + draftSuffix);
}

// Empty when the column's table has no draft id. An id does not prove that a file exists: it is
// assigned before the first write and stays after the last row is deleted.
QString CalibrationDrafts::draftOf(int column) const {
    return ids_.value(model_->tableSerial(column));
}

void CalibrationDrafts::tableChanged(int column) {
    // restore sets this flag while the model is being filled; otherwise change signals arriving
    // then would save the restored table as a second draft under a new id.
    if (restoring_) return;
    const QList<CalibrationRow> rows = model_->visibleRows(column);
    const quint64 serial = model_->tableSerial(column);
    if (rows.isEmpty()) {
        // Every row deleted: nothing is left to bring back.
        const QString id = ids_.value(serial);
        // The id stays in ids_, so if rows are added again under the same serial they go to the
        // same file name.
        if (!id.isEmpty() && QFile::exists(pathOf(id))) {
            QFile::remove(pathOf(id));
            emit draftsChanged();
        }
        return;
    }
    // The id is recorded before the write, so after a failure the next change tries the same path
    // again instead of starting another draft.
    QString& id = ids_[serial];
    const bool isNew = id.isEmpty();
    if (isNew) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString path = pathOf(id);
    QString reason;
    if (!QDir().mkpath(folder_))
        reason = QStringLiteral("папка черновиков не создана: ") + folder_;
    else
        reason = saveFileSafely(path, toJson(model_->selection(column), model_->tableDeviceId(column),
                                             model_->comment(column), model_->tableCapturedAt(column),
                                             clock_(), rows));
    if (!reason.isEmpty()) {
        unsaved_.insert(serial);
        emit writeFailed(path, reason);
        return;
    }
    // Each write holds the whole table, so one success makes up for earlier failures.
    unsaved_.remove(serial);
    // Only a new draft can push its group over the limit; rewriting an existing one adds no file.
    if (isNew) prune();
    emit draftsChanged();
}

// Goes by serial, not by column, so a newer table that has since taken the column keeps its own
// draft. A serial without a draft is ignored.
void CalibrationDrafts::exported(quint64 serial) {
    const QString id = ids_.take(serial);
    if (!id.isEmpty()) remove(id);
}

void CalibrationDrafts::forgetId(const QString& id) {
    for (auto it = ids_.begin(); it != ids_.end();) {
        if (it.value() == id)
            it = ids_.erase(it);
        else
            ++it;
    }
}

// Limits the drafts of each sensor and tracker pair, keeping the newest. Drafts with no known
// tracker form a group of their own per sensor. Files that cannot be read are not in drafts(), so
// they are neither counted nor deleted.
void CalibrationDrafts::prune() {
    QHash<QPair<QString, QString>, int> kept; // (sensor, tracker) -> drafts kept so far
    bool removed = false;
    for (const CalibrationDraft& d : drafts()) { // newest first
        int& count = kept[{d.sourceName, d.deviceId}];
        if (count < kDraftsPerSensorAndTracker) {
            ++count;
            continue;
        }
        // A draft a table still goes on in is never taken from under it.
        if (std::find(ids_.cbegin(), ids_.cend(), d.id) != ids_.cend()) continue;
        // The removal stands before the || so that it runs for every surplus draft; the other way
        // round, the first success would skip the rest.
        removed = QFile::remove(pathOf(d.id)) || removed;
    }
    if (removed) emit draftsChanged();
}

bool CalibrationDrafts::readDraft(const QString& id, CalibrationDraft* draft, QString* reason) const {
    const auto failed = [&](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    if (!isDraftId(id)) return failed(QStringLiteral("это не черновик таблицы"));
    QFile file(pathOf(id));
    if (!file.open(QIODevice::ReadOnly)) return failed(file.errorString());
    CalibrationDraft d;
    if (const QString why = fromJson(file.readAll(), &d); !why.isEmpty()) return failed(why);
    d.id = id;
    // A draft without a readable saved time takes the file's modification time, so it still has a
    // place in the newest-first order.
    if (!d.savedAt.isValid()) d.savedAt = QFileInfo(file).lastModified();
    *draft = d;
    return true;
}

// Counts by suffix without opening the files, so it can exceed the size of drafts(), which leaves
// out foreign and unreadable ones.
int CalibrationDrafts::fileCount() const {
    return int(QDir(folder_).entryList({u'*' + draftSuffix}, QDir::Files).size());
}

QList<CalibrationDraft> CalibrationDrafts::drafts(QStringList* unreadable) const {
    QList<CalibrationDraft> out;
    const QStringList files = QDir(folder_).entryList({u'*' + draftSuffix}, QDir::Files);
    for (const QString& name : files) {
        const QString id = name.chopped(draftSuffix.size());
        if (!isDraftId(id)) continue; // a file this page did not make
        CalibrationDraft d;
        QString reason;
        if (readDraft(id, &d, &reason))
            out.append(d);
        else if (unreadable)
            *unreadable << QStringLiteral("%1: %2").arg(pathOf(id), reason);
    }
    // prune relies on newest first. Equal times are ordered by id, so the result does not depend
    // on the order of the directory listing.
    std::sort(out.begin(), out.end(), [](const CalibrationDraft& a, const CalibrationDraft& b) {
        return a.savedAt != b.savedAt ? a.savedAt > b.savedAt : a.id < b.id;
    });
    return out;
}

bool CalibrationDrafts::restore(const QString& id, int column, QString* error) {
    CalibrationDraft draft;
    QString reason;
    if (!readDraft(id, &draft, &reason)) {
        if (error) *error = QStringLiteral("черновик не восстановлен: %1: %2").arg(pathOf(id), reason);
        return false;
    }
    bool restored = false;
    {
        // The guard ends with this block, so changes made after the restore are saved again.
        QScopedValueRollback guard(restoring_, true);
        restored = model_->restoreTable(column, draft.sourceName, draft.rows, draft.comment, draft.deviceId,
                                        draft.capturedAt);
    }
    if (!restored) {
        // The name is a source's (readDraft checked it): another column shows it.
        if (error) *error = QStringLiteral("датчик %1 уже выбран в другой колонке").arg(draft.sourceName);
        return false;
    }
    // The same table goes on in the same draft; a draft that another table still
    // continued is handed over to this one.
    forgetId(id);
    // The serial is asked for after restoreTable, so it is that of the table now in the column.
    // The file itself is not rewritten here; the next change does that.
    ids_[model_->tableSerial(column)] = id;
    return true;
}

// If the file cannot be deleted, ids_ stays as it was. After a successful removal, a table still
// open in a column gets a new draft id at its next change.
bool CalibrationDrafts::remove(const QString& id) {
    if (!isDraftId(id) || !QFile::remove(pathOf(id))) return false;
    forgetId(id);
    emit draftsChanged();
    return true;
}

} // namespace korvel
