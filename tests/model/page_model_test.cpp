// The page's model without widgets: the decoder's sensor slots read back from it, stale
// values that keep their own colour, the display reset, the batched change record, open
// rows, refused sensors, the settings editors' problems and the stamp of each block.

#include "core/ReceivedLineSink.h"
#include "model/ReceivePipeline.h"

#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

const catalogue::SensorMember& memberWithCaption(std::string_view caption) {
    for (const catalogue::SensorGroup& g : catalogue::sensorGroups())
        for (const catalogue::SensorMember& m : g.members)
            if (m.captionName && caption == m.captionName) return m;
    std::abort();
}

class PageModelTest : public ::testing::Test {
  protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void feed(const QByteArray& line) { pipeline.receive(line + "\r\n"); }
    // The names of what changed, in the order the record lists them.
    QStringList changedNames(const PageModel::Changes& changes) const {
        QStringList names;
        for (const PageModel::Change& c : changes.items)
            names << QString::fromLatin1(model.slotName(c.slot));
        return names;
    }
    quint8 partsOf(const PageModel::Changes& changes, const char* name) const {
        for (const PageModel::Change& c : changes.items)
            if (model.slotName(c.slot) == std::string_view(name)) return c.parts;
        return 0;
    }

    ReceivePipeline pipeline;
    PageModel& model = pipeline.model();
};

// The decoder finds a sensor's slot by the captions it wrote: read back from the model.
TEST_F(PageModelTest, SensorSlotsAreTheCaptionsTheDecoderReadsBack) {
    feed(">LLS=0;12;512;700;20");
    feed(">LLS=0;31;100;600;21");
    feed(">LLS=0;12;513;700;20"); // the same sensor again: its own slot
    EXPECT_EQ(model.caption("LLS0"), "12:");
    EXPECT_EQ(model.caption("LLS1"), "31:");
    EXPECT_EQ(model.caption("LLS2"), ":");
    EXPECT_EQ(model.value("LL_LS0Y").text, "513");
    EXPECT_EQ(model.value("LL_LS1Y").text, "100");
    // A caption written by someone else is the slot's owner for the decoder too.
    model.setCaption("LLS2", "77:");
    feed(">LLS=0;77;900;800;22");
    EXPECT_EQ(model.value("LL_LS2Y").text, "900");
    EXPECT_EQ(model.caption("LLS3"), ":");
}

TEST_F(PageModelTest, StaleValuesShowGreyAndKeepTheirOwnColourUntilWrittenAgain) {
    model.setValue("LL_GS3", "7.0", kOlive);
    model.setValue("LL_GK0", "55.1", kBlack);
    model.setValue("LL_DN", "4711", kBlack);
    model.setValue("L_PSTAT", "Ok", kBlack);
    model.setValue("LL_SP", "1234", kBlack);
    model.setValue("LL_PIN", "15 B", kGray);
    model.takeChanges();
    model.markValuesStale("Получено до потери связи в 10:00:00");
    for (const char* field : {"LL_GS3", "LL_GK0", "LL_DN"}) {
        const PageModel::Value v = model.value(field);
        EXPECT_TRUE(v.stale) << field;
        EXPECT_EQ(PageModel::shownColor(v, false), kGray) << field;
        EXPECT_EQ(v.note, "Получено до потери связи в 10:00:00") << field;
    }
    EXPECT_EQ(model.value("LL_GS3").color, kOlive) << "the decoder's colour is kept";
    EXPECT_FALSE(model.isBarStale("SB_ML")) << "a bar not set since the reset shows nothing received";
    // The connection fields, the byte count, the editors and what shows the empty look are left alone.
    for (const char* field : {"L_PSTAT", "LL_PIN", "LL_SP", "LL_GK1"})
        EXPECT_FALSE(model.value(field).stale) << field;
    EXPECT_TRUE(model.value("LL_GK1").note.isEmpty());

    const PageModel::Changes marked = model.takeChanges();
    EXPECT_EQ(changedNames(marked), (QStringList{"LL_DN", "LL_GK0", "LL_GS3"}));
    EXPECT_EQ(partsOf(marked, "LL_GS3"), PageModel::LookChanged);

    // The same value again: no longer stale, its own colour back, the note gone.
    model.setValue("LL_GS3", "7.0", kOlive);
    EXPECT_FALSE(model.value("LL_GS3").stale);
    EXPECT_EQ(PageModel::shownColor(model.value("LL_GS3"), false), kOlive);
    EXPECT_TRUE(model.value("LL_GS3").note.isEmpty());
    EXPECT_EQ(partsOf(model.takeChanges(), "LL_GS3"), PageModel::LookChanged);
    // A second loss renews the note of what is still stale and marks what came since.
    model.markValuesStale("Получено до закрытия порта в 10:05:00");
    for (const char* field : {"LL_GK0", "LL_GS3"}) {
        EXPECT_TRUE(model.value(field).stale) << field;
        EXPECT_EQ(model.value(field).note, "Получено до закрытия порта в 10:05:00") << field;
    }
}

