#pragma once
// The "Логгер" page: built from the catalogue, it shows what the page's model holds
// (render() brings the widgets up to date with what changed), with the sensor-area
// arrangement, folding sections and the column layout.

#include "catalogue/Catalogue.h"
#include "display/Widgets.h"

#include <QHash>
#include <QIcon>
#include <QStringList>
#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QLineEdit;

namespace korvel {

class LogView;
class LlsTitleRow;
class PageModel;
class SensorRow;

// Width of each of the four calibration columns for a page of the given width.
constexpr int calibrationColumnWidth(int pageWidth) {
    return pageWidth <= 4 * 336 ? 336 : pageWidth / 4;
}

// A section header button's tooltip: its hint, then the command it sends and what that changes.
QString headerButtonToolTip(const catalogue::ButtonDef& button);

class LoggerPage : public QObject {
    Q_OBJECT
  public:
    using ActionLookup = std::function<QAction*(const char* name)>;

    // Builds every section into `container` and shows what `model` holds.
    LoggerPage(QWidget* container, ActionLookup actions, PageModel& model);

    // Any named control of the page, or nullptr.
    QWidget* find(std::string_view name) const;
    template <class T> T* get(std::string_view name) const { return qobject_cast<T*>(find(name)); }

    // Value fields in catalogue order.
    const std::vector<QWidget*>& valueFields() const { return valueFields_; }
    // The row (container) holding a value field.
    static QWidget* rowOf(const QWidget* field) { return field->parentWidget(); }

    // Shows what changed in the model since the last render: a display reset first, then
    // each changed value, caption, bar and list. The window calls it on its refresh tick
    // (or at once while it is not shown).
    void render();
    // Shows the whole model.
    void renderAll();
    const PageModel& model() const { return model_; }

    void arrangeSensorArea();

    // Column layout and folding.
    void layoutColumns();
    // Tab walks the page as it is laid out: column by column, each from the top down, a
    // row from the left. Run after the layout pass, and before each Tab (widgets such as
    // the port buttons come and go).
    void orderTabs();
    int lastColumnCount() const { return lastColumnCount_; }
    void toggleSection(QToolButton* toggle);
    // Fold state by section name ("PanelB2"): folded sections show only their title strip.
    bool isFolded(const char* panel) const;
    void setFolded(const char* panel, bool folded);
    void drawToggleGlyphs();
    // The connection section's caption: its hint when wider than 125 px, else "COM".
    void updateConnectionCaption();
    // The LLS column titles: level and frequency get (row width - 80) / 3 each.
    void updateSensorTitles();
    QIcon collapsedGlyph, expandedGlyph;

    // The page container, the receive log, "Датчики не обнаружены", the sensor area and
    // the command line.
    QWidget* container() const { return container_; }
    LogView* logView() const { return logView_; }
    QLabel* sensorsNotice() const { return sensorsNotice_; }
    QScrollArea* sensorArea() const { return sensorArea_; }
    QLineEdit* commandLine() const { return commandLine_; }

  signals:
    // A column layout pass begins (the calibration page's columns follow the same pass).
    void layingOutColumns();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildSection(const catalogue::SectionDef& def);
    QWidget* buildTitle(const catalogue::SectionDef& def, QWidget* section);
    void buildRows(const catalogue::SectionDef& def, QWidget* section);
    void buildSettings(QWidget* section);
    void buildData(QWidget* section);
    void buildSensors(QWidget* section);
    QWidget* buildSensorRow(QWidget* parent, const catalogue::SensorMember& m);
    ValueLabel* addValueLabel(QWidget* parent, const char* name, bool clearedByReset);
    void addValueField(QWidget* field, bool clearedByReset);
    // The display reset on the widgets: value fields, bars, captions, slots, sensor rows and
    // headers, the lists of refused sensors.
    void resetWidgets();
    // Sensors of a slotted group (1-wire, LLS) refused for want of a free slot: listed in a
    // row at the end of the group, hidden while the list is empty.
    void showUnslotted(catalogue::Group group, const QString& text);
    void renderSlot(int slot, quint8 parts);
    void renderValue(int slot, quint8 parts);
    void bindModel();
    const catalogue::SectionDef* sectionOf(const QToolButton* toggle) const;
    int pageWidth() const;
    QLabel* addCaption(QWidget* parent, const QString& text, int width, const char* name = nullptr,
                       bool elides = false);
    QWidget* addButtonForAction(QWidget* parent, const char* name, const char* action, const char* caption);
    void registerControl(QWidget* w, const char* name);
    void placeSection(QWidget* section, QWidget* column, bool fills);
    // Scrolls a widget of the page that took the focus into sight.
    void showFocused(QWidget* focused);

    QWidget* container_;
    LogView* logView_ = nullptr;
    QLabel* sensorsNotice_ = nullptr;
    QScrollArea* sensorArea_ = nullptr;
    QLineEdit* commandLine_ = nullptr;
    PageModel& model_;
    ActionLookup actions_;
    QHash<QByteArray, QWidget*> byName_;
    std::vector<QWidget*> valueFields_;
    std::vector<QWidget*> clearedFields_; // value fields the display reset clears
    // By model slot: the widget showing it, and for a value of the sensor area its row.
    enum class FieldKind : quint8 { None, Label, Edit, MaskEdit };
    struct SlotView {
        QWidget* widget = nullptr;
        FieldKind kind = FieldKind::None;
        SensorRow* row = nullptr;
    };
    std::vector<SlotView> slotViews_;
    std::vector<QWidget*> sensorRows_;                                // children of the sensor area, in order
    QHash<const QWidget*, const catalogue::SensorGroup*> groupOfRow_; // member rows
    QHash<const QWidget*, QWidget*> bodies_; // section -> everything under its title strip
    LlsTitleRow* llsTitles_ = nullptr;
    QHash<int, QWidget*> unslottedRows_; // by group (1-wire, LLS): the row listing refused sensors
    QLabel* connectionCaption_ = nullptr;
    const char* connectionShortTitle_ = "";
    QWidget* columns_[4] = {};
    QWidget* strip_ = nullptr; // out-of-sight strip for sections a narrow page leaves out
    int lastColumnCount_ = -1;
    int sensorCaptionWidth_ = catalogue::kSensorCaptionWidth;
};

} // namespace korvel
