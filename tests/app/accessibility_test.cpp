// The window as a screen reader meets it, through the accessibility interfaces the
// at-spi bridge reads: every control named, values named by their row's caption and
// described by caption and value, the receive log's lines readable as text.

#include "app/MainWindow.h"
#include "calibration/page/CalibrationColumn.h"
#include "calibration/page/CalibrationPage.h"
#include "log/LogView.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

QList<FoundPort> noSystemPorts() {
    return {};
}

class Accessibility : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureApp(); }
    // Two port buttons: a port button is a digit alone on screen.
    MainWindow form{{QStringLiteral("/nonexistent/a"), QStringLiteral("/nonexistent/b")},
                    noSystemPorts,
                    WindowOptions{false, false}};
    LoggerPage& page = form.page();

    void feed(const QByteArray& block) {
        form.receiveData(block.constData(), int(block.size()));
        page.render();
    }
    static QAccessibleInterface* access(QObject* o) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
        EXPECT_NE(iface, nullptr);
        return iface;
    }
    static QString name(QObject* o) { return access(o)->text(QAccessible::Name); }
    static QString description(QObject* o) { return access(o)->text(QAccessible::Description); }
};

TEST_F(Accessibility, EveryControlOfBothPagesHasAName) {
    form.resize(1024, 600);
    form.show();
    // Calibration rows first: their cells are painted and each has a delete button.
    feed(">LLS=0;1;512;700;20\r\n");
    CalibrationColumn* column = form.calibrationPage()->column(1);
    ASSERT_TRUE(column->pick(QStringLiteral("LLS0 (уровень)")));
    for (const char* level : {"0", "5"}) {
        if (*level == '5') feed(">LLS=0;1;600;700;20\r\n");
        column->levelEdit()->clear();
        QTest::keyClicks(column->levelEdit(), QString::fromLatin1(level));
        column->addButton()->click();
    }
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        TarRow* row = column->visibleRow(number);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(name(row->numCell()), QString::number(number));
        EXPECT_EQ(name(row->levelCell()), row->levelCell()->text());
        EXPECT_FALSE(row->levelCell()->text().isEmpty());
        EXPECT_EQ(name(row->deleteButton()), QStringLiteral("Удалить строку %1").arg(number));
    }
    int checked = 0;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QProgressBar*>(w) ||
                             qobject_cast<QSlider*>(w) || qobject_cast<ValueLabel*>(w) ||
                             qobject_cast<ValueEdit*>(w) || qobject_cast<LogView*>(w);
        // A combo box's own line edit and the hidden tab bar's scroll buttons are the toolkit's.
        if (!control || qobject_cast<QComboBox*>(w->parentWidget()) || w->parentWidget()->inherits("QTabBar"))
            continue;
        ++checked;
        SCOPED_TRACE(
            QStringLiteral("%1 %2").arg(w->metaObject()->className(), w->objectName()).toStdString());
        EXPECT_FALSE(name(w).trimmed().isEmpty());
    }
    EXPECT_GT(checked, 100); // the walk reached the page's controls
}

TEST_F(Accessibility, IconButtonsAreNamedByWhatTheyDo) {
    struct Case {
        const char* button;
        const char* name;
    };
    const Case cases[] = {
        {"SpeedButton9", "Стоп"},
        {"SpeedButton3", "Обновить параметры"},
        {"SpeedButton4", "Включить лог с модуля"},
        {"SpeedButton7", "Включить лог GSM"}, // no hint: the command's caption
        {"SpeedButton8", "Обновить GSM"},
        {"cmdSGsm", "Скрыть раздел «GSM»"},
        {"PortButton1", "Порт COM1"},
        {"SpeedButton5", "Домашняя страница"},
    };
    for (const Case& c : cases) {
        auto* button = form.findChild<QAbstractButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_EQ(name(button), QString::fromUtf8(c.name)) << c.button;
    }
    // A folded section's button says it shows the section again.
    page.setFolded("PanelB2", true);
    EXPECT_EQ(name(page.find("cmdSGsm")), QStringLiteral("Показать раздел «GSM»"));
    // The port button tells its device path too.
    EXPECT_TRUE(description(form.findChild<QAbstractButton*>("PortButton2")).contains("/nonexistent/b"));
}