// A bar set before the loss is stale like the values; its next position makes it live again,
// the same position included, and tells the view so.
TEST_F(PageModelTest, StaleBarsAreLiveAgainWithTheirNextPosition) {
    feed(">ML=20");
    feed(">PB=12695;3951");
    model.takeChanges();
    model.markValuesStale("Получено до потери связи в 10:00:00");
    const PageModel::Changes marked = model.takeChanges();
    for (const char* bar : {"SB_ML", "SB_PB"}) {
        EXPECT_TRUE(model.isBarStale(bar)) << bar;
        EXPECT_EQ(partsOf(marked, bar), PageModel::LookChanged) << bar;
        EXPECT_EQ(model.barNoteAt(model.slotOf(bar)), "Получено до потери связи в 10:00:00") << bar;
    }
    feed(">ML=20");
    EXPECT_FALSE(model.isBarStale("SB_ML"));
    EXPECT_TRUE(model.barNoteAt(model.slotOf("SB_ML")).isEmpty());
    EXPECT_EQ(partsOf(model.takeChanges(), "SB_ML"), PageModel::LookChanged);
    EXPECT_TRUE(model.isBarStale("SB_PB"));
    EXPECT_EQ(model.barPosition("SB_ML"), 20);
}

TEST_F(PageModelTest, TheResetEmptiesThePageButNotTheEditorsTheConnectionFieldsOrTheTrends) {
    QSignalSpy resets(&model, &PageModel::displayReset);
    QSignalSpy unitIds(&model, &PageModel::unitIdChanged);
    feed(">PB=12695;3951");
    feed(">DN=4711");
    feed(">LLS=0;12;512;700;20");
    feed(">IF2=1530");
    model.setCaption("LLS7", "33:");
    model.setValue("L_PSTAT", "Ok", kBlack);
    model.setValue("LL_SS01", "internet", kBlack);
    model.setFieldProblem("LL_SS11", "Слишком короткая строка");
    model.reportUnslotted(SensorKind::OneWire, {{"A7"}, 1});
    model.markValuesStale("note");
    ASSERT_TRUE(model.isBarStale("SB_PB"));
    model.takeChanges();
    EXPECT_EQ(unitIds.count(), 1);

    feed(">SERV=0");
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(unitIds.count(), 2);
    EXPECT_EQ(unitIds.last().first().toString(), "-");
    for (const char* field : {"LL_PB0", "LL_DN", "LL_LS0Y", "LL_I2"}) {
        const PageModel::Value v = model.value(field);
        EXPECT_EQ(v.text, "-") << field;
        EXPECT_EQ(v.color, kGray) << field;
        EXPECT_FALSE(v.written || v.stale) << field;
        EXPECT_TRUE(v.note.isEmpty()) << field;
    }
    EXPECT_EQ(model.value("L_PSTAT").text, "Ok");
    EXPECT_EQ(model.value("L_PNUM").text, "---") << "as the page was built";
    EXPECT_EQ(model.editorText("LL_SS01"), "internet");
    EXPECT_EQ(model.fieldProblem("LL_SS11"), "Слишком короткая строка");
    EXPECT_EQ(model.caption("LLS0"), ":");
    EXPECT_EQ(model.caption("LLS7"), "33:") << "slots 6 to 9 keep their captions";
    EXPECT_EQ(model.caption("LL2"), "2:");
    EXPECT_EQ(model.barPosition("SB_PB"), 0);
    EXPECT_FALSE(model.isBarStale("SB_PB"));
    EXPECT_TRUE(model.unslotted(SensorKind::OneWire).isEmpty());
    EXPECT_NE(pipeline.trends().history("LL_PB0"), nullptr);
    EXPECT_TRUE(model.takeChanges().reset);
}

