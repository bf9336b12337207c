// The calibration page's data: source list, selectors, entry row, rows and the reset.

#include "calibration/CalibrationModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace korvel;

namespace {

// Drives a calibration model through its public calls and checks what its four columns then show.
// A reading makes a source name known, choosing that name ties a column to it, a typed level
// freezes the column's entry row, and adding a row moves time, value and level into the table.
// Deleting, clearing, exporting and resetting undo parts of that path, and signal spies count what
// the model reports on the way. A test that needs a model builds its own Page, so no state passes
// between tests. Columns count from 1, positions in the full row list from 0.
const QString noSource = QStringLiteral("выбрать");
const QString lls0Level = QStringLiteral("LLS0 (уровень)");
// Sorts before lls0Level although declared after it, since IN sources come ahead of LLS ones.
const QString in2Analog = QStringLiteral("IN2 (аналоговый)");

// A model on a clock the test moves and a display that answers per field name.
struct Page {
    CalibrationModel model;
    // Stands still unless a test calls at(), so expected times can be written as literals.
    QDateTime now{QDate(2025, 12, 14), QTime(13, 40, 2)};
    QHash<QString, QString> fields;

    Page() {
        model.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        model.setClock([this] { return now; });
        model.setValueLookup([this](const QString& field) { return fields.value(field); });
    }
    void at(int h, int m, int s) { now.setTime(QTime(h, m, s)); }
    // Chooses a source after its first reading, as the technician can only then.
    void follow(int column, const QString& index, const QString& kind, const QString& value) {
        model.takeReading(index, kind, value);
        ASSERT_TRUE(model.choose(column, tarSourceName(index, kind)));
    }
    // Types a level and clicks "Сохранить"; when the entry row shows no reading since the
    // last row, the source's next one ("r" + level) comes first.
    int add(int column, const QString& level) {
        if (model.hasSource(column) && !model.hasEntryReading(column))
            model.showReading(model.selection(column), QStringLiteral("r") + level);
        EXPECT_TRUE(model.setLevel(column, level));
        return model.addRow(column);
    }
    QList<int> numbers(int column) const {
        QList<int> out;
        for (const CalibrationRow& r : model.visibleRows(column))
            out << r.number;
        return out;
    }
};

// 8 IN inputs and 10 LLS sensors with two kinds each make 16 + 20 = 36 names. Both kinds of one
// index stand together, and position 16 is the first LLS name.
QStringList allNamesInOrder() {
    QStringList names;
    for (int i = 0; i <= 7; ++i)
        names << QStringLiteral("IN%1 (аналоговый)").arg(i) << QStringLiteral("IN%1 (частотный)").arg(i);
    for (int i = 0; i <= 9; ++i)
        names << QStringLiteral("LLS%1 (уровень)").arg(i) << QStringLiteral("LLS%1 (частота)").arg(i);
    return names;
}

} // namespace

