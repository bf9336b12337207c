// korvel-dump's calibration steps on the calibration tables alone, without a window: a
// calibration stand's steps in order, the field lines printed after them, the files they
// write, a table brought back from the draft journal, and the reason of every refused step.

#include "calibration/CalibrationDrafts.h"
#include "calibration/CalibrationModel.h"
#include "tests/common/TestFiles.h"
#include "tools/dump/Steps.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using korvel::test::readAll;

namespace {

const QLocale russian(QLocale::Russian, QLocale::Russia);

class Stand : public ::testing::Test {
  protected:
    Stand() {
        model.setLocale(russian);
        model.setClock([this] { return now; });
        drafts.setClock([this] { return now; });
        // A newly chosen source shows what the display shows for it.
        model.setValueLookup([this](const QString& field) { return shown.value(field); });
    }
    // One step as korvel-dump gives it: "--option value".
    QString run(const char* option, const QString& value) {
        const dump::CalibrationStepRun step = dump::calibrationStep(QString::fromLatin1(option));
        EXPECT_TRUE(step) << option;
        return step ? step(target, value) : QStringLiteral("no such step");
    }
    // A level-sensor line: its level and its frequency, as the decoder hands them over.
    void reading(int minute, const char* level) {
        now.setTime(QTime(13, minute, 2));
        shown["LL_LS0Y"] = QString::fromUtf8(level);
        shown["LL_LS0Z"] = QStringLiteral("700");
        model.takeReading("0", "Y", level);
        model.takeReading("0", "Z", "700");
    }

    QTemporaryDir dir;
    QHash<QString, QString> shown;
    QDateTime now{QDate(2025, 12, 14), QTime(13, 40, 2)};
    CalibrationModel model;
    CalibrationDrafts drafts{&model, dir.filePath("drafts")};
    dump::CalibrationTarget target{model, drafts, [this] { return now; }, russian};
};

TEST_F(Stand, StepsInOrderThenTheFieldLines) {
    model.setDeviceId("12 34/56");
    reading(40, "512");
    ASSERT_EQ(run("choose", "1=LLS0 (уровень)"), "");
    ASSERT_EQ(run("level", "1=0"), "");
    ASSERT_EQ(run("add", "1"), "");
    reading(41, "1024");
    ASSERT_EQ(run("level", "1=1x0"), ""); // the x does not pass
    ASSERT_EQ(run("add", "1"), "");
    reading(42, "1534");
    ASSERT_EQ(run("level", "1=205\b"), ""); // backspace takes the 5 back
    ASSERT_EQ(run("add", "1"), "");
    ASSERT_EQ(run("delete", "1=1"), "");
    ASSERT_EQ(run("comment", "1=бак 60 л\t"), "");
    ASSERT_EQ(run("level", "1=3"), "");

    QStringList expected{"TarSources\tLLS0 (уровень)|LLS0 (частота)",
                         "cmbDat1\tLLS0 (уровень)",
                         "pd12\t", // emptied by the last row, no reading since
                         "pd13\t",
                         "pd14\t3",
                         "TarRow1.1\t1|13:41:02|1024|10",
                         "TarRow1.2\t2|13:42:02|1534|20",
                         "TarId1\t12 34/56"};
    for (int n = 2; n <= 4; ++n)
        expected << QStringLiteral("cmbDat%1\tвыбрать").arg(n) << QStringLiteral("pd%1%2\t").arg(n).arg(2)
                 << QStringLiteral("pd%1%2\t").arg(n).arg(3) << QStringLiteral("pd%1%2\t").arg(n).arg(4);
    EXPECT_EQ(dump::calibrationFieldLines(model), expected);
    EXPECT_EQ(model.comment(1), "бак 60 л\t"); // kept as given; the line escapes it
}

TEST_F(Stand, ATableKeptOverAResetIsRestoredAndWritten) {
    model.setDeviceId("777");
    reading(39, "500");
    ASSERT_EQ(run("choose", "2=LLS0 (уровень)"), "");
    reading(40, "512"); // the next line of the stream
    ASSERT_EQ(run("level", "2=5"), "");
    ASSERT_EQ(run("add", "2"), "");
    model.resetAll(); // the tracker restarted: the page is reset
    EXPECT_TRUE(dump::calibrationFieldLines(model).contains("cmbDat2\tвыбрать"));

    ASSERT_EQ(run("restore", "3=LLS0 (уровень)"), "");
    EXPECT_TRUE(dump::calibrationFieldLines(model).contains("TarRow3.1\t1|13:40:02|512|5"));
    now = QDateTime(QDate(2025, 12, 15), QTime(9, 0, 0));
    const QString csv = dir.filePath("t.CSV"); // the form follows the suffix, in any case
    ASSERT_EQ(run("export", "3=" + csv), "");
    EXPECT_EQ(readAll(csv), QByteArray("\xEF\xBB\xBF"
                                       "№;Время;Значение;Уровень\r\n"
                                       "1;13:40:02;512;5\r\n"
                                       "\r\n"
                                       "ID устройства;777\r\n"
                                       "Дата и время;15.12.2025 09:00:00\r\n"
                                       "Датчик;LLS0 (уровень)\r\n"
                                       "Комментарий;\r\n"));
    EXPECT_TRUE(dump::calibrationFieldLines(model).contains("cmbDat3\tвыбрать")); // written: starts over
    EXPECT_TRUE(drafts.drafts().isEmpty());                                       // and no longer kept
    EXPECT_EQ(run("restore", "3=LLS0 (уровень)"), "--restore: no kept table of \"LLS0 (уровень)\"");
}

TEST_F(Stand, RefusedStepsSayWhy) {
    reading(40, "512");
    ASSERT_EQ(run("choose", "1=LLS0 (уровень)"), "");
    ASSERT_EQ(run("level", "1=1"), "");
    ASSERT_EQ(run("add", "1"), "");
    struct Case {
        const char* option;
        QString value;
        QString error;
    };
    const Case cases[] = {
        {"choose", "2=IN9 (аналоговый)",
         "--choose: column 2 does not offer \"IN9 (аналоговый)\" (offered: LLS0 (частота))"},
        {"choose", "5=LLS0 (уровень)", "--choose: column must be 1 to 4: 5=LLS0 (уровень)"},
        {"choose", "x", "--choose: column must be 1 to 4: x"},
        {"comment", "1", "--comment: expected N=TEXT: 1"},
        {"level", "2=10", "--level: column 2 has no source chosen"},
        {"add", "1", "--add: column 1 has no level typed"},

        {"delete", "1=2", "--delete: column 1 has no row 2"},
        {"delete", "1=one", "--delete: column 1 has no row one"},
        {"export", "2=" + dir.filePath("t.txt"), "--export: column 2 has no rows to write"},
        {"export", "1=/nonexistent-folder/t.txt", "--export: /nonexistent-folder/t.txt: "},
        {"restore", "4=IN0 (частотный)", "--restore: no kept table of \"IN0 (частотный)\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + (" " + c.value.toStdString()));
        const QString error = run(c.option, c.value);
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(error == c.error, !c.error.endsWith(": ")); // a failed write adds the system's reason
    }
    EXPECT_EQ(model.visibleRowCount(1), 1); // the failed export kept the table
    // A level typed before the next reading: no row without a reading.
    ASSERT_EQ(run("level", "1=10"), "");
    EXPECT_EQ(run("add", "1"), "--add: column 1 shows no reading since its last row: a row without a reading "
                               "is not a calibration point; feed one first");
    EXPECT_EQ(model.visibleRowCount(1), 1);
    EXPECT_FALSE(dump::calibrationStep(u"feed"));
}

} // namespace