// However many values arrive, a view is told once until it takes them; each field is
// listed once, with what changed in it.
TEST_F(PageModelTest, ChangesComeInBatchesEachFieldOnce) {
    model.takeChanges();
    QSignalSpy changed(&model, &PageModel::changed);
    model.setValue("LL_GK0", "55.1", kBlack);
    model.setValue("LL_GK1", "37.2", kBlack);
    model.setValue("LL_GK0", "55.2", kBlack);
    model.setBarPosition("SB_ML", 20);
    model.setCaption("LL0", "A0:");
    model.setValue("LL_GK1", "37.2", kRed);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.hasChanges());
    PageModel::Changes changes = model.takeChanges();
    EXPECT_FALSE(changes.reset);
    EXPECT_EQ(changedNames(changes), (QStringList{"LL_GK0", "LL_GK1", "SB_ML", "LL0"}));
    EXPECT_EQ(partsOf(changes, "LL_GK1"), PageModel::TextChanged | PageModel::LookChanged);
    EXPECT_FALSE(model.hasChanges());

    // What repeats the page as it is changes nothing.
    model.setValue("LL_GK0", "55.2", kBlack);
    model.setBarPosition("SB_ML", 20);
    model.setCaption("LL0", "A0:");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.takeChanges().isEmpty());

    // The next batch is announced again; a colour alone is a change of look.
    model.setValue("LL_GK0", "55.2", kOlive);
    EXPECT_EQ(changed.count(), 2);
    changes = model.takeChanges();
    EXPECT_EQ(changedNames(changes), QStringList{"LL_GK0"});
    EXPECT_EQ(partsOf(changes, "LL_GK0"), PageModel::LookChanged);
}

TEST_F(PageModelTest, ASensorRowIsOpenOnceAnyOfItsFieldsWasWrittenSinceTheReset) {
    const catalogue::SensorMember& lls1 = memberWithCaption("LLS1");
    const catalogue::SensorMember& oneWire0 = memberWithCaption("LLOWT0");
    EXPECT_FALSE(model.isRowOpen(lls1));
    EXPECT_FALSE(model.isSlotRowOpen(model.slotOf("LLS1")));
    EXPECT_TRUE(model.isSlotRowOpen(model.slotOf("LL_DI0"))) << "not a sensor row";
    model.setValue(lls1.lls->temperature, "+20", kBlack);
    EXPECT_TRUE(model.isRowOpen(lls1));
    EXPECT_TRUE(model.isSlotRowOpen(model.slotOf(lls1.field)));
    EXPECT_TRUE(model.isSlotRowOpen(model.slotOf("LLS1"))) << "its caption";
    EXPECT_FALSE(model.isRowOpen(oneWire0));
    model.resetDisplay();
    EXPECT_FALSE(model.isRowOpen(lls1));
}

