#pragma once
// The draft journal in the window: the dialog "Восстановить таблицу…" that lists the kept
// tables by sensor, time and row count and puts one back into a column, and the strip that
// offers the kept tables at start (after a crash, or tables never written to a file).

#include "calibration/CalibrationDrafts.h"

#include <QDialog>
#include <QFrame>

class QComboBox;
class QLabel;
class QTreeWidget;

namespace korvel {

class CalibrationRestoreDialog : public QDialog {
    Q_OBJECT
  public:
    CalibrationRestoreDialog(CalibrationDrafts* drafts, CalibrationModel* model, QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    QComboBox* columnChoice() const { return column_; }
    // Puts the selected draft into the chosen column; false (and a message) when it cannot.
    bool restoreSelected();
    void removeSelected();

  signals:
    void restored(int column);

  private:
    void reload();
    QString selectedId() const;

    CalibrationDrafts* drafts_;
    CalibrationModel* model_;
    QTreeWidget* list_;
    QComboBox* column_;
};

// The first column without a source, else the first whose table is empty, else column 1.
int freeTarColumn(const CalibrationModel& model);

class CalibrationDraftsOffer : public QFrame {
    Q_OBJECT
  public:
    explicit CalibrationDraftsOffer(QWidget* parent = nullptr);
    // Shows the strip when count > 0.
    void offer(int count);
    // Offers the `count` drafts kept now (the caller has read them) and, while the strip is
    // shown, keeps its count to the folder's (hiding it when none is left).
    void follow(CalibrationDrafts* drafts, int count);

  signals:
    void restoreRequested();

  private:
    QLabel* text_;
};

} // namespace korvel