// A and F name the two IN kinds, Y and Z the two LLS kinds. The letter's case matters, and an
// unknown or empty kind gives an empty name.
TEST(CalibrationSources, NamesFromIndexAndKind) {
    struct Case {
        const char* index;
        const char* kind;
        QString name;
    };
    const Case cases[] = {
        {"2", "A", QStringLiteral("IN2 (аналоговый)")},
        {"7", "F", QStringLiteral("IN7 (частотный)")},
        {"0", "Y", QStringLiteral("LLS0 (уровень)")},
        {"9", "Z", QStringLiteral("LLS9 (частота)")},
        {"3", "Ax", QStringLiteral("IN3 (аналоговый)")}, // only the first character counts
        {"1", "D", {}},
        {"1", "", {}},
        {"1", "a", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tarSourceName(QString::fromLatin1(c.index), QString::fromLatin1(c.kind)), c.name)
            << c.index << " " << c.kind;

    // The same unknown kinds sent through the model: without a name, nothing joins the source
    // list.
    Page page;
    page.model.takeReading("1", "D", "5");
    page.model.takeReading("1", "", "5");
    EXPECT_TRUE(page.model.tarSources().isEmpty());
}

TEST(CalibrationSources, All36NamesKeepTheirOrderWhateverTheArrival) {
    const QStringList expected = allNamesInOrder();
    ASSERT_EQ(expected.size(), 36);
    EXPECT_EQ(expected.front(), QStringLiteral("IN0 (аналоговый)"));
    EXPECT_EQ(expected[1], QStringLiteral("IN0 (частотный)"));
    EXPECT_EQ(expected[16], QStringLiteral("LLS0 (уровень)"));
    EXPECT_EQ(expected[17], QStringLiteral("LLS0 (частота)"));

    struct Reading {
        QString index, kind;
    };
    QList<Reading> readings;
    for (int i = 0; i <= 7; ++i)
        readings << Reading{QString::number(i), "A"} << Reading{QString::number(i), "F"};
    for (int i = 0; i <= 9; ++i)
        readings << Reading{QString::number(i), "Y"} << Reading{QString::number(i), "Z"};

    // A fixed seed repeats the same shuffles on each run with the same standard library, so a
    // failing round can be run again.
    std::mt19937 random(12);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(readings.begin(), readings.end(), random);
        if (round == 0) std::reverse(readings.begin(), readings.end());
        Page page;
        // Set up before the first reading. Of the 72 readings sent in a round, only the first of
        // each source may signal, which gives 36.
        QSignalSpy changed(&page.model, &CalibrationModel::sourcesChanged);
        for (const Reading& r : readings) {
            page.model.takeReading(r.index, r.kind, "1");
            page.model.takeReading(r.index, r.kind, "2"); // a second reading adds nothing
        }
        EXPECT_EQ(page.model.tarSources(), expected) << "round " << round;
        EXPECT_EQ(changed.count(), 36);
    }
}

// Compared as text, IN10 would come before IN9, because '1' is less than '9'. The index also
// outranks the kind, so the frequency name of 9 still precedes the analog name of 10. Unknown
// names go last.
TEST(CalibrationSources, OrderCountsTheIndexAsANumber) {
    EXPECT_TRUE(tarSourceLess("IN9 (частотный)", "IN10 (аналоговый)"));
    EXPECT_TRUE(tarSourceLess("IN10 (частотный)", "LLS0 (уровень)"));
    EXPECT_TRUE(tarSourceLess("LLS9 (частота)", "other"));
    // A name is not less than itself; sorting needs this strict order to be well defined.
    EXPECT_FALSE(tarSourceLess("LLS1 (уровень)", "LLS1 (уровень)"));
}

TEST(CalibrationSelectors, ANameShownByOneSelectorIsNotOfferedByAnother) {
    Page page;
    EXPECT_EQ(page.model.offeredSources(1), QStringList{noSource}); // nothing reported yet

    page.model.takeReading("0", "Y", "512");
    page.model.takeReading("2", "A", "12,5");
    page.model.takeReading("2", "A", "12,6");
    // The empty choice leads, then the names in sorted order: IN2 stands before LLS0 although LLS0
    // reported first, and its second reading does not list it twice.
    const QStringList both{noSource, in2Analog, lls0Level};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(page.model.offeredSources(n), both) << n;

    ASSERT_TRUE(page.model.choose(1, lls0Level));
    // A column goes on offering its own source, otherwise its selector could not show the current
    // choice.
    EXPECT_EQ(page.model.offeredSources(1), both);
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(page.model.offeredSources(n), (QStringList{noSource, in2Analog})) << n;

    // Another column cannot take it, nor can a name that was never reported be chosen.
    EXPECT_FALSE(page.model.choose(2, lls0Level));
    EXPECT_FALSE(page.model.choose(2, "IN5 (частотный)"));
    EXPECT_FALSE(page.model.choose(5, in2Analog));
    // The refused choices left the selection as it was.
    EXPECT_EQ(page.model.selection(2), noSource);

    // Going back to the empty choice releases the name for the other columns.
    ASSERT_TRUE(page.model.choose(1, noSource));
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(page.model.offeredSources(n), both) << n;
}

