/*
 * Lets the user bring back calibration tables kept in the draft journal, through a list dialog and
 * a strip that announces them. Both read from CalibrationDrafts and keep no draft data beyond what
 * they display; its draftsChanged signal makes the dialog rebuild its list and the strip recount.
 * In the dialog, the selected row supplies a draft ID and the combo box a column number, and these
 * two go to the journal's restore. The strip restores nothing itself: it hides and emits
 * restoreRequested.
 */
#include "calibration/page/CalibrationDraftsUi.h"
#include "core/AppFolders.h"
#include "display/Widgets.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

namespace korvel {

int freeTarColumn(const CalibrationModel& model) {
    for (int n = 1; n <= tarColumnCount; ++n)
        if (!model.hasSource(n)) return n;
    // Reached only when every column has a source. The final fallback can name a column that still
    // shows rows, so the result is a suggestion and does not mean the column is free.
    for (int n = 1; n <= tarColumnCount; ++n)
        if (model.visibleRowCount(n) == 0) return n;
    return 1;
}

CalibrationRestoreDialog::CalibrationRestoreDialog(CalibrationDrafts* drafts, CalibrationModel* model,
                                                   QWidget* parent)
    : QDialog(parent), drafts_(drafts), model_(model) {
    setObjectName(QStringLiteral("TarRestoreDialog"));
    setWindowTitle(QStringLiteral("Восстановить таблицу"));
    resize(520, 320);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Таблица хранится здесь, пока её не запишут в файл."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("TarDrafts"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("Датчик"), QStringLiteral("ID блока"), QStringLiteral("Начата"),
                            QStringLiteral("Изменена"), QStringLiteral("Строк"),
                            QStringLiteral("Комментарий")});
    layout->addWidget(list_, 1);

    auto* target = new QHBoxLayout;
    target->addWidget(new QLabel(QStringLiteral("В колонку:"), this));
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("TarRestoreColumn"));
    // The column number travels as item data, which restoreSelected reads back, so the caption can
    // change without affecting the restore.
    for (int n = 1; n <= tarColumnCount; ++n)
        column_->addItem(QStringLiteral("Датчик %1").arg(n), n);
    // Columns count from 1 and combo indexes from 0: column 3 is at index 2. freeTarColumn never
    // returns less than 1, so the index cannot go negative here.
    column_->setCurrentIndex(freeTarColumn(*model_) - 1);
    target->addWidget(column_);
    target->addStretch(1);
    layout->addLayout(target);

    auto* buttons = new QDialogButtonBox(this);
    auto* restore = buttons->addButton(QStringLiteral("Восстановить"), QDialogButtonBox::AcceptRole);
    restore->setObjectName(QStringLiteral("TarRestoreButton"));
    auto* remove = buttons->addButton(QStringLiteral("Удалить черновик"), QDialogButtonBox::ActionRole);
    remove->setObjectName(QStringLiteral("TarRemoveDraftButton"));
    buttons->addButton(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    layout->addWidget(buttons);
    // The box's accepted signal is left unconnected, so this handler alone decides whether the
    // button closes the dialog. After a failed restore it stays open for another draft or column.
    connect(restore, &QPushButton::clicked, this, [this] {
        if (restoreSelected()) accept();
    });
    connect(remove, &QPushButton::clicked, this, &CalibrationRestoreDialog::removeSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (restoreSelected()) accept();
    });
    // removeSelected leaves the list alone and relies on this connection to drop the removed row.
    connect(drafts_, &CalibrationDrafts::draftsChanged, this, &CalibrationRestoreDialog::reload);
    reload();
}

