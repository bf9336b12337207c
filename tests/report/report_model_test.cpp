// The page's values as written and the report's content built from them, with the
// decoder writing straight into the page's model: no widgets.

#include "decoder/Decoder.h"
#include "log/SavedLog.h"
#include "model/PageModel.h"
#include "report/ReportSnapshot.h"
#include "trend/TrendStore.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Runs the decoder, the page's model and the trend store together without widgets. A fed line is
// stamped in `values`, decoded straight into it, and its numbers go on to `trends`; `snapshot`
// then builds the report from what `values` holds at that moment. GoogleTest constructs a new
// fixture for each test, so page contents and recorded samples do not carry over from one test to
// the next.
class ReportModel : public ::testing::Test {
  protected:
    // The Russian locale gives the decimal commas the tests expect, as in "12,70 В" and "1234,56".
    // The store has to be attached before the first feed, or the numbers of that feed would not
    // reach it.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        values.setTrends(&trends);
    }
    // The default locale belongs to the whole process, so it is set back to C here; otherwise
    // tests that run later in the same program would format numbers the Russian way.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Takes the line without its line end. The stamp goes in before the decoder runs because
    // values are written during `receiveData`, and `now` stays put until a test moves it.
    void feed(const QByteArray& line) {
        const QByteArray block = line + "\r\n";
        values.setBlockStamp(now);
        decoder.receiveData(block.constData(), int(block.size()));
    }
    // Replays a capture through the log reader, so each packet ends in a line feed as a received
    // one does. The capture's own stamps and pauses are not used: all its lines carry the same
    // `now`. A failed open leaves this helper but not the calling test, which then goes on with an
    // unfed page.
    void feedCapture(const QString& name) {
        QFile f(QStringLiteral(SOURCE_DIR "/docs/captures/") + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const SavedLogLine& line : parseSavedLog(f.readAll())) {
            const QByteArray packet = line.packet();
            values.setBlockStamp(now);
            decoder.receiveData(packet.constData(), int(packet.size()));
        }
    }
    ReportSnapshot snapshot(const CalibrationModel* calibration = nullptr) {
        return buildReportSnapshot(values, calibration, ReportInfo{});
    }
    // The pointer leads into `r`, so the snapshot must be a named object that outlives it. Once a
    // snapshot variable is assigned anew, sections and rows found in it earlier must be looked up
    // again.
    static const ReportSection* find(const ReportSnapshot& r, const QString& title) {
        for (const ReportSection& s : r.sections)
            if (s.title == title) return &s;
        return nullptr;
    }
    // Passing a null section through as a null row lets `row(find(...), ...)` be chained, with one
    // check at the end covering both a missing section and a missing caption.
    static const ReportRow* row(const ReportSection* s, const QString& caption) {
        if (!s) return nullptr;
        for (const ReportRow& r : s->rows)
            if (r.caption == caption) return &r;
        return nullptr;
    }

    TrendStore trends;
    PageModel values;
    // Holds on to the model it writes to, so it is declared after `values`: members are built in
    // this order and destroyed in reverse.
    Decoder decoder{values};
    qint64 now = 1'000'000;
};