TEST_F(PageModelTest, RefusedSensorsAreListedPerKindUntilTheReset) {
    for (const char* address : {"11", "12", "13", "14", "15", "16", "31", "32"})
        feed(QByteArray(">LLS=0;") + address + ";100;500;20");
    EXPECT_EQ(model.unslotted(SensorKind::FuelLevel), "31, 32");
    EXPECT_TRUE(model.unslotted(SensorKind::OneWire).isEmpty());
    const int list = model.slotOf("UnslottedLls");
    EXPECT_EQ(model.slotKind(list), PageModel::SlotKind::Unslotted);
    EXPECT_EQ(model.unslottedAt(list), "31, 32");
    EXPECT_TRUE(changedNames(model.takeChanges()).contains("UnslottedLls"));
    model.resetDisplay();
    EXPECT_TRUE(model.unslotted(SensorKind::FuelLevel).isEmpty());
}

TEST_F(PageModelTest, SettingsEditorsKeepTheirTextAndTheProblemTheirRulesFound) {
    model.takeChanges();
    EXPECT_EQ(model.editorText("LL_SP"), "");
    feed(">PIN1=1 3 ");
    EXPECT_EQ(model.editorText("LL_SP"), "1 3 ");
    EXPECT_EQ(partsOf(model.takeChanges(), "LL_SP"), PageModel::TextChanged);
    // Every value received is told, also one equal to the last: the rules look at each.
    feed(">PIN1=1 3 ");
    EXPECT_EQ(partsOf(model.takeChanges(), "LL_SP"), PageModel::TextChanged);

    model.setFieldProblem("LL_SP", "Неполный PIN-код: позиция 2 пуста");
    PageModel::Value v = model.value("LL_SP");
    EXPECT_EQ(PageModel::shownColor(v, true), kRed);
    EXPECT_EQ(partsOf(model.takeChanges(), "LL_SP"), PageModel::LookChanged);
    model.setFieldProblem("LL_SP", QString());
    EXPECT_EQ(PageModel::shownColor(model.value("LL_SP"), true), kBlack);
    EXPECT_EQ(partsOf(model.takeChanges(), "LL_SP"), PageModel::LookChanged);

    // What the user types is the editor's text; the editor shows it already.
    model.setEditorText("LL_SS11", "mts");
    EXPECT_EQ(model.editorText("LL_SS11"), "mts");
    EXPECT_TRUE(model.takeChanges().isEmpty());
}

class RecordingSink : public ReceivedLineSink {
  public:
    void appendReceived(QByteArrayView text, qint64 stampMs) override {
        lines.append({text.toByteArray(), stampMs});
    }
    QList<QPair<QByteArray, qint64>> lines;
};

// Each block carries the time its source gives it: its numbers in the trends and its line
// in the receive log.
TEST_F(PageModelTest, ABlocksValuesAndLogLineCarryItsStamp) {
    RecordingSink sink;
    model.setReceivedLineSink(&sink);
    pipeline.receive(QByteArray(">PB=12695;3951\r\n"), 1'000'000);
    pipeline.receive(QByteArray(">PB=6900;3100\r\n"), 1'001'500);
    const ValueHistory* supply = pipeline.trends().history("LL_PB0");
    ASSERT_NE(supply, nullptr);
    EXPECT_EQ(supply->recentSamples(), (std::vector<TrendSample>{{1'000'000, 12.7}, {1'001'500, 6.9}}));
    ASSERT_EQ(sink.lines.size(), 2);
    EXPECT_EQ(sink.lines[1].second, 1'001'500);
    EXPECT_TRUE(sink.lines[1].first.startsWith(">PB=6900"));

    QSignalSpy errors(&model, &PageModel::errorReported);
    feed(">GAS=10;abc");
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().first().toString(), "'abc' is not a valid integer value");

    pipeline.startAfresh();
    EXPECT_EQ(model.value("LL_PIN").text, "0");
    EXPECT_EQ(pipeline.decoder().receivedByteCount(), 0);
}

} // namespace
