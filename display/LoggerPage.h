#pragma once
// The "Логгер" page: built from the catalogue, with the value setter, the reset,
// the sensor-area arrangement, folding sections and the column layout.

#include "Catalogue.h"
#include "Widgets.h"

#include <QHash>
#include <QIcon>
#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QLineEdit;
class TLogView;

namespace korvel {

// Width of each of the four calibration columns for a page of the given width.
constexpr int CalibrationColumnWidth(int pageWidth) { return pageWidth <= 4 * 336 ? 336 : pageWidth / 4; }

class TLoggerPage : public QObject {
    Q_OBJECT
public:
    using ActionLookup = std::function<QAction*(const char* name)>;

    // Builds every section into `panel0` (the page container).
    TLoggerPage(QWidget* panel0, ActionLookup actions);

    // Any named control of the page, or nullptr.
    QWidget* Find(std::string_view name) const;
    template <class T> T* Get(std::string_view name) const { return qobject_cast<T*>(Find(name)); }

    // Value fields in catalogue order.
    const std::vector<QWidget*>& ValueFields() const { return valueFields_; }
    // The row (container) holding a value field.
    static QWidget* RowOf(const QWidget* field) { return field->parentWidget(); }

    void SetV(QWidget* control, const QString& s, QRgb color);
    void ResetValueFields(QWidget* root);
    void scbCDatResize();
    // Reset steps after the value fields: bars, input captions, slots, sensor headers.
    void ResetIndicators();

    // Column layout and folding.
    void Panel0Resize();
    int LastColumnCount() const { return lastColumnCount_; }
    void ToggleSection(QToolButton* toggle);
    void UpdateBMP();
    // The connection section's caption: its hint when wider than 125 px, else "COM".
    void Panel289Resize();
    // LLS rows: level and frequency cells get (row width - 80) / 3 each.
    void Panel42Resize();
    void LlsRowResize(QWidget* row);
    QIcon CollapsedGlyph, ExpandedGlyph;

    QWidget* Panel0;
    TLogView* Memo = nullptr;
    QLabel* LabelNo = nullptr;
    QScrollArea* scbCDat = nullptr;
    QLineEdit* SendBox = nullptr;

    // Column widths of the calibration page follow the same pass (set by the window).
    std::function<void()> onCalibrationColumns;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildSection(const catalogue::SectionSpec& def);
    QWidget* BuildTitle(const catalogue::SectionSpec& def, QWidget* section);
    void BuildRows(const catalogue::SectionSpec& def, QWidget* section);
    void BuildSettings(QWidget* section);
    void BuildData(QWidget* section);
    void BuildSensors(QWidget* section);
    QWidget* BuildSensorRow(QWidget* parent, const catalogue::SensorMember& m, bool lls);
    QLabel* AddValueLabel(QWidget* parent, const char* name, int tag = 0);
    QLabel* AddCaption(QWidget* parent, const QString& text, int width, const char* name = nullptr);
    QWidget* AddButtonForAction(QWidget* parent, const char* name, const char* action, const char* caption);
    void Register(QWidget* w, const char* name);
    void PlaceSection(QWidget* section, QWidget* column);

    ActionLookup actions_;
    QHash<QByteArray, QWidget*> byName_;
    std::vector<QWidget*> valueFields_;
    std::vector<QWidget*> sensorRows_; // children of the sensor area, in order
    QWidget* columns_[4] = {};
    QWidget* strip_ = nullptr; // out-of-sight strip for sections a narrow page leaves out
    int lastColumnCount_ = -1;
    int sensorCaptionWidth_ = catalogue::kSensorCaptionWidth;
};

} // namespace korvel