TEST_F(Accessibility, ValuesAreNamedByTheirCaptionAndDescribedWithTheirValue) {
    feed(">DI=201;3;14\r\n>DN=12345\r\n>ID0=1\r\n");
    struct Case {
        const char* field;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {"LL_DI0", "Модель", "Модель: Korvel 3"},
        {"LL_DN", "ID блока", "ID блока: 12345"},           // a read-only edit
        {"LL_I0", "Дискретный 0", "Дискретный 0: замкнут"}, // the caption the decoder rewrote
        {"LL_SMSOUT", "SMS исходящие", "SMS исходящие: -"}, // a caption without colon
        {"LL_LS0Y", "уровень", "уровень: -"},               // a free LLS slot: its column alone
        {"LL_LS6Y", "6, уровень", "6, уровень: -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QWidget* field = page.find(c.field);
        EXPECT_EQ(name(field), QString::fromUtf8(c.name));
        EXPECT_EQ(description(field), QString::fromUtf8(c.description));
    }
    // The caption labels its value: a reader can go from one to the other.
    QAccessibleInterface* value = access(page.find("LL_DI0"));
    const auto labels = value->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name), QStringLiteral("Модель:"));
}

TEST_F(Accessibility, EditorsAreNamedByTheirCaption) {
    struct Case {
        const char* editor;
        const char* name;
    };
    const Case cases[] = {
        {"LL_SP", "PIN1"},
        {"LL_SP2", "PIN2"},
        {"LL_SS01", "APN1"},
        {"LL_SS22", "Пароль2"},
        {"SendBox", "Команда трекеру"},
        {"pd14", "Уровень, датчик 1"},
        {"txtCom4", "Комментарий, датчик 4"},
    };
    for (const Case& c : cases) {
        auto* editor = form.findChild<QLineEdit*>(QString::fromLatin1(c.editor));
        ASSERT_NE(editor, nullptr) << c.editor;
        EXPECT_EQ(name(editor), QString::fromUtf8(c.name)) << c.editor;
    }
}

TEST_F(Accessibility, TheLogGivesItsVisibleLinesAsText) {
    form.resize(1024, 600);
    form.show();
    LogView* log = page.logView();
    for (const char* line : {">GS=1;2\r\n", ">MO=MTS;25001\r\n", ">DI=201;3;14\r\n"})
        feed(line); // one packet each, as the port hands them on
    ASSERT_TRUE(test::waitFor([&] { return log->visibleLineTexts().size() == 3; }))
        << log->visibleLineTexts().join(u'|').toStdString() << " " << log->lineCount();
    QAccessibleInterface* view = access(log);
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Лог приёма"));
    EXPECT_TRUE(view->state().readOnly);
    EXPECT_TRUE(view->state().multiLine);
    QAccessibleTextInterface* text = view->textInterface();
    ASSERT_NE(text, nullptr);
    const QString all = text->text(0, text->characterCount());
    const QStringList lines = all.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    const char* packets[] = {">GS=1;2", ">MO=MTS;25001", ">DI=201;3;14"};
    for (int i = 0; i < 3; ++i) {
        // The stamp, two blanks, the packet.
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("  ") + QString::fromLatin1(packets[i])))
            << lines[i].toStdString();
        EXPECT_EQ(lines[i].size(), 12 + 2 + qsizetype(strlen(packets[i])));
    }
    // A reader moves line by line.
    int start = -1, end = -1;
    const int inSecond = int(lines[0].size()) + 3;
    EXPECT_EQ(text->textAtOffset(inSecond, QAccessible::LineBoundary, &start, &end), lines[1] + u'\n');
    EXPECT_EQ(start, lines[0].size() + 1);
    EXPECT_EQ(text->textAfterOffset(inSecond, QAccessible::LineBoundary, &start, &end), lines[2]);
    EXPECT_EQ(text->textBeforeOffset(inSecond, QAccessible::LineBoundary, &start, &end), lines[0] + u'\n');
    EXPECT_TRUE(text->textBeforeOffset(1, QAccessible::LineBoundary, &start, &end).isEmpty());
    EXPECT_EQ(start, -1);
    // A character's place on screen is the one painted: the point inside it finds it again.
    const QRect r = text->characterRect(inSecond);
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(text->offsetAtPoint(QPoint(r.left() + 1, r.center().y())), inSecond);
    // The lines selected in the view are the text's selection.
    log->selectAll();
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, text->characterCount());
}

} // namespace