TEST(CalibrationSelectors, ChoosingFillsOrEmptiesTheEntryRow) {
    Page page;
    page.fields = {{"LL_I2", "12,5"}, {"LL_LS0Y", "512"}};
    // Differs from the display's 12,5, so the check below tells which of the two choose() takes.
    page.model.takeReading("2", "A", "12,4");
    page.model.takeReading("7", "Z", "900");

    // Later than both readings, so the entry time below can only be the moment of the choice.
    page.at(13, 40, 9);
    ASSERT_TRUE(page.model.choose(2, in2Analog));
    EXPECT_TRUE(page.model.hasSource(2));
    EXPECT_EQ(page.model.entryTime(2), "13:40:09");
    EXPECT_EQ(page.model.entryValue(2), "12,5"); // what the display shows now

    // Level-sensor row 7 has no display field: the time, and no value until the next report.
    ASSERT_TRUE(page.model.choose(3, "LLS7 (частота)"));
    EXPECT_EQ(page.model.entryTime(3), "13:40:09");
    EXPECT_EQ(page.model.entryValue(3), "");
    page.at(13, 40, 11);
    // The first report after the choice fills the value and moves the time along with it.
    page.model.takeReading("7", "Z", "901");
    EXPECT_EQ(page.model.entryTime(3), "13:40:11");
    EXPECT_EQ(page.model.entryValue(3), "901");

    ASSERT_TRUE(page.model.choose(2, noSource));
    EXPECT_FALSE(page.model.hasSource(2));
    EXPECT_EQ(page.model.entryTime(2), "");
    EXPECT_EQ(page.model.entryValue(2), "");
    EXPECT_FALSE(page.model.setLevel(2, "5")); // the entry row is disabled
}

// Seven characters reach just past the bracket: "LLS0 (у" is enough to tell level from frequency
// and gives the Y or Z ending. The IN fields carry no kind, only the index. Names beyond IN7 or
// LLS5 have no field and give an empty string.
TEST(CalibrationSelectors, ValueFieldsByTheFirstSevenCharacters) {
    const std::pair<QString, QString> cases[] = {
        {"IN0 (аналоговый)", "LL_I0"}, {"IN7 (частотный)", "LL_I7"},
        {"LLS0 (уровень)", "LL_LS0Y"}, {"LLS5 (частота)", "LL_LS5Z"},
        {"LLS6 (уровень)", ""},        {"LLS9 (частота)", ""},
        {"IN8 (аналоговый)", ""},      {"выбрать", ""},
        {"IN1 (ан", "LL_I1"},
    };
    for (const auto& [name, field] : cases)
        EXPECT_EQ(tarValueField(name), field) << name.toStdString();
}

TEST(CalibrationSelectors, ChoosingTheAppliedSourceKeepsTheTableAnotherDiscardsIt) {
    Page page;
    page.follow(1, "0", "Y", "512");
    // Makes IN2 known, so that column 1 can switch to it further down.
    page.model.takeReading("2", "A", "3");
    page.add(1, "0");
    page.model.setComment(1, "бак 60 л");

    EXPECT_TRUE(page.model.choose(1, lls0Level));
    EXPECT_EQ(page.model.visibleRowCount(1), 1);
    EXPECT_EQ(page.model.comment(1), "бак 60 л");

    // Created after the repeated choice, so the count covers only the switch to another source.
    QSignalSpy cleared(&page.model, &CalibrationModel::columnCleared);
    EXPECT_TRUE(page.model.choose(1, in2Analog));
    EXPECT_EQ(cleared.count(), 1);
    // rows() includes hidden rows, so this also proves that no deleted ones are left behind.
    EXPECT_TRUE(page.model.rows(1).isEmpty());
    EXPECT_EQ(page.model.comment(1), "");
    EXPECT_EQ(page.model.selection(1), in2Analog);
}

