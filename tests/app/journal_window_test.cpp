// The window keeps every received line in its session journal: a tracker restart
// (">SERV=0") empties the view as before, and the lines before it stay on disk.

#include "app/MainForm.h"
#include "log/Journal.h"
#include "log/LogView.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

TEST(JournalWindow, ARestartOfTheTrackerEmptiesTheViewButNotTheJournal) {
    test::ensureApp();
    MainWindow form({}, [] { return QList<FoundPort>(); });
    ASSERT_NE(form.journal(), nullptr);
    for (const QByteArray& line : {QByteArray(">DN=12345\r\n"), QByteArray(">GS=9;1;2;12;271\r\n"),
                                   QByteArray(">SERV=0\r\n"), QByteArray(">DN=12345\r\n")})
        form.receiveData(line.constData(), int(line.size()));
    EXPECT_EQ(form.page().memo->lineCount(), 1); // the reset emptied the view

    form.journal()->flush();
    QByteArray all;
    for (const JournalSegment& s : form.journal()->segments()) {
        QFile f(s.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        all += f.readAll();
    }
    // The line that caused the reset is logged before the reset empties the view.
    for (const char* line : {">DN=12345\r\n", ">GS=9;1;2;12;271\r\n", ">SERV=0\r\n"})
        EXPECT_TRUE(all.contains(line)) << line << "\n" << all.toStdString();
    EXPECT_EQ(all.count(">DN=12345"), 2);
    EXPECT_GE(form.journal()->segments().size(), 2);
}

} // namespace
