#include "calibration/page/CalibrationPage.h"
#include "core/AppFolders.h"
#include "display/Widgets.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

namespace korvel {

namespace {

const QString folderKey = QStringLiteral("Calibration/LastFolder");
const QString textFilter = QStringLiteral("TXT (*.txt)");
const QString csvFilter = QStringLiteral("CSV (*.csv)");

QString withSuffix(const QString& name, const QString& suffix) {
    const QFileInfo info(name);
    const QString base = info.suffix().isEmpty() ? name : name.chopped(info.suffix().size() + 1);
    return base + u'.' + suffix;
}

} // namespace

CalibrationPage::CalibrationPage(CalibrationModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("tarPage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int n = 1; n <= tarColumnCount; ++n) {
        columns_[n - 1] = new CalibrationColumn(model_, n, this);
        columns_[n - 1]->setFixedWidth(336);
        row->addWidget(columns_[n - 1]);
        connect(columns_[n - 1], &CalibrationColumn::exportRequested, this, &CalibrationPage::exportColumn);
    }
    row->addStretch(1);
    // Whoever wrote the file (this page's dialog or a script on the model), the dialog opens
    // next time where it went.
    connect(model_, &CalibrationModel::fileWritten, this, [this](int column, const QString& path) {
        QSettings().setValue(folderKey, QFileInfo(path).absolutePath());
        emit exported(column, path);
    });
    reportError_ = [this](const QString& message) {
        showPlainMessage(this, QMessageBox::Critical, dialogTitle(), message);
    };
    askFile_ = [this](const QString& folder, const QString& name) { return runSaveDialog(folder, name); };
}

void CalibrationPage::setColumnWidth(int width) {
    for (CalibrationColumn* c : columns_)
        c->setFixedWidth(width);
}

QString CalibrationPage::exportFolder() {
    const QString last = QSettings().value(folderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

std::optional<CalibrationPage::ChosenFile> CalibrationPage::runSaveDialog(const QString& folder,
                                                                          const QString& proposedName) {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SD"));
    // The toolkit's own dialog: the name follows the filter, and the overwrite question
    // is asked for the name that is written.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({textFilter, csvFilter});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setDirectory(folder);
    dialog.selectFile(proposedName);
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const QString suffix = filter == csvFilter ? QStringLiteral("csv") : QStringLiteral("txt");
        dialog.setDefaultSuffix(suffix);
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name && !name->text().isEmpty())
            name->setText(withSuffix(name->text(), suffix));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    ChosenFile chosen;
    chosen.path = dialog.selectedFiles().constFirst();
    chosen.kind =
        dialog.selectedNameFilter() == csvFilter ? CalibrationFileKind::Csv : CalibrationFileKind::Text;
    return chosen;
}

void CalibrationPage::exportColumn(int column) {
    // The file is made of what the column holds now: the dialog waits for the user while
    // lines keep arriving, and a reset meanwhile must not change or empty it.
    const std::optional<CalibrationExportJob> job = takeCalibrationExport(*model_, column, clock_());
    if (!job) return;
    const std::optional<ChosenFile> chosen = askFile_(exportFolder(), job->proposedName);
    if (!chosen) return; // cancelled: the column stays as it was
    const ExportResult result = writeCalibrationExport(*model_, *job, chosen->path, locale_, chosen->kind);
    if (!result.ok && reportError_) reportError_(result.message());
}

} // namespace korvel