TEST(CalibrationEntryRow, FollowsTheSourceAndFreezesWhileALevelIsTyped) {
    Page page;
    page.follow(1, "0", "Y", "500");
    page.model.takeReading("1", "Y", "77"); // a source no column shows
    page.at(13, 41, 0);
    page.model.takeReading("0", "Y", "512");
    EXPECT_EQ(page.model.entryTime(1), "13:41:00");
    EXPECT_EQ(page.model.entryValue(1), "512");
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(page.model.entryValue(n), "") << n;

    ASSERT_TRUE(page.model.setLevel(1, "1"));
    EXPECT_TRUE(page.model.isEnteringLevel(1));
    // Created after setLevel() so that only the reading below could be counted; while a level is
    // typed, it must signal nothing.
    QSignalSpy entry(&page.model, &CalibrationModel::entryChanged);
    page.at(13, 41, 5);
    page.model.takeReading("0", "Y", "530");
    EXPECT_EQ(page.model.entryTime(1), "13:41:00");
    EXPECT_EQ(page.model.entryValue(1), "512");
    EXPECT_EQ(entry.count(), 0);

    // Emptying the level returns the column to live readings.
    ASSERT_TRUE(page.model.setLevel(1, ""));
    EXPECT_FALSE(page.model.isEnteringLevel(1));
    // The clock has stood at 13:41:05 since the ignored reading, so the entry time jumps straight
    // from 13:41:00 to that.
    page.model.takeReading("0", "Y", "531");
    EXPECT_EQ(page.model.entryTime(1), "13:41:05");
    EXPECT_EQ(page.model.entryValue(1), "531");

    // The row pairs the level with the reading shown when typing began.
    ASSERT_TRUE(page.model.setLevel(1, "1"));
    // Arrives while "1" is typed and is ignored. Going on to "10" does not fetch it either, so the
    // row gets 531, not 540.
    page.model.takeReading("0", "Y", "540");
    ASSERT_TRUE(page.model.setLevel(1, "10"));
    EXPECT_EQ(page.model.addRow(1), 1);
    EXPECT_EQ(page.model.visibleRows(1).front(), (CalibrationRow{1, "13:41:05", "531", "10", true}));
    // Adding the row empties the entry row, which keeps one reading from being paired with two
    // levels.
    EXPECT_EQ(page.model.entryTime(1), "");
    EXPECT_EQ(page.model.entryValue(1), "");
    EXPECT_EQ(page.model.entryLevel(1), "");
}

// Only the separator follows the locale. Each part keeps two digits, and the hour runs to 23 even
// where the locale writes AM and PM.
TEST(CalibrationEntryRow, TimeUsesTheLocaleSeparator) {
    const QTime t(9, 5, 7);
    EXPECT_EQ(tarTimeText(t, QLocale(QLocale::Russian, QLocale::Russia)), "09:05:07");
    EXPECT_EQ(tarTimeText(t, QLocale(QLocale::Finnish, QLocale::Finland)), "09.05.07");
    EXPECT_EQ(tarTimeText(QTime(23, 59, 59), QLocale(QLocale::English, QLocale::UnitedStates)), "23:59:59");
}

TEST(CalibrationEntryRow, LevelEditTakesDigitsOnly) {
    // Backspace counts as accepted although it is no digit, since the edit could not delete
    // without it.
    for (QChar c : QStringLiteral("0123456789\b"))
        EXPECT_TRUE(isLevelKeyAccepted(c)) << int(c.unicode());
    // The last two are an Arabic-Indic three and a full-width five. Unicode classes both as
    // digits, so a test such as QChar::isDigit() would let them through.
    for (QChar c : QStringLiteral("a-,. +٣５"))
        EXPECT_FALSE(isLevelKeyAccepted(c)) << int(c.unicode());

    // Pasted text is stripped, not refused: a sign, blank or comma simply drops out, so " 1 2,5"
    // becomes 125 and "-7" becomes 7.
    const std::pair<QString, QString> pasted[] = {
        {"125", "125"}, {"12a5", "125"}, {" 1 2,5\n", "125"}, {"-7", "7"}, {"٣５", ""}, {"", ""},
    };
    for (const auto& [text, kept] : pasted)
        EXPECT_EQ(filterLevelText(text), kept) << text.toStdString();

    Page page;
    page.follow(1, "0", "Y", "5");
    ASSERT_TRUE(page.model.setLevel(1, "12a5"));
    EXPECT_EQ(page.model.entryLevel(1), "125");
    // Nothing of "x" survives the filter, so the call succeeds but replaces 125 with an empty
    // level and ends the typing state.
    ASSERT_TRUE(page.model.setLevel(1, "x"));
    EXPECT_FALSE(page.model.isEnteringLevel(1));
    EXPECT_EQ(page.model.addRow(1), 0); // no level, no row
    EXPECT_TRUE(page.model.rows(1).isEmpty());
}

