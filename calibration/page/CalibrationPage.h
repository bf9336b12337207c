#pragma once
// The calibration page ("Тарировка"): four columns side by side and the export of a
// column's table through the save dialog.

#include "calibration/CalibrationExport.h"
#include "calibration/CalibrationModel.h"
#include "calibration/page/CalibrationColumn.h"

#include <QDateTime>
#include <QLocale>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvel {

class CalibrationPage : public QWidget {
    Q_OBJECT
  public:
    explicit CalibrationPage(CalibrationModel* model, QWidget* parent = nullptr);

    CalibrationModel* model() const { return model_; }
    // Columns 1 to 4.
    CalibrationColumn* column(int n) const { return columns_[n - 1]; }
    void setColumnWidth(int width);

    // Clock and locale of the file's date line and of the proposed name.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    const std::function<QDateTime()>& clock() const { return clock_; }
    void setLocale(const QLocale& locale) { locale_ = locale; }
    const QLocale& locale() const { return locale_; }

    struct ChosenFile {
        QString path;
        CalibrationFileKind kind = CalibrationFileKind::Text;
    };
    // Asks where to write (folder to open in, proposed name); nothing when cancelled. By
    // default the save dialog; tests and scripts answer it themselves.
    using FileQuestion =
        std::function<std::optional<ChosenFile>(const QString& folder, const QString& proposedName)>;
    void setFileQuestion(FileQuestion ask) { askFile_ = std::move(ask); }
    // Shows a failed export (file name and reason); by default an error box.
    void setErrorReporter(std::function<void(const QString& message)> report) {
        reportError_ = std::move(report);
    }

    // "Записать тарировочную таблицу в файл": takes the table with its tracker and the date
    // and time, proposes a name, asks for the file and writes what it took (also when the
    // page was reset while the dialog was open: takeCalibrationExport, writeCalibrationExport);
    // after success the column returns to "выбрать" if it still shows that table.
    void exportColumn(int column);
    // The folder the dialog opens in: the one a calibration file was last written to, else
    // the user's documents folder.
    static QString exportFolder();

  signals:
    // A calibration file of the model was written (CalibrationModel::fileWritten).
    void exported(int column, const QString& path);

  private:
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    QLocale locale_;
    FileQuestion askFile_;
    std::function<void(const QString& message)> reportError_;
    std::optional<ChosenFile> runSaveDialog(const QString& folder, const QString& proposedName);

    CalibrationModel* model_;
    CalibrationColumn* columns_[tarColumnCount] = {};
};

} // namespace korvel
