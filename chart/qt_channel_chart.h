// The channel chart drawn with Qt Charts. Rows are reduced to the plot's pixel
// columns before they reach the chart (Qt Charts paints every point and slows
// down badly past a few thousand), bars are one filled area shaped like bars,
// and the axis labels under the plot are text items of the chart's own,
// because a category axis of Qt Charts drops repeated labels and cannot skip
// categories.
//
// The mouse zooms (wheel, around the cursor), pans (drag) and zooms to a
// range (Shift+drag); + and - zoom about the middle, and a double-click or
// Home shows everything again. Under
// the mouse a readout tells the record, its time and its value; a click picks
// that record. A context menu saves the chart as PNG or SVG or copies it.
//
// Further series (up to eight in all) are drawn as lines in colours told
// apart also by colour-blind eyes, with a legend whose entries hide and show
// them. Their units place them on the value axes (see placesByUnit); a pane
// below the first is a chart of its own in the same scene, sharing the
// horizontal axis, zoom, readout and marker with the first.
#pragma once

#include <QChartView>
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QLineF>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "channel_chart.h"
#include "chart_reduction.h"

class QAction;
class QAreaSeries;
class QChart;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QMenu;
class QScatterSeries;
class QValueAxis;

namespace tarvik {

// The value axis range: the values' range widened to round numbers, with
// ticks at a round step.
struct NiceRange {
    double low = 0;
    double high = 1;
    int ticks = 2;
};
// About `wantedTicks` ticks (at least 2).
NiceRange niceRange(double low, double high, int wantedTicks = 5);

// A picture size typed as "1600 x 900" (x, X, * or the multiplication sign);
// an invalid size for anything else, or for sides under 16 or over 16384.
QSize pictureSizeFrom(const QString& text);

class QtChannelChart : public QChartView, public ChannelChart {
    Q_OBJECT
  public:
    explicit QtChannelChart(QWidget* parent = nullptr);
    ~QtChannelChart() override;

    void setForm(ChartForm form) override;
    void setPenWidth(int width) override;
    void setRowCount(std::size_t rows) override;
    std::size_t rowCount() const override { return state_.rowCount(); }
    void setAutomaticCategoryScaling(bool on) override;
    void setDivisionsPerTick(int divisions) override;
    void setDivisionsPerLabel(int divisions) override;
    void setRows(ChartRows rows) override;
    void setAxis(ChartAxis axis) override;
    void setUnit(const QString& unit) override;
    void setMarkedRow(std::size_t row) override;
    void setSeriesName(const QString& name) override { state_.name = name; }
    void setMoreSeries(std::vector<ChartSeries> series) override;
    void setBounds(std::size_t series, std::vector<ChartBounds> bounds) override;
    void setAllBounds(std::vector<std::vector<ChartBounds>> all) override;
    void setStations(std::vector<StationHeard> heard) override;
    const ChartState& state() const override { return state_; }

    // The colour of series s (0 the rows' values) while several are shown.
    static QColor seriesColour(std::size_t s);
    // The colour series s is drawn in when `count` series are charted.
    static QColor shownColour(std::size_t s, std::size_t count);
    // Hides or shows series s, as a click on its legend entry does.
    void setSeriesShown(std::size_t s, bool shown);
    // The legend, one entry a series ("name (unit)"), and where each stands
    // (view coordinates); empty while one series is shown.
    QStringList legendTexts() const;
    QRectF legendEntryBox(std::size_t s) const;
    // The panes in use, and the plot area of each (view coordinates).
    int paneCount() const;
    QRectF panePlotArea(int pane) const;
    // The value axis of series s: its title and its range.
    QString seriesAxisTitle(std::size_t s) const;
    std::pair<double, double> seriesAxisRange(std::size_t s) const;
    // The points handed to Qt Charts for series s (empty while hidden), and
    // the bound lines drawn (value and colour each).
    QList<QPointF> drawnPoints(std::size_t s) const;
    std::vector<std::pair<double, QColor>> drawnBounds(std::size_t s) const;
    // The labels of the bound lines of series s: text, colour and place (view coordinates).
    struct BoundLabel {
        QString text;
        QColor colour;
        QRectF box;
    };
    std::vector<BoundLabel> drawnBoundLabels(std::size_t s) const;
    // The bar drawn at axis value x (its lowest and highest value; 0 and 0
    // between bars), if the bars' outline reaches there.
    std::optional<std::pair<double, double>> drawnBarAt(double x) const;
    // The marks drawn for series s where records share a second on the time axis.
    QList<QPointF> drawnMarks(std::size_t s) const;