void CalibrationRestoreDialog::reload() {
    // Read before clear(), which deletes the items and the current selection with them. The ID
    // finds the same draft again even if its row has moved.
    const QString keep = selectedId();
    list_->clear();
    const QLocale locale;
    for (const CalibrationDraft& d : drafts_->drafts()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, d.sourceName);
        // The tracker the table was taken from; "-" for a table kept before it reported
        // its identifier (or by an older version that did not keep it).
        item->setText(1, d.deviceId.isEmpty() ? QStringLiteral("-") : d.deviceId);
        item->setText(2, d.capturedAt.isValid() ? locale.toString(d.capturedAt, QLocale::ShortFormat)
                                                : QString());
        item->setText(3, locale.toString(d.savedAt, QLocale::ShortFormat));
        item->setText(4, QString::number(d.rowCount()));
        item->setText(5, d.comment);
        // The ID sits in column 0 under UserRole, where selectedId looks for it; both places must
        // agree.
        item->setData(0, Qt::UserRole, d.id);
        if (d.id == keep) list_->setCurrentItem(item);
    }
    // Covers the first fill and the case where the selected draft has gone. With no drafts nothing
    // is selected, and selectedId returns an empty string.
    if (!list_->currentItem() && list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    list_->header()->resizeSections(QHeaderView::ResizeToContents);
}

QString CalibrationRestoreDialog::selectedId() const {
    const QTreeWidgetItem* item = list_->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

bool CalibrationRestoreDialog::restoreSelected() {
    const QString id = selectedId();
    if (id.isEmpty()) return false;
    const int column = column_->currentData().toInt();
    QString error;
    if (!drafts_->restore(id, column, &error)) {
        showPlainMessage(this, QMessageBox::Warning, dialogTitle(), error);
        return false;
    }
    // Emitted only after the journal has accepted the restore, and before the caller closes the
    // dialog, so receivers run while it is still open.
    emit restored(column);
    return true;
}

void CalibrationRestoreDialog::removeSelected() {
    const QString id = selectedId();
    if (id.isEmpty()) return;
    // currentItem() is not null here, because a non-empty ID can only come from a current item.
    QMessageBox box(
        QMessageBox::Question, dialogTitle(),
        QStringLiteral("Удалить черновик таблицы %1 без возврата?").arg(list_->currentItem()->text(0)),
        QMessageBox::Yes | QMessageBox::No, this);
    setPlainText(&box); // the table's name holds a tracker's ID
    // exec() runs an event loop in which reload may rebuild the list. The ID copied beforehand
    // still names the draft the question was about.
    if (box.exec() == QMessageBox::Yes) drafts_->remove(id);
}

CalibrationDraftsOffer::CalibrationDraftsOffer(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TarDraftsOffer"));
    setFrameShape(QFrame::StyledPanel);
    setFixedSurface(this, 0xFFFFF4C8);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    text_ = new QLabel(this);
    layout->addWidget(text_, 1);
    auto* restore = new QPushButton(QStringLiteral("Восстановить таблицу…"), this);
    restore->setObjectName(QStringLiteral("TarOfferRestore"));
    layout->addWidget(restore);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("Скрыть"));
    close->setAutoRaise(true);
    layout->addWidget(close);
    connect(restore, &QPushButton::clicked, this, [this] {
        // Hidden before the signal, so the strip is already gone while receivers act, and the
        // handler in follow ignores journal changes from then on.
        hide();
        emit restoreRequested();
    });
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    hide();
}

void CalibrationDraftsOffer::offer(int count) {
    if (count <= 0) {
        hide();
        return;
    }
    text_->setText(QStringLiteral("Есть тарировочные таблицы, не записанные в файл: %1. Их можно вернуть на "
                                  "страницу «Тарировка».")
                       .arg(count));
    show();
}

void CalibrationDraftsOffer::follow(CalibrationDrafts* drafts, int count) {
    // Each call also adds another connection to the journal, so one call per strip is enough.
    offer(count);
    // While shown, the count is that of the folder: tables restored and written, drafts
    // removed or pruned change it. A draft rewritten as its table grows (every row and
    // comment keystroke) leaves the number of files alone: nothing is read then.
    auto files = std::make_shared<int>(drafts->fileCount());
    connect(drafts, &CalibrationDrafts::draftsChanged, this, [this, drafts, files] {
        // isHidden() tests the strip's own state, not whether its window is on screen, so a strip
        // inside a window not yet shown still updates.
        if (isHidden()) return;
        const int now = drafts->fileCount();
        if (now == *files) return;
        *files = now;
        // If the count goes from 3 files to 2, the drafts are read again and the text follows. At
        // zero, offer hides the strip, and later changes stop at the isHidden() test.
        offer(int(drafts->drafts().size()));
    });
}

} // namespace korvel
