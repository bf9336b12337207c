/*
 * Collects the report and trend requests from the command line and carries them out around a run.
 * The constructor checks the trend requests, start() opens their files and listens for samples,
 * and finish() stops listening, commits the files and writes the reports. Call them in that order,
 * and check error() before start(). The object must stay at its address in between, because the
 * listener holds a pointer to it.
 */
#include "tools/dump/Outputs.h"

#include "core/Version.h"
#include "model/ReceivePipeline.h"
#include "report/ReportDocument.h"
#include "trend/TrendCsv.h"

#include <QDateTime>

namespace korvel::dump {

void addOutputOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("report"),
                      QStringLiteral("Writes the service report of the page as it stands at the end: PDF, or "
                                     "HTML when the name ends in .html or .htm. Repeatable."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("report-comment"),
                      QStringLiteral("The report's comment (vehicle, plate, work done)."),
                      QStringLiteral("text")});
    parser.addOption(
        {QStringLiteral("trend"),
         QStringLiteral("Writes every value FIELD received (e.g. LL_PB0) as CSV: время;значение, "
                        "UTF-8 with BOM, the locale's decimal separator, hh:mm:ss.zzz (a saved "
                        "log's recorded stamps). Repeatable."),
         QStringLiteral("FIELD=path")});
}

Outputs::Outputs(const QCommandLineParser& parser) {
    reports_ = parser.values(QStringLiteral("report"));
    comment_ = parser.value(QStringLiteral("report-comment"));
    for (const QString& value : parser.values(QStringLiteral("trend"))) {
        const qsizetype eq = value.indexOf(u'=');
        const QString field = value.left(eq);
        // An "=" at position 0 or none at all gives -1, so a missing field name is refused along
        // with an unknown one.
        const int index = eq > 0 ? trendFieldIndex(field.toStdString()) : -1;
        // The second test refuses an empty path: in "LL_PB0=" the "=" is at 6 and the size is 7.
        if (index < 0 || eq + 1 >= value.size()) {
            error_ =
                QStringLiteral("--trend %1: expected FIELD=PATH with a numeric value field such as LL_PB0")
                    .arg(value);
            return;
        }
        // QLocale() is the default locale at this moment, so a --locale choice must be set before
        // Outputs is built.
        trends_.push_back({index, std::make_unique<TrendCsvFile>(value.mid(eq + 1), QLocale())});
    }
}

// Defined here because TrendCsvFile is only declared in the header, and unique_ptr needs the full
// type to delete it.
Outputs::~Outputs() = default;

bool Outputs::start(ReceivePipeline& pipeline) {
    for (Trend& t : trends_)
        if (const QString e = t.file->open(); !e.isEmpty()) {
            error_ = QStringLiteral("--trend: cannot write '%1': %2").arg(t.file->path(), e);
            return false;
        }
    if (!trends_.empty())
        pipeline.trends().setSampleListener([this](int field, qint64 time, double value) {
            // The loop does not stop at the first match, so two --trend options for one field both
            // receive the sample.
            for (Trend& t : trends_)
                if (t.field == field) t.file->append(time, value);
        });
    return true;
}

qint64 Outputs::lineTime(int stampMs) {
    return timeline_.at(stampMs);
}

QStringList Outputs::finish(ReceivePipeline& pipeline, const CalibrationModel* calibration,
                            const QString& port) {
    QStringList failures;
    // The listener goes first, so no sample is appended to a file already committed.
    pipeline.trends().setSampleListener({});
    // A failed file is noted and the others are still committed.
    for (Trend& t : trends_)
        if (const QString e = t.file->commit(); !e.isEmpty())
            failures << QStringLiteral("--trend: '%1' not written: %2").arg(t.file->path(), e);
    if (reports_.isEmpty()) return failures;
    ReportInfo info;
    info.createdAt = QDateTime::currentDateTime();
    info.programVersion = QStringLiteral("Korvel Diagnost %1").arg(QString::fromLatin1(kVersion));
    info.port = port;
    info.comment = comment_;
    // One snapshot serves every path, so all reports of a run show the same values and creation
    // time.
    const ReportSnapshot report = buildReportSnapshot(pipeline.model(), calibration, info);
    for (const QString& path : reports_)
        if (const QString e = writeReport(path, report); !e.isEmpty())
            failures << QStringLiteral("--report: '%1' not written: %2").arg(path, e);
    return failures;
}

} // namespace korvel::dump
