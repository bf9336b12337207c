// Putting a kept table back into a column of the calibration page, shown offscreen: the
// time from the restore to the rows laid out, for tables of growing size. The model's
// restoreTable is called directly for sizes beyond what a draft may hold; a draft of the
// largest size a draft may hold goes the whole way through the draft journal.
// BENCH_ROWS=N measures that one size only (under a profiler).
#include "calibration/CalibrationDrafts.h"
#include "calibration/page/CalibrationPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

using namespace korvel;

namespace {

QList<CalibrationRow> rowsOf(int count) {
    QList<CalibrationRow> rows;
    for (int i = 0; i < count; ++i) {
        CalibrationRow row;
        row.time = QStringLiteral("13:40:02");
        row.value = QString::number(512 + i);
        row.level = QString::number(i);
        rows.append(row);
    }
    return rows;
}

double restoreMs(CalibrationModel& model, int rows) {
    const QList<CalibrationRow> table = rowsOf(rows);
    QElapsedTimer timer;
    timer.start();
    model.restoreTable(1, QStringLiteral("LLS0 (уровень)"), table, {});
    QApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    model.resetAll();
    QApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CalibrationModel model;
    CalibrationPage page(&model);
    page.resize(1280, 800);
    page.show();
    QApplication::processEvents();

    for (int rows : qEnvironmentVariableIsSet("BENCH_ROWS")
                        ? QList<int>{qEnvironmentVariableIntValue("BENCH_ROWS")}
                        : QList<int>{100, 1000, 3000, 10000})
        std::printf("restoreTable %6d rows: %9.1f ms\n", rows, restoreMs(model, rows));

    // A draft file as the journal writes it.
    QTemporaryDir dir;
    QJsonArray jsonRows;
    for (const CalibrationRow& r : rowsOf(kMaxDraftRows))
        jsonRows.append(QJsonObject{{"time", r.time}, {"value", r.value}, {"level", r.level}});
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile file(dir.filePath(id + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(
        QJsonDocument(QJsonObject{{"format", 1}, {"source", "LLS0 (уровень)"}, {"rows", jsonRows}}).toJson());
    file.close();
    CalibrationDrafts drafts(&model, dir.path());
    QElapsedTimer timer;
    timer.start();
    QString error;
    const bool ok = drafts.restore(id, 2, &error);
    QApplication::processEvents();
    std::printf("draft of %d rows read and restored: %9.1f ms%s\n", kMaxDraftRows,
                double(timer.nsecsElapsed()) / 1e6,
                ok ? "" : qPrintable(QStringLiteral(" (") + error + u')'));
    return 0;
}
