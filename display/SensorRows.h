#pragma once
// The rows of the fuel-level sensors (LLS): slot rows and their column-title row.
// Both keep their level and frequency columns at a third of what the fixed parts
// leave, and do so themselves whenever they change size.

#include "catalogue/Catalogue.h"
#include "display/Widgets.h"

class QLabel;

namespace korvel {

// The width of the level and of the frequency column of an LLS row this wide.
int llsCellWidth(int rowWidth);

// One LLS slot: slot caption, level, frequency and temperature.
class LlsRow : public SensorRow {
    Q_OBJECT
  public:
    LlsRow(QWidget* parent, const catalogue::SensorMember& member, QRgb captionColor);
    QLabel* caption() const { return caption_; }
    ValueLabel* level() const { return level_; }
    ValueLabel* frequency() const { return frequency_; }
    ValueLabel* temperature() const { return temperature_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLabel* caption_;
    ValueLabel* level_;
    ValueLabel* frequency_;
    ValueLabel* temperature_;
};

// The column titles above the LLS slots, over a bevel line.
class LlsTitleRow : public Panel {
    Q_OBJECT
  public:
    LlsTitleRow(QWidget* parent, QRgb captionColor);
    QLabel* title(int column) const { return titles_[column]; }
    // Sets the column widths and the temperature title for the current width.
    void updateTitles();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLabel* titles_[4] = {};
};

} // namespace korvel
