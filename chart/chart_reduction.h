// Reduces a chart's rows to what a plot of a given pixel width can show: at
// most about two points per pixel column for a line, one envelope step per
// column for bars. Category i (1-based) lies at x = i.
#pragma once

#include <QList>
#include <QPointF>
#include <cstddef>
#include <span>
#include <vector>

namespace tarvik {

// Half the width of a bar in categories; the rest of each category is the gap.
inline constexpr double kBarHalfWidth = 0.35;

// A value as the chart draws it: not-a-number and infinities as 0.
double drawableValue(double v);

// The lowest and highest drawable value of each run of kRows rows and where
// each first occurs, built once per series: a reduction takes a run that lies
// within one pixel column from here instead of reading its rows again.
struct ValueSummary {
    static constexpr std::size_t kRows = 64;
    struct Block {
        double low = 0;
        double high = 0;
        std::size_t lowRow = 0;  // 0-based, the first row holding `low`
        std::size_t highRow = 0;
    };
    std::vector<Block> blocks;  // blocks[b] covers rows b*kRows .. b*kRows+kRows-1
    // Lowest and highest of all values; false for no values.
    bool extent(double& low, double& high) const;
};
ValueSummary summarize(std::span<const double> values);

// Points of a line through every value, or per pixel column the column's lowest
// and highest value in the order they occur, so the drawn line covers the same pixels.
QList<QPointF> reduceLine(std::span<const double> values, int columns);
// The same for rows first .. end-1 of `values` (x = row + 1) over `columns`
// columns, with runs taken from `summary` (a summary of all of `values`).
QList<QPointF> reduceLineRows(std::span<const double> values, const ValueSummary& summary,
                              std::size_t first, std::size_t end, int columns);

// A filled bar shape between `upper` and `lower` (drawn as one area). With one
// column or more per bar every bar is drawn with its gap; with more bars than
// columns each column becomes one bar from its lowest to its highest value,
// always including 0.
struct BarShape {
    QList<QPointF> upper;
    QList<QPointF> lower;
};
BarShape reduceBars(std::span<const double> values, int columns);

}  // namespace tarvik

namespace tarvik {

// Rows at increasing positions xs (seconds on a time axis), shown from `low`
// to `high` over `columns` pixel columns. Two neighbouring rows further than
// `gap` apart have nothing drawn between them.
struct PlacedRows {
    std::span<const double> xs;
    std::span<const double> values;
    double gap = 0;
};
// A summary of the rows' values and the widest step between neighbouring
// rows within each of its runs (see widestSteps), to spare reading rows.
struct RowRuns {
    const ValueSummary* summary = nullptr;
    std::span<const double> widest;
};
// Per run of ValueSummary::kRows positions the widest step between neighbours in it.
std::vector<double> widestSteps(std::span<const double> xs);

// The line through the rows in view (and the nearest row beyond each edge),
// per pixel column the lowest and highest value in the order they occur; a
// gap breaks the line with a not-a-number point. While the positions in view
// stand apart (see sharedPlacePoints), rows of one position give one point at
// their mean rather than a run up and down at one place.
QList<QPointF> reduceLineAt(const PlacedRows& rows, double low, double high, int columns,
                            const RowRuns& runs = {});

// Where rows share a position (records stamped with one second) and the
// positions in view stand at least two pixel columns apart: every such row
// as a point, to be drawn as a mark. Empty otherwise: the line's columns
// then show them.
QList<QPointF> sharedPlacePoints(const PlacedRows& rows, double low, double high, int columns);

// Bars at the rows in view: each row a bar `barWidth` wide while bars are at
// least two pixels apart (rows of one position share its width side by side,
// each bar its own row's value), otherwise one bar per pixel column holding rows, from
// its lowest to its highest value (always including 0). Nothing stands where
// no row is.
BarShape reduceBarsAt(const PlacedRows& rows, double low, double high, int columns,
                      double barWidth);

}  // namespace tarvik
