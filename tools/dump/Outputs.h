#pragma once
// korvel-dump's files besides the printed page: the service report (--report) and values
// over time as CSV (--trend), for a capture or a device run.

#include "trend/RecordedTimeline.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace korvel {

class CalibrationModel;
class ReceivePipeline;
class TrendCsvFile;

namespace dump {

void addOutputOptions(QCommandLineParser& parser);

class Outputs {
  public:
    // Reads --report, --report-comment and --trend; error() tells what was wrong.
    explicit Outputs(const QCommandLineParser& parser);
    ~Outputs();
    const QString& error() const { return error_; }

    // Opens the trend files and lets the pipeline's trends write into them; false (with
    // error()) when one cannot be opened.
    bool start(ReceivePipeline& pipeline);
    // The time of a line of a capture (milliseconds since the epoch) from its stamp in
    // the file (milliseconds since midnight), or -1 for a line without one: the last
    // stamp then, or the wall clock before the first.
    qint64 lineTime(int stampMs);
    // Puts the trend files in place and writes the reports of the page as it stands;
    // the messages of what failed, empty when all was written.
    QStringList finish(ReceivePipeline& pipeline, const CalibrationModel* calibration, const QString& port);

  private:
    struct Trend {
        int field;
        std::unique_ptr<TrendCsvFile> file;
    };
    QStringList reports_;
    QString comment_;
    std::vector<Trend> trends_;
    QString error_;
    RecordedTimeline timeline_;
};

} // namespace dump
} // namespace korvel