    // A part of the view that other widgets cover (in the view's
    // coordinates): no axis label is put there.
    void setCoveredArea(const QRect& area);
    // The chart is drawn on white in every colour scheme, as its pictures are.
    static QColor chartBackground() { return Qt::white; }

    // The shown stretch of the horizontal axis, in records or in seconds.
    struct Span {
        double low = 0;
        double high = 0;
    };
    Span view() const { return {viewLow_, viewHigh_}; }
    Span fullView() const;
    bool isZoomed() const { return zoomed_; }
    // Zooms by `factor` (below 1 closer) keeping `x` where it is.
    void zoomAround(double x, double factor);
    void zoomTo(double low, double high);
    void panByPixels(double dx);
    void resetView();

    // Horizontal axis value at a point of the view, and back.
    double axisValueAt(const QPointF& viewPoint) const;
    double viewXOf(double axisValue) const;
    // The record nearest to a point of the view (1-based), 0 when there is none.
    std::size_t rowAt(const QPointF& viewPoint) const;
    // The records the cursor stands on at axis value x (1-based): the nearest
    // one; on the time axis every record of its second; and where a bar
    // stands for several records, every record of that bar.
    std::vector<std::size_t> rowsAtAxis(double x) const;
    // "#12  2017-03-04 10:15:00 UTC  42.5 mA" for the record nearest the point
    // (with the station that heard it when known), or a line per record when
    // several stand there.
    QString readoutAt(const QPointF& viewPoint) const;
    QString readoutOf(std::span<const std::size_t> rows) const;
    // The stations that heard record `row`, empty when none is known.
    QString stationOf(std::size_t row) const;
    // What the readout shows now (empty when hidden).
    QString readoutText() const;
    // Where the marker stands (view x), if it is shown.
    std::optional<double> markerViewX() const;
    // The cursor across every pane (view coordinates): at the records under
    // the mouse, else at the navigator's record; none when neither is in view.
    std::optional<QLineF> cursorLine() const;
    // The horizontal axis's title, empty for record positions.
    QString axisTitle() const;
    QString valueAxisTitle() const;

    // What is on screen: the labels under the plot, left to right, and the
    // number of points handed to Qt Charts for the visible series.
    QStringList shownCategoryLabels() const;
    QList<QRectF> shownLabelBoxes() const;  // in the view's coordinates
    qsizetype drawnPointCount() const;
    // Pen width in pixels for a width in the chart's units.
    static double penPixels(int width);

    // The chart as a picture of `size` (the chart's own size when empty).
    QImage picture(const QSize& size = {}) const;
    // Writes the chart to `path`, PNG or SVG by the name's ending, through a
    // temporary file. On failure returns false and says why in `error`.
    bool savePicture(const QString& path, const QSize& size, QString* error) const;
    void copyPicture(const QSize& size) const;
    // The size saved and copied pictures get; empty for the chart's size.
    void setPictureSize(const QSize& size) { pictureSize_ = size; }
    QSize pictureSize() const { return pictureSize_; }
    // Asks for a file name to save to (tests answer it themselves).
    using SaveChooser = std::function<QString(QWidget* parent, const QString& filter)>;
    void setSaveChooser(SaveChooser chooser) { chooser_ = std::move(chooser); }
    // The context menu; its actions save, copy and choose the picture size,
    // followed by the actions given here (the window adds its own).
    QMenu* makeContextMenu();
    void addMenuAction(QAction* action) { menuActions_.append(action); }

  signals:
    // A click picked this record (1-based).
    void rowClicked(std::size_t row);
    // Something went wrong while saving; the text says what.
    void pictureSaveFailed(const QString& text);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The chart's tool tip shows only beside the plot: over it, it would
    // cover the values the readout shows.
    bool event(QEvent* event) override;

