#pragma once
// "Журналы сеансов…": the session journal's segments (time, port, unit ID, lines,
// size), with saving a copy elsewhere, playing one in the window and opening the folder.

#include <QDialog>

class QLabel;
class QTableWidget;

namespace korvel {

class Journal;

class JournalDialog : public QDialog {
    Q_OBJECT
  public:
    JournalDialog(Journal& journal, QWidget* parent = nullptr);

    // Fills the table from the folder (the current segment is flushed first).
    void reload();
    QTableWidget* table() const { return table_; }
    // Copies the segment in `row` to `target` (SafeSave); empty on success, else the
    // reason. A copy written says so below the table (and through copySaved).
    QString saveCopy(int row, const QString& target);
    // The file of the segment in `row`; empty when there is no such row.
    QString segmentPath(int row) const { return paths_.value(row); }

  signals:
    // "Воспроизвести": the selected segment is to be played in the window.
    void replayRequested(const QString& path);
    // A copy was written to path.
    void copySaved(const QString& path);
    // "Открыть папку" found no file manager to open the folder.
    void openFolderFailed(const QString& folder, const QString& reason);

  private:
    // The save dialog of "Сохранить копию…"; empty when cancelled.
    QString askCopyTarget(const QString& proposedName);

    Journal& journal_;
    QLabel* status_ = nullptr;
    QTableWidget* table_ = nullptr;
    QStringList paths_;
};

} // namespace korvel
