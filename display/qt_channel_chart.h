// The channel chart drawn with Qt Charts. Rows are reduced to the plot's pixel
// columns before they reach the chart (Qt Charts paints every point and slows
// down badly past a few thousand), bars are one filled area shaped like bars,
// and the category labels are text items placed under the plot, because a
// category axis of Qt Charts drops repeated labels and cannot skip categories.
#pragma once

#include <QChartView>
#include <QStringList>
#include <vector>

#include "channel_chart.h"

class QAreaSeries;
class QChart;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

namespace tarvik {

// The value axis range: the values' range widened to round numbers, with
// ticks at a round step.
struct NiceRange {
    double low = 0;
    double high = 1;
    int ticks = 2;
};
NiceRange niceRange(double low, double high);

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
    const ChartState& state() const override { return state_; }

    // What is on screen: the category labels shown, left to right, and the
    // number of points handed to Qt Charts for the visible series.
    QStringList shownCategoryLabels() const;
    qsizetype drawnPointCount() const;
    // Pen width in pixels for a width in the chart's units.
    static double penPixels(int width);

private:
    void rebuildSeries();
    void applyForm();
    void placeCategoryLabels();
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
    int builtColumns_ = 0;
    bool rebuilding_ = false;
};

}  // namespace tarvik
