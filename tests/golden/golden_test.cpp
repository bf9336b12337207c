// Golden captures: every tracker capture in this folder is run through korvel-dump and
// the page it prints is compared with the expected text kept beside the capture.
// After a reviewed change of behaviour, scripts/update-golden.sh rewrites the expected files.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Golden {
    QString capture;  // NAME.log
    QString locale;   // from NAME.<locale>.expected
    QString expected; // path of the expected output
};

QList<Golden> Goldens() {
    QList<Golden> out;
    const QDir dir(QStringLiteral(GOLDEN_DIR));
    for (const QString& name : dir.entryList({QStringLiteral("*.expected")}, QDir::Files, QDir::Name)) {
        const QStringList parts = name.split(QLatin1Char('.'));
        if (parts.size() != 3) continue;
        out.append({dir.filePath(parts[0] + QStringLiteral(".log")), parts[1], dir.filePath(name)});
    }
    return out;
}

// The dump keyed by its first column (field, caption or bar name), in order.
QList<QPair<QString, QString>> Keyed(const QByteArray& text) {
    QList<QPair<QString, QString>> out;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out.append({line.section(QLatin1Char('\t'), 0, 0), line});
    return out;
}

// A diff a person can read: per name, what was expected and what was printed.
QString Difference(const QByteArray& expected, const QByteArray& actual) {
    const auto want = Keyed(expected);
    const auto got = Keyed(actual);
    QMap<QString, QString> gotByName;
    for (const auto& [name, line] : got)
        gotByName.insert(name, line);
    QMap<QString, QString> wantByName;
    for (const auto& [name, line] : want)
        wantByName.insert(name, line);
    QString diff;
    for (const auto& [name, line] : want) {
        if (!gotByName.contains(name))
            diff += QStringLiteral("- %1\n  (missing)\n").arg(line);
        else if (gotByName[name] != line)
            diff += QStringLiteral("- %1\n+ %2\n").arg(line, gotByName[name]);
    }
    for (const auto& [name, line] : got)
        if (!wantByName.contains(name)) diff += QStringLiteral("+ %1\n  (unexpected)\n").arg(line);
    if (diff.isEmpty() && expected != actual) diff = QStringLiteral("same lines in another order\n");
    return diff;
}

TEST(Golden, EveryCaptureDumpsAsExpected) {
    const QList<Golden> goldens = Goldens();
    ASSERT_FALSE(goldens.isEmpty()) << "no expected files in " GOLDEN_DIR;
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.expected.toStdString());
        ASSERT_TRUE(QFile::exists(g.capture)) << "capture missing: " << g.capture.toStdString();
        QFile file(g.expected);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray expected = file.readAll();

        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        dump.setProcessEnvironment(env);
        dump.start(QStringLiteral(KORVEL_DUMP), {g.capture, QStringLiteral("--locale"), g.locale});
        ASSERT_TRUE(dump.waitForFinished(60000));
        const QByteArray actual = dump.readAllStandardOutput();
        EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
        EXPECT_TRUE(actual == expected) << "korvel-dump " << g.capture.toStdString() << " --locale "
                                        << g.locale.toStdString() << " differs:\n"
                                        << Difference(expected, actual).toStdString()
                                        << "(after a reviewed change: scripts/update-golden.sh)";
    }
}

} // namespace