// Keys typed one by one, as the level edit takes them: digits stay, backspace takes the last.
TEST(CalibrationEntryRow, TypedKeysAsTheLevelEditTakesThem) {
    Page page;
    EXPECT_FALSE(page.model.typeLevel(1, "5")); // no source: the entry row is disabled
    page.follow(1, "0", "Y", "5");
    QSignalSpy changed(&page.model, &CalibrationModel::entryChanged);
    // Each step goes on from the text the one before it left: "10" loses a key to become "1", then
    // "".
    const std::pair<QString, QString> steps[] = {
        {"1x0", "10"}, {"\b", "1"}, {"\b\b", ""}, {"-2,5 ", "25"}, {"٣５\t\r\n", "25"}, {"\b7", "27"},
    };
    for (const auto& [typed, level] : steps) {
        ASSERT_TRUE(page.model.typeLevel(1, typed));
        EXPECT_EQ(page.model.entryLevel(1), level) << typed.toStdString();
    }
    // By step the changes are 2, 1, 1, 2, 0 and 2. Refused keys, and a backspace on an empty
    // level, do not count.
    EXPECT_EQ(changed.count(), 8); // once per key that changed the text
    EXPECT_EQ(page.add(1, page.model.entryLevel(1)), 1);
}

TEST(CalibrationRows, DeleteRenumbersAndANewRowComesLast) {
    Page page;
    page.follow(1, "0", "Y", "100");
    page.follow(2, "2", "A", "7");
    EXPECT_FALSE(page.model.canExport(1));
    for (const char* level : {"0", "10", "20"})
        page.add(1, level);
    page.add(2, "5");
    EXPECT_EQ(page.numbers(1), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(page.model.canExport(1));

    QSignalSpy deleted(&page.model, &CalibrationModel::rowDeleted);
    ASSERT_TRUE(page.model.deleteRow(1, page.model.rowIndexForNumber(1, 2)));
    EXPECT_EQ(deleted.takeFirst(), (QVariantList{1, 1}));
    EXPECT_EQ(page.numbers(1), (QList<int>{1, 2}));
    EXPECT_EQ(page.model.visibleRows(1)[1].level, "20"); // the former 3 is now 2
    // As the table shows them.
    EXPECT_EQ(page.model.shownRows(1),
              (QList<QStringList>{{"1", "13:40:02", "r0", "0"}, {"2", "13:40:02", "r20", "20"}}));
    EXPECT_FALSE(page.model.deleteRow(1, 1)); // already deleted

    EXPECT_EQ(page.add(1, "30"), 3);
    EXPECT_EQ(page.numbers(1), (QList<int>{1, 2, 3}));
    ASSERT_EQ(page.model.rows(1).size(), 4); // the deleted row stays, hidden, before the new one
    EXPECT_FALSE(page.model.rows(1)[1].visible);
    EXPECT_EQ(page.model.rows(1)[3].level, "30");

    // Column 2 is untouched by column 1's deletions; deleting its only row ends its export.
    EXPECT_EQ(page.numbers(2), (QList<int>{1}));
    ASSERT_TRUE(page.model.deleteRow(2, 0));
    EXPECT_FALSE(page.model.canExport(2));
    EXPECT_EQ(page.add(2, "6"), 1);
    EXPECT_TRUE(page.model.canExport(2));
    EXPECT_EQ(page.numbers(1), (QList<int>{1, 2, 3}));
}

// A row without a reading is no calibration point: a level typed before the next reading
// waits for it, and the row pairs the level with that reading.
TEST(CalibrationRows, ALevelTypedBeforeTheNextReadingWaitsForIt) {
    Page page;
    page.follow(1, "0", "Y", "100");
    page.add(1, "0");
    ASSERT_TRUE(page.model.setLevel(1, "10"));
    EXPECT_FALSE(page.model.canAddRow(1));
    EXPECT_TRUE(page.model.addRowBlocker(1).startsWith("Ждёт нового показания датчика"));
    EXPECT_EQ(page.model.addRow(1), 0);
    EXPECT_EQ(page.model.visibleRowCount(1), 1);

    page.at(13, 41, 0);
    page.model.takeReading("0", "Y", "180");
    EXPECT_TRUE(page.model.canAddRow(1));
    EXPECT_EQ(page.model.addRowBlocker(1), "");
    page.model.takeReading("0", "Y", "190"); // frozen now at the reading the level waited for
    EXPECT_EQ(page.model.addRow(1), 2);
    EXPECT_EQ(page.model.visibleRows(1)[1], (CalibrationRow{2, "13:41:00", "180", "10", true}));

    // A source whose value the display cannot supply waits for its first reading too.
    page.follow(2, "7", "Z", "5");
    ASSERT_TRUE(page.model.choose(2, noSource));
    ASSERT_TRUE(page.model.choose(2, QStringLiteral("LLS7 (частота)")));
    ASSERT_TRUE(page.model.setLevel(2, "3"));
    EXPECT_EQ(page.model.addRow(2), 0);
    EXPECT_TRUE(page.model.addRowBlocker(2).startsWith("Ждёт показания датчика"));
}

TEST(CalibrationReset, DiscardsAllTablesSourcesAndTyping) {
    Page page;
    // One kind per column gives four different names for index 1; a name already shown by another
    // column could not be chosen.
    const char* kinds[] = {"A", "F", "Y", "Z"};
    for (int n = 1; n <= 4; ++n) {
        page.follow(n, "1", kinds[n - 1], "9");
        page.add(n, "5");
        page.model.setComment(n, "к");
    }
    ASSERT_TRUE(page.model.setLevel(3, "7")); // a level being typed goes too

    // Created after the setup, so the four signals are those of the reset, one per column.
    QSignalSpy cleared(&page.model, &CalibrationModel::columnCleared);
    page.model.resetAll();
    EXPECT_EQ(cleared.count(), 4);
    EXPECT_TRUE(page.model.tarSources().isEmpty());
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(page.model.selection(n), noSource);
        EXPECT_FALSE(page.model.hasSource(n));
        EXPECT_EQ(page.model.offeredSources(n), QStringList{noSource});
        EXPECT_TRUE(page.model.rows(n).isEmpty());
        EXPECT_FALSE(page.model.canExport(n));
        // The joined text is empty only if time, value and level all are.
        EXPECT_EQ(page.model.entryTime(n) + page.model.entryValue(n) + page.model.entryLevel(n), "");
        EXPECT_EQ(page.model.comment(n), "");
    }
    // A source is selectable again only after its next reading.
    EXPECT_FALSE(page.model.choose(1, "IN1 (аналоговый)"));
    page.model.takeReading("1", "A", "9");
    EXPECT_TRUE(page.model.choose(1, "IN1 (аналоговый)"));
}