  private:
    struct Pane {
        QChart* chart = nullptr;
        QValueAxis* x = nullptr;
        QValueAxis* left = nullptr;
        QValueAxis* right = nullptr;
    };
    bool several() const { return !state_.more.empty(); }
    void seriesChanged();
    Pane& paneAt(int pane);
    QValueAxis* valueAxisOf(std::size_t s) const;
    void buildSeriesLines();
    void layoutPanes();
    void placeLegend();
    void setValueAxes();
    void drawBounds();
    void drawSharedMarks();
    void placeBoundLabels();
    QList<QPointF> lineOf(std::size_t s) const;
    std::span<const double> timedValuesOf(std::size_t s) const;
    // The plots of all panes together, top to bottom.
    QRectF allPlots() const;
    void rebuildSeries();
    void rebuildTimeRows();
    void orderTimes();
    void measureValues();
    void applyForm();
    void placeDecorations();
    void placeCategoryLabels();
    void placeZoomedRowLabels();
    // One upright label of a row at axis position x, unless it would overlap
    // the one before it (which ends at lastRight) or a control.
    void placeRowLabel(double x, std::size_t row, const QFontMetrics& metrics, double& lastRight);
    void placeTimeLabels();
    QGraphicsSimpleTextItem* labelItem(std::size_t index);
    bool covered(const QRectF& rect) const;
    void setView(double low, double high);
    void showReadout(const QPointF& viewPoint);
    void placeCursor();
    // The pixel columns of the bars on the record axis: rows first+1 ..
    // first+count over `columns` columns.
    struct BarRun {
        std::size_t first = 0;
        std::size_t count = 0;
        int columns = 0;
    };
    std::vector<std::size_t> barColumnRows(double x) const;
    void saveWithDialog(const QString& filter);
    void copyInto(QtChannelChart& copy, const QSize& size) const;
    int timeLabelCount() const;
    int plotColumns() const;
    int labelStep() const;
    int tickStep() const;

    ChartState state_;
    QChart* chart_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QLineSeries* line_ = nullptr;
    QLineSeries* barUpper_ = nullptr;
    QLineSeries* barLower_ = nullptr;
    QAreaSeries* bars_ = nullptr;
    std::vector<QGraphicsSimpleTextItem*> labelItems_;
    std::size_t labelsUsed_ = 0;
    QGraphicsSimpleTextItem* axisTitle_ = nullptr;
    QGraphicsLineItem* marker_ = nullptr;
    QGraphicsLineItem* cursor_ = nullptr;
    bool hovering_ = false;
    bool forPicture_ = false;  // a copy drawn as a picture shows no readout
    QPointF hoverAt_;
    BarRun barRun_;
    QGraphicsRectItem* readoutBack_ = nullptr;
    QGraphicsSimpleTextItem* readout_ = nullptr;
    QGraphicsRectItem* rubberBand_ = nullptr;
    NiceRange valueRange_;  // of all values, kept while zooming and panning
    std::vector<std::pair<double, double>> seriesExtent_;  // lowest and highest of each series
    std::vector<ValueSummary> summaries_;                  // of each series' values
    std::vector<SeriesValues> summarised_;                 // the values each summary was made from
    std::vector<Pane> panes_;                              // panes_[0] is the first chart's
    std::vector<SeriesPlace> places_;
    std::vector<QLineSeries*> seriesLines_;
    std::vector<std::pair<std::size_t, QLineSeries*>> boundLines_;
    std::vector<std::pair<std::size_t, QScatterSeries*>> marks_;
    std::vector<QString> boundTexts_;  // of each of boundLines_
    std::vector<QGraphicsSimpleTextItem*> boundLabels_;
    std::vector<QGraphicsRectItem*> boundLabelBacks_;  // one behind each label
    std::vector<QGraphicsSimpleTextItem*> legendItems_;
    bool seriesBuilt_ = false;
    double legendHeight_ = 0;
    QList<QAction*> menuActions_;
    int builtColumns_ = 0;
    bool rebuilding_ = false;
    QRect coveredArea_;

    // Rows with a time, in time order (the time axis draws these).
    std::vector<double> timedXs_;
    std::vector<std::size_t> timedRows_;  // 1-based record positions
    std::vector<double> timedWidest_;     // see widestSteps
    SeriesValues orderedTimes_;           // the times the order above was made from
    std::size_t orderedRowCount_ = 0;
    // A series' values in time order and their summary, kept while the same
    // values are charted over the same times.
    struct TimedSeries {
        SeriesValues source;
        std::vector<double> values;
        ValueSummary summary;
    };
    std::vector<TimedSeries> timedSeries_;  // per series
    std::size_t untimedRows_ = 0;
    double timeGap_ = 0;
    double barSeconds_ = 1;

    double viewLow_ = 0.5;
    double viewHigh_ = 1.5;
    bool zoomed_ = false;

    enum class Drag { None, Pan, Band };
    Drag drag_ = Drag::None;
    QPointF pressAt_;
    Span pressView_;
    bool moved_ = false;

    QSize pictureSize_;
    SaveChooser chooser_;
};

}  // namespace tarvik