TEST_F(ReportModel, IdentitySelfTestAndNavigationAsThePageShowsThem) {
    feedCapture(QStringLiteral("identity-gsm-navigation.log"));
    const ReportSnapshot r = snapshot();
    EXPECT_EQ(r.model, QStringLiteral("Korvel 3"));
    EXPECT_EQ(r.unitId, QStringLiteral("12345"));
    EXPECT_EQ(r.imei, QStringLiteral("352099001761481"));
    EXPECT_EQ(r.firmware, QStringLiteral("3.14"));

    const ReportRow* pin2 = row(find(r, QStringLiteral("Самотестирование")), QStringLiteral("PIN2 код:"));
    ASSERT_NE(pin2, nullptr);
    // `value(0)` gives a default cell when the row has none, so an empty row fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(pin2->cells.value(0).text, QStringLiteral("Hе требуется"));
    EXPECT_EQ(pin2->cells.value(0).color, kOlive);
    const ReportRow* update =
        row(find(r, QStringLiteral("Параметры устройства")), QStringLiteral("Обновление настроек:"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->cells.value(0).color, kRed);

    const ReportSection* nav = find(r, QStringLiteral("Навигация"));
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->link,
              QStringLiteral(
                  "https://www.openstreetmap.org/?mlat=55.75123&mlon=37.61456#map=17/55.75123/37.61456"));
    // Tracker text stays as the tracker sent it; the document escapes it.
    const ReportRow* answer = row(find(r, QStringLiteral("GSM")), QStringLiteral("Последний ответ:"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->cells.value(0).text, QStringLiteral("<img src=x>OK 12"));
    // No sensor reported: the sensor area says so, and supply comes after it.
    EXPECT_NE(find(r, QStringLiteral("Цифровые входы / выходы")), nullptr);
    EXPECT_EQ(r.sections.last().title, QStringLiteral("Питание"));
    EXPECT_EQ(row(&r.sections.last(), QStringLiteral("Внешнее питание:"))->cells.value(0).text,
              QStringLiteral("12,70 В"));
}

TEST_F(ReportModel, SimSecretsStayInTheirEditorsAndNeverReachTheReportOrTheTrends) {
    feed(">PIN1=4321");
    feed(">ISS1=internet;user;s3cret");
    // The editors show what was received (the log masks it, the model does not)...
    EXPECT_EQ(values.editorText("LL_SP"), QStringLiteral("4321"));
    EXPECT_EQ(values.editorText("LL_SS21"), QStringLiteral("s3cret"));
    // ...and nothing else keeps it.
    EXPECT_TRUE(trends.recordedFields().empty());
    // The loop binds to a member of the returned temporary, which keeps the whole snapshot alive
    // until the loop ends.
    for (const ReportSection& s : snapshot().sections)
        for (const ReportRow& r : s.rows)
            for (const ReportCell& c : r.cells) {
                EXPECT_FALSE(c.text.contains(QStringLiteral("4321")));
                EXPECT_FALSE(c.text.contains(QStringLiteral("s3cret")));
            }
}

TEST_F(ReportModel, OnlyOpenSensorRowsWithTheirSlotCaptionsUntilTheReset) {
    feed(">LLS=0;12;512;700;25");
    feed(">CA=123456");
    feed(">IF2=1530");
    ReportSnapshot r = snapshot();
    const ReportSection* lls = find(r, QStringLiteral("Цифровые входы / выходы: датчик LLS"));
    ASSERT_NE(lls, nullptr);
    ASSERT_EQ(lls->rows.size(), 1);
    // The caption is the sensor's address from the second field of the line, 12, and not the
    // number of the slot it took, 0.
    EXPECT_EQ(lls->rows[0].caption, QStringLiteral("12:"));
    ASSERT_EQ(lls->rows[0].cells.size(), 3);
    EXPECT_EQ(lls->rows[0].cells[2].text, QStringLiteral("+25"));
    EXPECT_EQ(lls->columns.size(), 3);
    const ReportSection* can = find(r, QStringLiteral("Цифровые входы / выходы: датчик CAN-LOG"));
    ASSERT_NE(can, nullptr);
    ASSERT_EQ(can->rows.size(), 1);
    EXPECT_EQ(can->rows[0].cells[0].text, QStringLiteral("1234,56"));
    // A sensor kind with no open row gets no section at all, rather than an empty one.
    EXPECT_EQ(find(r, QStringLiteral("Цифровые входы / выходы: датчик ГАНК")), nullptr);
    EXPECT_NE(row(find(r, QStringLiteral("Дискретные входы / выходы")), QStringLiteral("Частотный 2:")),
              nullptr);

    feed(">SERV=0");
    r = snapshot();
    EXPECT_EQ(find(r, QStringLiteral("Цифровые входы / выходы: датчик LLS")), nullptr);
    EXPECT_EQ(values.caption("LLS0"), QStringLiteral(":"));
    EXPECT_EQ(values.caption("LLS7"), QStringLiteral("7:")) << "slots 6 to 9 keep their caption";
    EXPECT_EQ(values.caption("LL2"), QStringLiteral("2:"));
    EXPECT_EQ(values.value("LL_CA").text, QStringLiteral("-"));
    EXPECT_EQ(values.value("LL_CA").color, kGray);
    EXPECT_NE(trends.history("LL_CA"), nullptr) << "a reset the tracker asks for keeps the trends";
}

TEST_F(ReportModel, NumbersGoToTheTrendsWithTheTimeOfTheirBlock) {
    feed(">PB=12695;3951");
    now += 1500;
    feed(">PB=6900;3100");
    feed(">DN=777"); // an identity is no trend
    const ValueHistory* supply = trends.history("LL_PB0");
    ASSERT_NE(supply, nullptr);
    // Samples hold the rounded value: 12695 is recorded as 12.7, not 12.695. The stamps are the
    // fixture's 1'000'000 and that plus 1500.
    EXPECT_EQ(supply->recentSamples(), (std::vector<TrendSample>{{1'000'000, 12.7}, {1'001'500, 6.9}}));
    EXPECT_EQ(trends.history("LL_PB1")->last(), (TrendSample{1'001'500, 3.1}));
    EXPECT_EQ(trends.history("LL_DN"), nullptr);

    // A repeated text is a sample of its own; a repeated text without a number is none.
    const ValueHistory* temperature = nullptr;
    // The clock moves before each feed, so the five lines fall at 1'002'500 to 1'006'500. The two
    // "abc" lines, at 1'004'500 and 1'005'500, leave the gap in the expected samples.
    for (const char* t : {"25", "25", "abc", "abc", "25"}) {
        now += 1000;
        feed(QByteArray(">LLS=0;12;512;700;") + t);
        temperature = trends.history("LL_LS0T");
    }
    ASSERT_NE(temperature, nullptr);
    EXPECT_EQ(values.value("LL_LS0T").text, QStringLiteral("+25"));
    EXPECT_EQ(temperature->recentSamples(),
              (std::vector<TrendSample>{{1'002'500, 25}, {1'003'500, 25}, {1'006'500, 25}}));
}

TEST_F(ReportModel, CalibrationTablesWithTheirRowsAndSuspectSteps) {
    CalibrationModel model;
    feed(">LLS=0;12;512;700;25");
    // The calibration model is a local one that the decoder does not write to, so the reading is
    // handed to it directly.
    model.takeReading(QStringLiteral("0"), QStringLiteral("Y"), QStringLiteral("512"));
    ASSERT_TRUE(model.choose(2, QStringLiteral("LLS0 (уровень)")));
    // Shows a reading, sets the level that belongs to it and then adds the row, in that order. The
    // assertions leave the lambda, not the test.
    const auto add = [&](const char* reading, const char* level) {
        model.showReading(QStringLiteral("LLS0 (уровень)"), QString::fromLatin1(reading));
        ASSERT_TRUE(model.setLevel(2, QString::fromLatin1(level)));
        ASSERT_GT(model.addRow(2), 0);
    };
    add("512", "0");
    add("1024", "10");
    add("900", "20"); // goes against the trend
    add("1534", "30");
    model.setComment(2, QStringLiteral("бак 60 л"));
    const ReportSnapshot r = snapshot(&model);
    ASSERT_EQ(r.calibration.size(), 1);
    const ReportTable& t = r.calibration[0];
    EXPECT_EQ(t.column, 2);
    EXPECT_EQ(t.source, QStringLiteral("LLS0 (уровень)"));
    EXPECT_EQ(t.comment, QStringLiteral("бак 60 л"));
    ASSERT_EQ(t.rows.size(), 4);
    EXPECT_EQ(t.rows[1].value, QStringLiteral("1024"));
    // Rows are counted from one here: the falling reading 900 is `rows[2]` and is listed as 3.
    EXPECT_EQ(t.suspectRows, QList<int>{3});
}

// A decimal comma is accepted but written as a point in the link, so "-33,8688" becomes -33.8688.
TEST(ReportLinks, MapLinkOnlyForAPosition) {
    struct Case {
        const char* lat;
        const char* lon;
        const char* link;
    } cases[] = {
        {"55.75123", "37.61456",
         "https://www.openstreetmap.org/?mlat=55.75123&mlon=37.61456#map=17/55.75123/37.61456"},
        {"-33,8688", "151,2093",
         "https://www.openstreetmap.org/?mlat=-33.8688&mlon=151.2093#map=17/-33.8688/151.2093"},
        {"0", "0", ""},          // no fix
        {"-", "-", ""},          // nothing reported since the reset
        {"95.1", "37.6", ""},    // not a latitude
        {"55.7", "37.6&x=1", ""} // no text of the tracker gets into the address
    };
    for (const Case& c : cases)
        EXPECT_EQ(openStreetMapLink(QString::fromUtf8(c.lat), QString::fromUtf8(c.lon)),
                  QString::fromUtf8(c.link))
            << c.lat << " " << c.lon;
}

TEST(ReportLinks, ProposedNameIsTheSavedLogsWithASafeUnitId) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QDateTime at(QDate(2024, 12, 14), QTime(13, 45, 7));
    EXPECT_EQ(proposedReportFileName(QStringLiteral("12345"), QStringLiteral("352099001761481"), at, russian,
                                     QStringLiteral("pdf")),
              QStringLiteral("12345-352099001761481-14-12-2024-13-45-07.pdf"));
    const QString odd = proposedReportFileName(QStringLiteral("../a/b"), QStringLiteral("-"), at, russian,
                                               QStringLiteral("html"));
    // With the slashes gone the name cannot lead into another directory, and without a leading dot
    // it is not a hidden file on Unix.
    EXPECT_FALSE(odd.contains(u'/'));
    EXPECT_FALSE(odd.startsWith(u'.'));
    EXPECT_TRUE(odd.endsWith(QStringLiteral(".html")));
    // ".html" is longer than ".log": the unit ID gives way, not the extension.
    const QString longId = proposedReportFileName(QString(300, u'7'), QStringLiteral("352099001761481"), at,
                                                  russian, QStringLiteral("html"));
    // 255 bytes is the usual limit for one file name on Linux. The tail checked below takes 41 of
    // them, so 214 of the 300 sevens remain.
    EXPECT_EQ(longId.toUtf8().size(), 255);
    EXPECT_TRUE(longId.endsWith(QStringLiteral("-352099001761481-14-12-2024-13-45-07.html")));
}

TEST(ReportColours, EveryValueColourHasAName) {
    EXPECT_EQ(colorName(kBlack), QStringLiteral("чёрный"));
    EXPECT_EQ(colorName(kOlive), QStringLiteral("оливковый"));
    EXPECT_EQ(colorName(kRed), QStringLiteral("красный"));
    EXPECT_EQ(colorName(kGreen), QStringLiteral("зелёный"));
    EXPECT_EQ(colorName(kGray), QStringLiteral("серый"));
    // A colour outside the named ones falls back to its hex form without the alpha byte:
    // 0xFF123456 gives #123456.
    EXPECT_EQ(colorName(0xFF123456), QStringLiteral("#123456"));
}

} // namespace