TEST(CalibrationReset, ClearAndExportReturnOnlyTheirColumn) {
    Page page;
    page.follow(1, "0", "Y", "1");
    page.follow(2, "2", "A", "2");
    page.add(1, "0");
    page.add(2, "0");

    page.model.clearTarDat(0); // outside 1 to 4: nothing
    page.model.clearTarDat(5);
    page.model.clearTarDat(2);
    EXPECT_TRUE(page.model.rows(2).isEmpty());
    EXPECT_EQ(page.model.selection(2), in2Analog); // clearing keeps the source

    QSignalSpy exported(&page.model, &CalibrationModel::exportCompleted);
    // With the serial of the current table, the export is reported and the column loses both its
    // rows and its source.
    page.model.completeExport(1, page.model.tableSerial(1));
    EXPECT_EQ(exported.count(), 1);
    EXPECT_EQ(page.model.selection(1), noSource);
    EXPECT_TRUE(page.model.rows(1).isEmpty());
    // LLS0 is on offer again after the export, while IN2 is still held by column 2.
    EXPECT_EQ(page.model.offeredSources(3), (QStringList{noSource, lls0Level}));

    // A table written after it was discarded (a reset while the dialog was open) leaves
    // the column's next table alone.
    page.add(2, "5");
    // The serial names one particular table. Clearing changes it, so an export that finishes late
    // can be told from one of the table now shown.
    const quint64 written = page.model.tableSerial(2);
    page.model.clearTarDat(2);
    EXPECT_NE(page.model.tableSerial(2), written);
    page.add(2, "7");
    page.model.completeExport(2, written);
    // The late export is still reported, with the old serial as the signal's second argument, but
    // the row with level 7 and the source stay.
    EXPECT_EQ(exported.count(), 2);
    EXPECT_EQ(exported.at(1).at(1).toULongLong(), written);
    EXPECT_EQ(page.model.selection(2), in2Analog);
    EXPECT_EQ(page.model.visibleRowCount(2), 1);
}

