// The draft journal: tables kept on disk as they change, through a page reset, a restart
// and a killed process, and gone once exported.

#include "calibration/CalibrationDrafts.h"
#include "calibration/CalibrationExport.h"
#include "core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvel;

namespace {

const QLocale russian(QLocale::Russian, QLocale::Russia);
const QString lls0Level = QStringLiteral("LLS0 (уровень)");

struct Session {
    CalibrationModel model;
    CalibrationDrafts drafts;
    QDateTime now{QDate(2025, 12, 14), QTime(13, 40, 0)};

    explicit Session(const QString& folder) : drafts(&model, folder) {
        model.setLocale(russian);
        model.setClock([this] { return now; });
        drafts.setClock([this] { return now; });
    }
    void follow(int column, const QString& index, const QString& kind) {
        model.takeReading(index, kind, "0");
        ASSERT_TRUE(model.choose(column, tarSourceName(index, kind)));
    }
    void add(int column, const QString& value, const QString& level) {
        now = now.addSecs(60);
        model.takeReading(model.selection(column).startsWith("IN") ? "2" : "0",
                          model.selection(column).endsWith(u"(уровень)") ? "Y" : "A", value);
        ASSERT_TRUE(model.setLevel(column, level));
        ASSERT_GT(model.addRow(column), 0);
    }
};

QStringList levels(const QList<CalibrationRow>& rows) {
    QStringList out;
    for (const CalibrationRow& r : rows)
        out << QString::number(r.number) + ":" + r.level;
    return out;
}

} // namespace

TEST(CalibrationDrafts, SurviveAResetAndARestart) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("calibration-drafts"); // created on the first write
    {
        Session s(folder);
        s.follow(1, "0", "Y");
        EXPECT_TRUE(s.drafts.drafts().isEmpty()); // a table without rows is not kept
        s.add(1, "512", "0");
        s.add(1, "1024", "10");
        s.add(1, "1534", "20");
        ASSERT_TRUE(s.model.deleteRow(1, 1));
        s.model.setComment(1, "бак 60 л");

        s.model.resetAll(); // the tracker's service state 0 or another port
        EXPECT_TRUE(s.model.rows(1).isEmpty());
        const auto drafts = s.drafts.drafts();
        ASSERT_EQ(drafts.size(), 1);
        EXPECT_EQ(drafts[0].sourceName, lls0Level);
        EXPECT_EQ(drafts[0].rowCount(), 2);
        EXPECT_EQ(drafts[0].savedAt, QDateTime(QDate(2025, 12, 14), QTime(13, 43, 0)));
        EXPECT_TRUE(s.drafts.draftOf(1).isEmpty());
    }

    // The next run finds it and puts it into another column.
    Session next(folder);
    const auto drafts = next.drafts.drafts();
    ASSERT_EQ(drafts.size(), 1);
    const QString id = drafts[0].id;
    QString error;
    ASSERT_TRUE(next.drafts.restore(id, 3, &error)) << error.toStdString();
    EXPECT_EQ(next.model.selection(3), lls0Level);
    EXPECT_EQ(levels(next.model.visibleRows(3)), (QStringList{"1:0", "2:20"}));
    EXPECT_EQ(next.model.visibleRows(3)[1].value, "1534");
    EXPECT_EQ(next.model.visibleRows(3)[1].time, "13:43:00");
    EXPECT_EQ(next.model.comment(3), "бак 60 л");

    // The table goes on in the same draft.
    next.add(3, "2040", "30");
    const auto after = next.drafts.drafts();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].id, id);
    EXPECT_EQ(levels(after[0].rows), (QStringList{"1:0", "2:20", "3:30"}));
}

