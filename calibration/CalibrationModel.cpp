/*
 * Holds the calibration tables of the page's columns and the list of sources offered for them. A
 * reading comes in through takeReading or showReading and fills the entry line of the column
 * showing that source; a level typed through setLevel or typeLevel completes it, and addRow turns
 * the line into a row and empties it. Each table has a serial, renewed by clearTarDat, by which
 * drafts and exports recognise it after the column has moved on. Choosing, resetting and restoring
 * announce the tables with visible rows before clearing them, because listeners can still read
 * them only then.
 */
#include "calibration/CalibrationModel.h"

#include <algorithm>
#include <tuple>

namespace korvel {

namespace {

// The suffixes of the four kinds, in list order within one index.
struct KindSuffix {
    char kind;
    const char16_t* prefix;
    const char16_t* suffix;
};
// The position is the rank that parseSourceName returns, and tarSourceLess divides it by 2 to get
// the group, so the two IN kinds and the two LLS kinds must stay in pairs.
constexpr KindSuffix kinds[] = {
    {'A', u"IN", u" (аналоговый)"},
    {'F', u"IN", u" (частотный)"},
    {'Y', u"LLS", u" (уровень)"},
    {'Z', u"LLS", u" (частота)"},
};

// Splits a source name into (kind rank, index); rank -1 when it has no source shape.
std::pair<int, qint64> parseSourceName(const QString& name) {
    for (int rank = 0; rank < int(std::size(kinds)); ++rank) {
        const QStringView prefix(kinds[rank].prefix);
        const QStringView suffix(kinds[rank].suffix);
        if (!name.startsWith(prefix) || !name.endsWith(suffix)) continue;
        // What lies between prefix and suffix: "IN12 (частотный)" gives "12" and the result {1,
        // 12}.
        const QStringView index =
            QStringView(name).mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Nine digits are the limit, so toLongLong cannot overflow.
        if (index.isEmpty() || index.size() > 9) continue;
        if (!std::all_of(index.begin(), index.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        return {rank, index.toLongLong()};
    }
    return {-1, 0};
}

} // namespace

QString tarNoSource() {
    return QStringLiteral("выбрать");
}

QString tarSourceName(const QString& index, const QString& kind) {
    if (kind.isEmpty()) return {};
    // Only the first character of kind decides. An unknown kind gives an empty name, on which
    // takeReading drops the reading.
    for (const KindSuffix& k : kinds)
        if (kind.front() == QLatin1Char(k.kind))
            return QString::fromUtf16(k.prefix) + index + QString::fromUtf16(k.suffix);
    return {};
}

bool isTarSourceName(const QString& name) {
    return parseSourceName(name).first >= 0;
}

bool tarSourceLess(const QString& a, const QString& b) {
    const auto [rankA, indexA] = parseSourceName(a);
    const auto [rankB, indexB] = parseSourceName(b);
    // Indexes compare as numbers: IN2 (частотный) is (0, 2, 1) and IN10 (аналоговый) is (0, 10,
    // 0), so IN2 comes first, where text order would put IN10 first.
    if (rankA >= 0 && rankB >= 0) {
        // Group: inputs (ranks 0, 1) before level-sensor rows (ranks 2, 3).
        return std::tuple(rankA / 2, indexA, rankA) < std::tuple(rankB / 2, indexB, rankB);
    }
    // Names without the source shape go after the known ones, in alphabetical order. addSource
    // searches with this comparison, so it must stay a strict order.
    if ((rankA >= 0) != (rankB >= 0)) return rankA >= 0;
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

QString tarValueField(const QString& name) {
    // Seven characters are enough to tell the kinds apart with a one-digit index: "LLS2 (у" gives
    // LL_LS2Y, while "IN3 (ан" and "IN3 (ча" share LL_I3. A two-digit index shifts the text,
    // matches nothing and gives an empty field.
    const QString key = name.left(7);
    for (char d = '0'; d <= '7'; ++d) {
        const QString in = QStringLiteral("IN") + QLatin1Char(d);
        if (key == in + QStringLiteral(" (ан") || key == in + QStringLiteral(" (ча"))
            return QStringLiteral("LL_I") + QLatin1Char(d);
    }
    for (char d = '0'; d <= '5'; ++d) {
        const QString lls = QStringLiteral("LLS") + QLatin1Char(d);
        if (key == lls + QStringLiteral(" (у")) return QStringLiteral("LL_LS") + QLatin1Char(d) + u'Y';
        if (key == lls + QStringLiteral(" (ч")) return QStringLiteral("LL_LS") + QLatin1Char(d) + u'Z';
    }
    return {};
}

QString tarTimeText(const QTime& time, const QLocale& locale) {
    // The separator is the first character that follows the hours in the locale's time
    // format ("HH:mm" gives ":", "H.mm" gives ".").
    QString separator = QStringLiteral(":");
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const auto hours =
        std::find_if(format.cbegin(), format.cend(), [](QChar c) { return c == u'h' || c == u'H'; });
    if (hours != format.cend()) {
        qsizetype i = hours - format.cbegin();
        while (i < format.size() && (format[i] == u'h' || format[i] == u'H'))
            ++i;
        if (i < format.size() && !format[i].isLetterOrNumber() && format[i] != u'\'' && !format[i].isSpace())
            separator = format[i];
    }
    // HH without an AM/PM marker is the 24-hour form, whatever the locale's own format: "h:mm AP"
    // gives "14:05:09".
    return time.toString(QStringLiteral("HH")) + separator + time.toString(QStringLiteral("mm")) + separator +
           time.toString(QStringLiteral("ss"));
}

bool isKnownDeviceId(const QString& id) {
    const QString t = id.trimmed();
    return !t.isEmpty() && t != QLatin1String("-") && t != QLatin1String("---");
}

bool isLevelKeyAccepted(QChar c) {
    return (c >= u'0' && c <= u'9') || c == QChar(8);
}

QString filterLevelText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

CalibrationModel::CalibrationModel(QObject* parent)
    : QObject(parent), clock_([] { return QDateTime::currentDateTime(); }) {
    for (Column& c : columns_) {
        c.selected = tarNoSource();
        c.serial = ++nextSerial_;
    }
}

void CalibrationModel::setClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
}

void CalibrationModel::setLocale(const QLocale& locale) {
    locale_ = locale;
}

void CalibrationModel::setValueLookup(std::function<QString(const QString&)> lookup) {
    lookup_ = std::move(lookup);
}

void CalibrationModel::setDeviceId(const QString& id) {
    deviceId_ = id;
    if (!isKnownDeviceId(id)) return;
    // A table begun before the tracker reported its identifier belongs to this tracker:
    // the page is reset whenever another one may be connected (another port, a restart).
    for (int n = 1; n <= tarColumnCount; ++n) {
        Column& c = at(n);
        // An empty table gets its identifier from addRow with the first row. A restored table
        // (kept) is left alone even without one, since it may come from another tracker.
        if (c.rows.isEmpty() || c.kept || !c.deviceId.isEmpty()) continue;
        c.deviceId = id;
        emit tableOriginChanged(n);
    }
}

QString CalibrationModel::nowText() const {
    return tarTimeText(clock_().time(), locale_);
}

void CalibrationModel::addSource(const QString& name) {
    const bool present = std::any_of(sources_.cbegin(), sources_.cend(), [&](const QString& s) {
        return s.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (present) return;
    sources_.insert(std::upper_bound(sources_.cbegin(), sources_.cend(), name, tarSourceLess), name);
    emit sourcesChanged();
}

void CalibrationModel::takeReading(const QString& index, const QString& kind, const QString& value) {
    const QString name = tarSourceName(index, kind);
    if (!name.isEmpty()) showReading(name, value);
}

void CalibrationModel::showReading(const QString& name, const QString& value) {
    addSource(name);
    QString time; // formatted only when a column shows this source
    for (int n = 1; n <= tarColumnCount; ++n) {
        Column& c = at(n);
        // At most one column matches, as offeredSources and restoreTable keep a source out of a
        // second column, so returning from inside the loop misses no other column.
        if (c.selected != name) continue;
        if (time.isNull()) time = nowText();
        // A level is being typed: the row to be added pairs it with the reading shown
        // when typing began, so nothing more changes for this reading. Typed before any
        // reading since the last row, it takes this one.
        if (!c.level.isEmpty() && hasEntryReading(n)) return;
        // Repeated readings within one second change nothing and send no signal; a new second with
        // the same value still updates the time.
        if (c.time == time && c.value == value) continue;
        c.time = time;
        c.value = value;
        emit entryChanged(n);
    }
}

QString CalibrationModel::loadTarDatValue(const QString& name) const {
    const QString field = tarValueField(name);
    if (field.isEmpty() || !lookup_) return {};
    return lookup_(field);
}

QString CalibrationModel::selection(int column) const {
    return isValidColumn(column) ? at(column).selected : tarNoSource();
}

bool CalibrationModel::hasSource(int column) const {
    return isValidColumn(column) && at(column).selected != tarNoSource();
}

QStringList CalibrationModel::offeredSources(int column) const {
    // The no-source item is at index 0, which choose() relies on. choose() also accepts only items
    // of this list, and that is what keeps one source from being shown in two columns.
    QStringList items{tarNoSource()};
    if (!isValidColumn(column)) return items;
    for (const QString& name : sources_) {
        bool shownElsewhere = false;
        for (int n = 1; n <= tarColumnCount; ++n)
            if (n != column && at(n).selected == name) shownElsewhere = true;
        if (!shownElsewhere) items += name;
    }
    return items;
}

bool CalibrationModel::choose(int column, const QString& item) {
    if (!isValidColumn(column)) return false;
    const QStringList offered = offeredSources(column);
    const qsizetype index = offered.indexOf(item);
    if (index < 0) return false;
    // Choosing the shown source again must not go further, or it would wipe the table.
    if (item == at(column).selected) return true;
    announceDiscarded({column});
    applyChoice(column, item, index == 0);
    return true;
}

void CalibrationModel::announceDiscarded(std::initializer_list<int> columns) {
    QList<DiscardedTable> tables;
    // A table whose rows were all deleted counts as empty. The serial goes along because
    // clearTarDat replaces it right after.
    for (int n : columns)
        if (const int rows = visibleRowCount(n); rows > 0)
            tables.append({n, at(n).selected, rows, at(n).serial});
    if (!tables.isEmpty()) emit tablesDiscarded(tables);
}

void CalibrationModel::applyChoice(int column, const QString& item, bool isNoSource) {
    // Clearing comes first, since it also empties the entry line filled below. Its signals go out
    // while the column still names the old source; selectionChanged follows.
    clearTarDat(column);
    Column& c = at(column);
    c.selected = item;
    c.value = loadTarDatValue(item);
    c.time = isNoSource ? QString() : nowText();
    emit selectionChanged(column);
    emit entryChanged(column);
}

QString CalibrationModel::entryTime(int column) const {
    return isValidColumn(column) ? at(column).time : QString();
}

QString CalibrationModel::entryValue(int column) const {
    return isValidColumn(column) ? at(column).value : QString();
}

QString CalibrationModel::entryLevel(int column) const {
    return isValidColumn(column) ? at(column).level : QString();
}

bool CalibrationModel::isEnteringLevel(int column) const {
    return isValidColumn(column) && !at(column).level.isEmpty();
}

bool CalibrationModel::setLevel(int column, const QString& text) {
    if (!hasSource(column)) return false;
    const QString level = filterLevelText(text);
    Column& c = at(column);
    if (c.level != level) {
        c.level = level;
        emit entryChanged(column);
    }
    return true;
}

bool CalibrationModel::typeLevel(int column, const QString& keys) {
    if (!hasSource(column)) return false;
    for (QChar key : keys) {
        QString level = at(column).level;
        // On an empty level chop() does nothing. Keys are applied one by one, so "12", backspace,
        // "3" gives "13"; other characters are skipped.
        if (key == QChar(8))
            level.chop(1);
        else if (isLevelKeyAccepted(key))
            level += key;
        setLevel(column, level);
    }
    return true;
}

bool CalibrationModel::hasEntryReading(int column) const {
    // A time alone is not enough: applyChoice sets one even when the lookup gave no value.
    return isValidColumn(column) && !at(column).time.isEmpty() && !at(column).value.isEmpty();
}

QString CalibrationModel::addRowBlocker(int column) const {
    if (!hasSource(column)) return QStringLiteral("Не выбран датчик");
    if (!isEnteringLevel(column)) return QStringLiteral("Не введён уровень");
    if (!hasEntryReading(column))
        return visibleRowCount(column) > 0
                   ? QStringLiteral(
                         "Ждёт нового показания датчика: строка без показания — не точка тарировки")
                   : QStringLiteral("Ждёт показания датчика: строка без показания — не точка тарировки");
    return {};
}

int CalibrationModel::addRow(int column) {
    if (!canAddRow(column)) return 0;
    Column& c = at(column);
    CalibrationRow row;
    // Counts visible rows, so with one of three rows deleted the next is number 3.
    row.number = visibleRowCount(column) + 1;
    row.time = c.time;
    row.value = c.value;
    row.level = c.level;
    // Set once, with the first row. A restored table keeps its own origin, even an empty one, and
    // must not take the present time or tracker.
    if (!c.capturedAt.isValid() && !c.kept) c.capturedAt = clock_();
    if (c.deviceId.isEmpty() && !c.kept && isKnownDeviceId(deviceId_)) c.deviceId = deviceId_;
    c.rows.append(row);
    // Emptying the line forces a fresh reading and level, so one reading cannot make two rows.
    c.time.clear();
    c.value.clear();
    c.level.clear();
    emit rowAdded(column, int(c.rows.size() - 1));
    emit entryChanged(column);
    return row.number;
}

const QList<CalibrationRow>& CalibrationModel::rows(int column) const {
    static const QList<CalibrationRow> none;
    return isValidColumn(column) ? at(column).rows : none;
}

QList<CalibrationRow> CalibrationModel::visibleRows(int column) const {
    QList<CalibrationRow> out;
    for (const CalibrationRow& r : rows(column))
        if (r.visible) out.append(r);
    return out;
}

QList<QStringList> CalibrationModel::shownRows(int column) const {
    QList<QStringList> out;
    for (const CalibrationRow& r : rows(column))
        if (r.visible) out.append({QString::number(r.number), r.time, r.value, r.level});
    return out;
}

int CalibrationModel::visibleRowCount(int column) const {
    const auto& all = rows(column);
    return int(std::count_if(all.cbegin(), all.cend(), [](const CalibrationRow& r) { return r.visible; }));
}

int CalibrationModel::rowIndexForNumber(int column, int number) const {
    const auto& all = rows(column);
    // Hidden rows are numbered 0 and still occupy a place, so the number shown does not give the
    // index directly.
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].visible && all[i].number == number) return int(i);
    return -1;
}

int CalibrationModel::renumberTarRows(Column& c) {
    int number = 0;
    for (CalibrationRow& r : c.rows)
        r.number = r.visible ? ++number : 0;
    return number;
}

bool CalibrationModel::deleteRow(int column, int index) {
    if (!isValidColumn(column)) return false;
    Column& c = at(column);
    if (index < 0 || index >= c.rows.size() || !c.rows[index].visible) return false;
    // The row is hidden, not removed, so indexes already sent with rowAdded stay valid.
    c.rows[index].visible = false;
    renumberTarRows(c);
    emit rowDeleted(column, index);
    return true;
}

QString CalibrationModel::comment(int column) const {
    return isValidColumn(column) ? at(column).comment : QString();
}

void CalibrationModel::setComment(int column, const QString& text) {
    if (!isValidColumn(column) || at(column).comment == text) return;
    at(column).comment = text;
    emit commentChanged(column);
}

QString CalibrationModel::tableDeviceId(int column) const {
    return isValidColumn(column) ? at(column).deviceId : QString();
}

QDateTime CalibrationModel::tableCapturedAt(int column) const {
    return isValidColumn(column) ? at(column).capturedAt : QDateTime();
}

quint64 CalibrationModel::tableSerial(int column) const {
    return isValidColumn(column) ? at(column).serial : 0;
}

void CalibrationModel::clearTarDat(int column) {
    if (!isValidColumn(column)) return;
    Column& c = at(column);
    c.rows.clear();
    c.deviceId.clear();
    c.capturedAt = QDateTime();
    c.kept = false;
    // From here on this is another table: an export still holding the old serial cannot clear it.
    c.serial = ++nextSerial_;
    c.time.clear();
    c.value.clear();
    c.level.clear();
    c.comment.clear();
    // Signals go out only after the fields above are reset, so a listener does not see half of the
    // old table.
    emit columnCleared(column);
    emit entryChanged(column);
    emit commentChanged(column);
}

void CalibrationModel::resetAll() {
    announceDiscarded({1, 2, 3, 4});
    sources_.clear();
    emit sourcesChanged();
    for (int n = 1; n <= tarColumnCount; ++n) {
        at(n).selected = tarNoSource();
        emit selectionChanged(n);
        clearTarDat(n);
    }
}

void CalibrationModel::completeExport(int column, quint64 serial, const QString& path) {
    if (!isValidColumn(column)) return;
    // Sent even when the column has moved on, so that whoever keeps data by serial can drop it.
    emit exportCompleted(column, serial);
    // Only the table that was exported is cleared, and no discard is announced for it. Rows begun
    // since then under a new serial stay.
    if (at(column).serial == serial) {
        // "выбрать" differs from the applied source, so the table goes with the change.
        if (at(column).selected != tarNoSource())
            applyChoice(column, tarNoSource(), true);
        else
            clearTarDat(column);
    }
    if (!path.isEmpty()) emit fileWritten(column, path);
}

bool CalibrationModel::restoreTable(int column, const QString& source, const QList<CalibrationRow>& rows,
                                    const QString& comment, const QString& deviceId,
                                    const QDateTime& capturedAt) {
    // Every refusal comes before the first change, so a false return leaves the model as it was.
    if (!isValidColumn(column) || !isTarSourceName(source)) return false;
    for (int n = 1; n <= tarColumnCount; ++n)
        if (n != column && at(n).selected == source) return false;
    announceDiscarded({column});
    // The sensor may not have reported yet in this session; its name must be in the list for
    // offeredSources to show it.
    addSource(source);
    if (at(column).selected == source)
        clearTarDat(column);
    else
        applyChoice(column, source, false);
    Column& c = at(column);
    // Must follow the clearing above, which resets the flag. It stops addRow and setDeviceId from
    // giving the old table the present tracker or time.
    c.kept = true;
    c.deviceId = isKnownDeviceId(deviceId) ? deviceId : QString();
    c.capturedAt = capturedAt;
    for (const CalibrationRow& r : rows) {
        if (!r.visible) continue;
        CalibrationRow row = r;
        // Numbered anew over the visible rows only; saved numbers are not relied on.
        row.number = int(c.rows.size()) + 1;
        c.rows.append(row);
        emit rowAdded(column, int(c.rows.size() - 1));
    }
    setComment(column, comment);
    return true;
}

} // namespace korvel
