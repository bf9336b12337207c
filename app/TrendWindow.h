#pragma once
// The trend window: values of the page over time, several overlaid, on a time axis and a
// value axis per unit. Wheel zooms the time axis, a drag pans it, a double click shows
// everything again; the value and time under the cursor are shown below the chart. It
// follows live data at the page's refresh rate and redraws only when a value arrived.
//
// Each series gets at most two points per pixel column (the minimum and maximum there,
// ValueHistory::plotPoints), so a long run draws as fast as a short one.

#include "trend/TrendStore.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QListWidget;
class QPushButton;
class QValueAxis;

namespace korvel {

class PageModel;

class TrendWindow : public QWidget {
    Q_OBJECT
  public:
    // Asks for a file to write (proposed name, filter); empty: cancelled.
    using FileChooser =
        std::function<QString(QWidget* parent, const QString& proposed, const QString& filter)>;

    TrendWindow(TrendStore& store, const PageModel& values, QWidget* parent = nullptr);
    ~TrendWindow() override;

    // Overlays a value (an index of trendFields()); answers false for one that is not kept.
    bool addField(int fieldIndex);
    void removeField(int fieldIndex);
    QList<int> fields() const;
    // The value CSV export and the list act on.
    int currentField() const;
    void setCurrentField(int fieldIndex);

    // Time range shown: everything, the newest span following live data, or fixed.
    enum class Range { All, Follow, Fixed };
    Range range() const { return range_; }
    void showAll();
    void setTimeRange(qint64 from, qint64 to); // fixed
    qint64 shownFrom() const { return from_; }
    qint64 shownTo() const { return to_; }
    // Zooms the time axis by factor (below 1: in) around the time at x of the plot.
    void zoomAt(double factor, qint64 anchor);

    // Redraws from the store now (the refresh timer calls this after new values).
    void refresh();
    int refreshCount() const { return refreshes_; }
    // What the chart draws for a value: its points, in time order.
    QList<QPointF> seriesPoints(int fieldIndex) const;

    // "Экспорт CSV": the current value's samples held, whole or not at all. Answers the
    // message shown (what was written, or why not).
    QString exportCsv(const QString& path);
    // "Сохранить PNG": the chart as shown.
    QString savePng(const QString& path);
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // The value and time under a point of the chart view ("12:00:01.250  Внешнее питание: 12,7 В").
    QString readoutAt(const QPointF& viewPos) const;
    QString readout() const;
    QString status() const;
    QChartView* chartView() const { return view_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    struct Shown {
        QLineSeries* series = nullptr;
        QValueAxis* axis = nullptr;
    };
    QString titleOf(int fieldIndex) const;
    QString legendText(int fieldIndex) const;
    QValueAxis* axisForUnit(const QString& unit);
    void dropUnusedAxes();
    void updateAddList();
    void updateRange();
    void arm();
    void chooseAndExport();
    void chooseAndSavePng();
    QString proposedName(const QString& what, const QString& suffix) const;
    void setStatus(const QString& text);
    qint64 timeAtX(double x) const;

    TrendStore& store_;
    const PageModel& values_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    std::map<QString, QValueAxis*> unitAxes_;
    std::map<int, Shown> shown_;
    QListWidget* list_ = nullptr;
    QComboBox* addBox_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer refreshTimer_;
    FileChooser chooser_;
    Range range_ = Range::All;
    qint64 span_ = 0; // width of the followed range
    qint64 from_ = 0, to_ = 0;
    int refreshes_ = 0;
    bool dragging_ = false;
    QPointF dragStart_;
    qint64 dragFrom_ = 0, dragTo_ = 0;
};

} // namespace korvel