// A draft is replaced like any saved file: killed in the middle of a change (here by the
// file size limit), the process leaves the draft as it was and a record of the save, which
// the next start cleans up.
TEST(CalibrationDrafts, SurviveAProcessKilledWhileWriting) {
    QTemporaryDir dir;
    const QString previousWork = SafeSave::workFolder();
    SafeSave::setWorkFolder(dir.filePath("work"));
    const QString folder = dir.filePath("drafts");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Session s(folder);
        s.follow(2, "2", "A");
        s.add(2, "12,5", "0");
        s.add(2, "13,0", "5");
        s.model.setComment(2, "склад");
        const rlimit noCore{0, 0}, small{4096, 4096};
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &small);
        s.model.setComment(2, QString(5000, u'ы'));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(QDir(dir.filePath("work")).entryList({"*.save"}, QDir::Files).size(), 1);

    EXPECT_EQ(finishInterruptedSaves(), QStringList());
    SafeSave::setWorkFolder(previousWork);
    Session s(folder);
    const auto drafts = s.drafts.drafts();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].sourceName, "IN2 (аналоговый)");
    EXPECT_EQ(levels(drafts[0].rows), (QStringList{"1:0", "2:5"}));
    EXPECT_EQ(drafts[0].rows[1].value, "13,0");
    EXPECT_EQ(drafts[0].comment, "склад");
    // Only the draft itself is in the folder: the cut-off temporary file is gone.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{drafts[0].id + ".json"});
    EXPECT_EQ(QDir(dir.filePath("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST(CalibrationDrafts, OneDraftPerTableAndGoneAfterExport) {
    QTemporaryDir dir;
    Session s(dir.path());
    s.follow(1, "0", "Y");
    s.add(1, "512", "0");
    const QString first = s.drafts.draftOf(1);
    ASSERT_FALSE(first.isEmpty());

    // Another source discards the table but not its draft; the new table gets its own.
    s.follow(1, "2", "A");
    s.add(1, "7", "1");
    EXPECT_EQ(s.drafts.drafts().size(), 2);
    EXPECT_NE(s.drafts.draftOf(1), first);

    // Deleting every row leaves nothing to keep.
    ASSERT_TRUE(s.model.deleteRow(1, 0));
    EXPECT_EQ(s.drafts.drafts().size(), 1);
    s.add(1, "8", "2");
    EXPECT_EQ(s.drafts.drafts().size(), 2);

    // A failed export keeps the draft, a successful one removes it.
    const QDateTime now = s.now;
    EXPECT_FALSE(saveCalibrationTable(s.model, 1, dir.filePath("none/t.txt"), now, russian).ok);
    EXPECT_EQ(s.drafts.drafts().size(), 2);
    ASSERT_TRUE(saveCalibrationTable(s.model, 1, dir.filePath("t.txt"), now, russian).ok);
    const auto left = s.drafts.drafts();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].id, first);

    // A restored table that is exported takes its draft with it.
    ASSERT_TRUE(s.drafts.restore(first, 4));
    ASSERT_TRUE(saveCalibrationTable(s.model, 4, dir.filePath("t2.txt"), now, russian).ok);
    EXPECT_TRUE(s.drafts.drafts().isEmpty());
}