TEST(CalibrationOrigin, ATableKeepsTheTrackerItWasCapturedFrom) {
    Page page;
    page.model.setDeviceId("-"); // the display after a reset
    page.follow(1, "0", "Y", "1");
    page.at(13, 41, 0);
    page.add(1, "0");
    EXPECT_EQ(page.model.tableDeviceId(1), ""); // nothing reported yet
    // The capture time is that of the first row, 13:41:00, not of the choice at 13:40:02.
    EXPECT_EQ(page.model.tableCapturedAt(1), page.now);

    // Reported after the first row: the table is this tracker's, and its draft is told.
    QSignalSpy origin(&page.model, &CalibrationModel::tableOriginChanged);
    // Fills the tracker in only because the table has rows and none was known when they began.
    // From then on it is fixed.
    page.model.setDeviceId("12 34");
    EXPECT_EQ(page.model.tableDeviceId(1), "12 34");
    EXPECT_EQ(origin.count(), 1);
    // Later reports change neither the table's tracker nor its capture time.
    page.model.setDeviceId("777");
    page.at(13, 42, 0);
    page.add(1, "10");
    EXPECT_EQ(page.model.tableDeviceId(1), "12 34");
    EXPECT_EQ(page.model.tableCapturedAt(1).time(), QTime(13, 41, 0));

    // A table begun while a tracker is known takes it with its first row.
    page.follow(2, "2", "A", "5");
    EXPECT_EQ(page.model.tableDeviceId(2), "");
    page.add(2, "0");
    EXPECT_EQ(page.model.tableDeviceId(2), "777");

    // A restored table keeps what it was kept with, also "unknown": the tracker connected
    // now is not the one its rows came from.
    const QList<CalibrationRow> rows{{1, "12:00:00", "10", "0", true}};
    const QDateTime kept(QDate(2025, 12, 1), QTime(9, 30));
    // No tracker and an invalid time stand for an unknown origin, which the row added below must
    // not fill in.
    ASSERT_TRUE(page.model.restoreTable(3, "LLS3 (частота)", rows, "", "", QDateTime()));
    ASSERT_TRUE(page.model.restoreTable(4, "LLS4 (частота)", rows, "", "4242", kept));
    page.model.setDeviceId("888");
    page.model.takeReading("3", "Z", "20");
    page.add(3, "10");
    EXPECT_EQ(page.model.tableDeviceId(3), "");
    EXPECT_FALSE(page.model.tableCapturedAt(3).isValid());
    EXPECT_EQ(page.model.tableDeviceId(4), "4242");
    EXPECT_EQ(page.model.tableCapturedAt(4), kept);

    // A discarded table takes its origin with it.
    page.model.clearTarDat(4);
    EXPECT_EQ(page.model.tableDeviceId(4), "");
    // Clearing kept the source but emptied the table, so the next row begins a new one that takes
    // the current tracker, 888, and not 4242.
    page.model.takeReading("4", "Z", "20");
    page.add(4, "1");
    EXPECT_EQ(page.model.tableDeviceId(4), "888");
}

TEST(CalibrationReset, RestoringATableNeedsAFreeSource) {
    Page page;
    page.follow(1, "0", "Y", "1");
    // The stored numbers 7, 0 and 9 are not taken over: the visible rows are counted afresh as 1
    // and 2, and the hidden one gets no place.
    const QList<CalibrationRow> rows{{7, "13:00:00", "10", "0", true},
                                     {0, "13:01:00", "11", "5", false},
                                     {9, "13:02:00", "20", "10", true}};
    EXPECT_FALSE(page.model.restoreTable(2, lls0Level, rows, "")); // shown by column 1
    EXPECT_FALSE(page.model.restoreTable(2, "выбрать", rows, ""));
    EXPECT_FALSE(page.model.restoreTable(2, "IN2 (что-то)", rows, ""));

    // LLS3 has sent no reading here. Restoring makes the name known by itself, unlike choose(),
    // which needs a reading first.
    ASSERT_TRUE(page.model.restoreTable(2, "LLS3 (частота)", rows, "бак"));
    EXPECT_EQ(page.model.selection(2), "LLS3 (частота)");
    EXPECT_TRUE(page.model.tarSources().contains("LLS3 (частота)"));
    EXPECT_EQ(page.numbers(2), (QList<int>{1, 2}));
    EXPECT_EQ(page.model.visibleRows(2)[1].level, "10");
    EXPECT_EQ(page.model.comment(2), "бак");
}
