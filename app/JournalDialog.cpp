/*
 * Lists the journal's segments in a table and lets the user copy one, replay one or open their
 * folder. Row numbers tie it together: reload() fills the table and paths_ in the same order, and
 * the buttons turn the current row back into a file through paths_. Saving asks askCopyTarget()
 * for a name and passes it to saveCopy(), which checks, copies and returns an error text for the
 * caller to show. Replay and a failed folder opening leave as signals for the owner to act on.
 */
#include "app/JournalDialog.h"

#include "app/ExternalOpen.h"
#include "core/AppFolders.h"

#include "core/SafeSave.h"
#include "display/Widgets.h"
#include "log/Journal.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace korvel {

// The journal is held by reference and must outlive the dialog. reload() comes last because it
// fills table_.
JournalDialog::JournalDialog(Journal& journal, QWidget* parent) : QDialog(parent), journal_(journal) {
    setObjectName("JournalDialog");
    setWindowTitle(QStringLiteral("Журналы сеансов"));
    resize(640, 360);
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 5, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Начало"), QStringLiteral("Порт"), QStringLiteral("ID"),
                                       QStringLiteral("Строк"), QStringLiteral("Размер")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    layout->addWidget(table_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* save = buttons->addButton(QStringLiteral("Сохранить копию…"), QDialogButtonBox::ActionRole);
    save->setObjectName("JournalSaveCopy");
    auto* play = buttons->addButton(QStringLiteral("Воспроизвести"), QDialogButtonBox::ActionRole);
    play->setObjectName("JournalReplay");
    auto* folder = buttons->addButton(QStringLiteral("Открыть папку"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(folder, &QPushButton::clicked, this, [this] {
        const QString path = journal_.folder();
        // With the dialog as context, destroying it also drops the opener process and the callback
        // that captures this. path is captured by value because the failure may arrive after this
        // slot has returned.
        openExternally(QUrl::fromLocalFile(path), this,
                       [this, path](const QString& reason) { emit openFolderFailed(path, reason); });
    });
    connect(play, &QPushButton::clicked, this, [this] {
        // With no current row currentRow() is -1; segmentPath() then gives an empty string and no
        // signal is sent.
        const QString path = segmentPath(table_->currentRow());
        if (!path.isEmpty()) emit replayRequested(path);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const int row = table_->currentRow();
        if (row < 0 || row >= paths_.size()) return;
        const QString target = askCopyTarget(QFileInfo(paths_[row]).fileName());
        if (target.isEmpty()) return;
        const QString error = saveCopy(row, target);
        if (!error.isEmpty()) showPlainMessage(this, QMessageBox::Warning, dialogTitle(), error);
    });
    status_ = new QLabel(this);
    status_->setObjectName("JournalCopyStatus");
    status_->setTextFormat(Qt::PlainText);
    // Index 1 puts the label between the table (index 0) and the buttons, although it is created
    // after both.
    layout->insertWidget(1, status_);
    status_->hide();
    reload();
}

void JournalDialog::reload() {
    journal_.flush();
    const QList<JournalSegment> segments = journal_.segments();
    const QLocale locale;
    table_->setRowCount(int(segments.size()));
    // Rebuilt together with the rows: paths_[row] must be the file shown in that row, since the
    // buttons and saveCopy() index by it.
    paths_.clear();
    for (int row = 0; row < segments.size(); ++row) {
        const JournalSegment& s = segments[row];
        paths_ << s.path;
        const QStringList cells{locale.toString(s.started, QLocale::ShortFormat), s.port, s.unitId,
                                locale.toString(s.lines), locale.formattedDataSize(s.bytes)};
        for (int column = 0; column < cells.size(); ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
        table_->item(row, 0)->setToolTip(plainToolTip(s.path)); // the name holds the unit ID
    }
    table_->resizeColumnsToContents();
    if (!segments.isEmpty()) table_->selectRow(0);
}

QString JournalDialog::askCopyTarget(const QString& proposedName) {
    QFileDialog dialog(this, QStringLiteral("Сохранить копию журнала"));
    dialog.setObjectName("JournalCopyDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's filter form: the .log files of the folder stay in view, so none is overwritten unseen.
    dialog.setNameFilters({QStringLiteral("Лог-файлы (*.log)"), QStringLiteral("Все файлы (*)")});
    // A name typed without an extension gets one: "copy" comes back as "copy.log".
    dialog.setDefaultSuffix(QStringLiteral("log"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString JournalDialog::saveCopy(int row, const QString& target) {
    if (row < 0 || row >= paths_.size()) return QStringLiteral("Нет такого журнала");
    const QFileInfo info(target);
    if (info.exists() && !info.isFile())
        return QStringLiteral("«%1» — не обычный файл (устройство, канал или папка)").arg(target);
    // A copy over its own journal would, written directly, cut the file it reads.
    if (info.exists() && info.canonicalFilePath() == QFileInfo(paths_[row]).canonicalFilePath())
        return QStringLiteral("«%1» — это сам журнал; выберите другой файл").arg(target);
    QFile source(paths_[row]);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(source.fileName(), source.errorString());
    SafeSave out(target);
    if (!out.open()) return QStringLiteral("%1: %2").arg(target, out.errorString());
    while (!source.atEnd()) {
        // Blocks of at most 1 MiB keep a large journal out of memory: 2.5 MiB is read as 1, 1 and
        // 0.5 MiB.
        const QByteArray block = source.read(1 << 20);
        if (block.isEmpty() && source.error() != QFileDevice::NoError) {
            // A failed read leaves before commit(), so a partial copy is not reported as saved.
            out.cancel(QStringLiteral("%1: %2").arg(source.fileName(), source.errorString()));
            return out.errorString();
        }
        if (!out.write(block)) return QStringLiteral("%1: %2").arg(target, out.errorString());
    }
    if (!out.commit()) return QStringLiteral("%1: %2").arg(target, out.errorString());
    // Reached only once commit() has succeeded, so the label and copySaved never announce a failed
    // copy.
    status_->setText(QStringLiteral("Копия сохранена: %1").arg(target));
    status_->show();
    emit copySaved(target);
    return {};
}

} // namespace korvel