TEST(CalibrationDrafts, RestoreNeedsAFreeSourceAndAReadableDraft) {
    QTemporaryDir dir;
    Session s(dir.path());
    s.follow(1, "0", "Y");
    s.add(1, "512", "0");
    const QString id = s.drafts.draftOf(1);

    QString error;
    EXPECT_FALSE(s.drafts.restore(id, 2, &error)); // column 1 shows LLS0 (уровень)
    EXPECT_TRUE(error.contains(lls0Level));
    EXPECT_TRUE(s.model.rows(2).isEmpty());

    // Only the journal's own files are read or removed.
    EXPECT_FALSE(s.drafts.restore("../" + id, 2, &error));
    EXPECT_FALSE(s.drafts.remove("../x"));
    QFile broken(dir.filePath("0b4e7c5e-0000-4000-8000-000000000000.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"format\": 1, \"source\": ");
    broken.close();
    QFile other(dir.filePath("notes.json"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("{}");
    other.close();
    EXPECT_EQ(s.drafts.drafts().size(), 1);
    EXPECT_FALSE(s.drafts.restore("0b4e7c5e-0000-4000-8000-000000000000", 2, &error));

    // Removing the draft of a shown table: the table stays and starts a new draft.
    ASSERT_TRUE(s.drafts.remove(id));
    EXPECT_EQ(s.model.visibleRowCount(1), 1);
    s.add(1, "600", "5");
    const auto drafts = s.drafts.drafts();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_NE(drafts[0].id, id);
    EXPECT_EQ(drafts[0].rowCount(), 2);
}

// A draft that cannot be put back says why, in the listing and when restored; a draft of
// the most rows a table may have comes back whole.
TEST(CalibrationDrafts, UnreadableDraftsSayWhy) {
    QTemporaryDir dir;
    const auto draftOf = [](const QString& source, int rows) {
        QJsonArray jsonRows;
        for (int i = 0; i < rows; ++i)
            jsonRows.append(QJsonObject{{"time", "13:40:02"}, {"value", QString::number(i)}, {"level", "1"}});
        return QJsonDocument(QJsonObject{{"format", 1}, {"source", source}, {"rows", jsonRows}}).toJson();
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason; // empty: it restores
    };
    const QByteArray whole = draftOf(lls0Level, 3);
    const Case cases[] = {
        {"Truncated", whole.first(whole.size() / 2), "обрезан"},
        {"UnknownSensor", draftOf("LLS9 (давление)", 3), "датчик «LLS9 (давление)» неизвестен"},
        {"TooManyRows", draftOf(lls0Level, kMaxDraftRows + 1), "больше, чем бывает в тарировке"},
        {"LaterFormat", QByteArray("{\"format\": 2, \"source\": \"x\", \"rows\": []}"), "формат 2"},
        {"MostRows", draftOf(lls0Level, kMaxDraftRows), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QFile file(dir.filePath(id + ".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        Session s(dir.path());
        QStringList unreadable;
        const auto listed = s.drafts.drafts(&unreadable);
        QString error;
        const bool restored = s.drafts.restore(id, 1, &error);
        if (!*c.reason) {
            EXPECT_TRUE(restored) << error.toStdString();
            EXPECT_EQ(s.model.visibleRowCount(1), kMaxDraftRows);
            EXPECT_TRUE(unreadable.isEmpty());
            continue;
        }
        EXPECT_TRUE(listed.isEmpty());
        ASSERT_EQ(unreadable.size(), 1);
        EXPECT_TRUE(unreadable[0].startsWith(file.fileName())) << unreadable[0].toStdString();
        EXPECT_TRUE(unreadable[0].contains(QString::fromUtf8(c.reason))) << unreadable[0].toStdString();
        EXPECT_FALSE(restored);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_FALSE(error.contains("уже выбран")) << error.toStdString();
        EXPECT_TRUE(s.model.rows(1).isEmpty());
    }
}

TEST(CalibrationDrafts, AFailedWriteIsReported) {
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    Session s(dir.filePath("plain/drafts"));
    QSignalSpy failed(&s.drafts, &CalibrationDrafts::writeFailed);
    s.follow(1, "0", "Y");
    s.add(1, "512", "0");
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(s.model.visibleRowCount(1), 1); // the table itself is not touched
    // A reset takes it, and says it was not kept.
    QSignalSpy setAside(&s.drafts, &CalibrationDrafts::tablesSetAside);
    s.model.resetAll();
    ASSERT_EQ(setAside.count(), 1);
    const auto tables = setAside.first().first().value<QList<SetAsideTable>>();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_FALSE(tables[0].kept);
}

// Which tables a reset, another source or a restore takes from their columns, and whether
// their drafts hold them; a written table and an empty one are not among them.
TEST(CalibrationDrafts, TablesTakenUnwrittenSayWhetherTheyAreKept) {
    QTemporaryDir dir;
    Session s(dir.filePath("drafts"));
    QSignalSpy setAside(&s.drafts, &CalibrationDrafts::tablesSetAside);
    auto taken = [&setAside] {
        QStringList out;
        for (const QList<QVariant>& args : std::as_const(setAside))
            for (const SetAsideTable& t : args.first().value<QList<SetAsideTable>>())
                out << QStringLiteral("%1:%2:%3").arg(t.source).arg(t.rows).arg(t.kept);
        setAside.clear();
        return out;
    };
    s.follow(1, "0", "Y");
    s.follow(2, "2", "A");
    s.follow(3, "1", "Y");
    s.add(1, "512", "0");
    s.add(1, "1024", "10");
    s.add(2, "7", "5");
    EXPECT_FALSE(s.model.choose(2, QStringLiteral("LLS1 (уровень)"))); // shown by column 3: nothing taken
    ASSERT_TRUE(s.model.choose(2, QStringLiteral("выбрать")));
    EXPECT_EQ(taken(), (QStringList{"IN2 (аналоговый):1:1"}));
    ASSERT_TRUE(s.model.choose(2, QStringLiteral("выбрать"))); // the same item: nothing taken
    EXPECT_EQ(taken(), QStringList());

    s.model.resetAll();
    EXPECT_EQ(taken(), (QStringList{"LLS0 (уровень):2:1"})); // column 3 had no rows

    auto draftOf = [&s](const QString& source) {
        for (const CalibrationDraft& d : s.drafts.drafts())
            if (d.sourceName == source) return d.id;
        return QString();
    };
    // A table written to a file is not taken; one replaced by a restored draft is.
    ASSERT_TRUE(s.drafts.restore(draftOf(lls0Level), 1));
    EXPECT_EQ(taken(), QStringList());
    s.add(1, "1534", "20");
    const QString written = dir.filePath("t.txt");
    ASSERT_TRUE(saveCalibrationTable(s.model, 1, written, s.now, russian).ok);
    EXPECT_EQ(taken(), QStringList());
    s.follow(4, "0", "Y");
    s.add(4, "9", "1");
    ASSERT_TRUE(s.drafts.restore(draftOf("IN2 (аналоговый)"), 4));
    EXPECT_EQ(taken(), (QStringList{"LLS0 (уровень):1:1"}));
}

TEST(CalibrationDrafts, TheStripNamesTheFirstTableAndHowManyMore) {
    struct PluralCase {
        int n;
        const char* word;
    };
    for (const PluralCase& c : {PluralCase{1, "строка"},
                                {2, "строки"},
                                {4, "строки"},
                                {5, "строк"},
                                {0, "строк"},
                                {11, "строк"},
                                {12, "строк"},
                                {14, "строк"},
                                {21, "строка"},
                                {22, "строки"},
                                {25, "строк"},
                                {101, "строка"},
                                {111, "строк"},
                                {112, "строк"}})
        EXPECT_EQ(russianPlural(c.n, "строка", "строки", "строк"), QString::fromUtf8(c.word)) << c.n;

    const SetAsideTable lls1{"LLS1 (уровень)", 3, true};
    const SetAsideTable in2{"IN2 (аналоговый)", 1, true};
    const SetAsideTable in3{"IN3 (частотный)", 12, true};
    const SetAsideTable lostOne{"LLS0 (частота)", 5, false};
    struct Case {
        QList<SetAsideTable> tables;
        QString text;
        QString toolTip;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{lls1},
         "Таблица LLS1 (уровень, 3 строки) сохранена в черновиках — Тарировка → Восстановить таблицу…",
         "Сохранены в черновиках (Тарировка → Восстановить таблицу…):\nLLS1 (уровень, 3 строки)"},
        {{lls1, in2, in3},
         "Таблица LLS1 (уровень, 3 строки) и ещё 2 таблицы сохранены в черновиках — Тарировка → "
         "Восстановить таблицу…",
         "Сохранены в черновиках (Тарировка → Восстановить таблицу…):\nLLS1 (уровень, 3 строки)\n"
         "IN2 (аналоговый, 1 строка)\nIN3 (частотный, 12 строк)"},
        {{lostOne, in2},
         "Таблица LLS0 (частота, 5 строк) не сохранена в черновиках. Таблица IN2 (аналоговый, 1 строка) "
         "сохранена в черновиках — Тарировка → Восстановить таблицу…",
         "Не сохранены в черновиках:\nLLS0 (частота, 5 строк)\n"
         "Сохранены в черновиках (Тарировка → Восстановить таблицу…):\nIN2 (аналоговый, 1 строка)"},
    };
    for (const Case& c : cases) {
        QString toolTip = "unset";
        EXPECT_EQ(setAsideMessage(c.tables, &toolTip), c.text);
        EXPECT_EQ(toolTip, c.toolTip);
    }
}

TEST(CalibrationDrafts, KeepTheTrackerAndTheTimeOfCapture) {
    QTemporaryDir dir;
    const QDateTime begun(QDate(2025, 12, 14), QTime(13, 41, 0));
    {
        Session s(dir.path());
        s.model.setDeviceId("12 34/56");
        s.follow(1, "0", "Y");
        s.add(1, "512", "0");
        s.add(1, "1024", "10");
        // The tracker restarts (">SERV=0"): the display shows "-", the page is reset.
        s.model.setDeviceId("-");
        s.model.resetAll();
    }
    // A later run, another tracker connected: the kept table is still the first one's.
    Session next(dir.path());
    next.model.setDeviceId("777");
    const auto drafts = next.drafts.drafts();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].deviceId, "12 34/56");
    EXPECT_EQ(drafts[0].capturedAt, begun);
    ASSERT_TRUE(next.drafts.restore(drafts[0].id, 2));
    EXPECT_EQ(calibrationTableOf(next.model, 2).deviceId, "12 34/56");
    QTemporaryDir out;
    ASSERT_TRUE(saveCalibrationTable(next.model, 2, out.filePath("t.txt"), next.now, russian).ok);
    QFile written(out.filePath("t.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("ID \xF3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xE0: 12 34/56\r\n"));
}

TEST(CalibrationDrafts, ADraftWithoutTrackerLoadsAndStaysWithoutOne) {
    QTemporaryDir dir;
    // As kept before the tracker and the time of capture were: both unknown, never the
    // tracker connected now.
    QFile old(dir.filePath("2d6f3c1a-5b7e-4c2d-9a8b-0f1e2d3c4b5a.json"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(R"json({"format": 1, "source": "LLS0 (уровень)", "comment": "бак",
                  "saved": "2025-12-01T10:00:00.000+03:00",
                  "rows": [{"time": "09:58:00", "value": "512", "level": "0"}]})json");
    old.close();
    Session s(dir.path());
    s.model.setDeviceId("777");
    const auto drafts = s.drafts.drafts();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].deviceId, "");
    EXPECT_FALSE(drafts[0].capturedAt.isValid());
    EXPECT_EQ(drafts[0].rowCount(), 1);
    ASSERT_TRUE(s.drafts.restore(drafts[0].id, 1));
    s.add(1, "1024", "10");
    EXPECT_EQ(calibrationTableOf(s.model, 1).deviceId, "-");
    EXPECT_EQ(s.drafts.drafts().value(0).deviceId, "");
}

TEST(CalibrationDrafts, AWrittenTableLosesItsDraftAlsoAfterAReset) {
    QTemporaryDir dir;
    Session s(dir.path());
    s.follow(1, "0", "Y");
    s.add(1, "512", "0");
    // The save dialog takes the table; the tracker resets the page before it is confirmed.
    const quint64 taken = s.model.tableSerial(1);
    s.model.resetAll();
    ASSERT_EQ(s.drafts.drafts().size(), 1);
    s.model.completeExport(1, taken);
    EXPECT_TRUE(s.drafts.drafts().isEmpty());
}

TEST(CalibrationDrafts, TheNewestOfEachSensorAndTrackerAreKept) {
    QTemporaryDir dir;
    // Drafts of sensor LLS0 from tracker 1 beyond the cap, a few of tracker 2 and of IN2.
    auto keep = [&](int i, const QString& source, const QString& device) {
        QFile f(dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QDateTime saved = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(60 * i);
        f.write(QJsonDocument(QJsonObject{{"format", 1},
                                          {"source", source},
                                          {"device", device},
                                          {"comment", QString::number(i)},
                                          {"saved", saved.toString(Qt::ISODateWithMs)},
                                          {"rows", QJsonArray{QJsonObject{{"level", "0"}}}}})
                    .toJson());
    };
    const int cap = kDraftsPerSensorAndTracker;
    for (int i = 0; i < cap + 3; ++i)
        keep(i, lls0Level, "1");
    for (int i = 0; i < 3; ++i) {
        keep(i, lls0Level, "2");
        keep(i, "IN2 (аналоговый)", "1");
    }
    auto comments = [](const QList<CalibrationDraft>& drafts, const QString& device) {
        QStringList out;
        for (const CalibrationDraft& d : drafts)
            if (d.sourceName == lls0Level && d.deviceId == device) out << d.comment;
        return out;
    };

    Session s(dir.path()); // a start prunes
    QList<CalibrationDraft> drafts = s.drafts.drafts();
    EXPECT_EQ(drafts.size(), cap + 6);
    QStringList lls0 = comments(drafts, "1");
    ASSERT_EQ(lls0.size(), cap);
    EXPECT_EQ(lls0.first(), QString::number(cap + 2)); // the newest
    EXPECT_EQ(lls0.last(), "3");                       // the three oldest are gone
    EXPECT_EQ(comments(drafts, "2").size(), 3);

    // A new table of the same sensor and tracker pushes out the oldest.
    s.now = QDateTime(QDate(2025, 6, 1), QTime(12, 0));
    s.model.setDeviceId("1");
    s.follow(1, "0", "Y");
    s.add(1, "512", "0");
    drafts = s.drafts.drafts();
    lls0 = comments(drafts, "1");
    ASSERT_EQ(lls0.size(), cap);
    EXPECT_EQ(lls0.last(), "4");
    EXPECT_EQ(drafts.first().id, s.drafts.draftOf(1));
}
