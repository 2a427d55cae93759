/*
 * Reduces a series before drawing to a few points per pixel column, so that any number of rows
 * draws in time set by the width. columnOf spreads rows evenly over the columns; reduceLine keeps
 * each column's lowest and highest value in row order, and reduceBars builds an outline above zero
 * and one below. Values that are not finite are drawn as 0 throughout, and x is the 1-based
 * category position.
 */
#include "chart_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tarvik {
namespace {

// Column of the 0-based row r when n rows share `columns` pixel columns.
std::size_t columnOf(std::size_t r, std::size_t n, std::size_t columns) {
    // Example with 10 rows over 4 columns: rows 0 to 2 fall in column 0, rows 3 and 4 in column 1,
    // rows 5 to 7 in column 2 and rows 8 and 9 in column 3.
    return r * columns / n;
}

}  // namespace

// NaN and infinities are drawn at 0.
double drawableValue(double v) { return std::isfinite(v) ? v : 0.0; }

QList<QPointF> reduceLine(std::span<const double> values, int columns) {
    const std::size_t n = values.size();
    // Fewer than one column is taken as one.
    const std::size_t c = static_cast<std::size_t>(std::max(columns, 1));
    QList<QPointF> points;
    // Up to two points per column drop nothing, so every value is kept.
    if (n <= 2 * c) {
        points.reserve(static_cast<qsizetype>(n));
        for (std::size_t r = 0; r < n; ++r) {
            points.append(QPointF(static_cast<double>(r + 1), drawableValue(values[r])));
        }
        return points;
    }
    points.reserve(static_cast<qsizetype>(2 * c));
    std::size_t r = 0;
    while (r < n) {
        const std::size_t column = columnOf(r, n, c);
        std::size_t low = r;
        std::size_t high = r;
        std::size_t end = r + 1;
        // low and high start at the column's first row; on ties the earliest row stays.
        while (end < n && columnOf(end, n, c) == column) {
            if (drawableValue(values[end]) < drawableValue(values[low])) low = end;
            if (drawableValue(values[end]) > drawableValue(values[high])) high = end;
            ++end;
        }
        // The two extremes go out in row order so the line never runs back; a column whose
        // extremes are one row gives a single point.
        const std::size_t first = std::min(low, high);
        const std::size_t second = std::max(low, high);
        points.append(QPointF(static_cast<double>(first + 1), drawableValue(values[first])));
        if (second != first) {
            points.append(QPointF(static_cast<double>(second + 1), drawableValue(values[second])));
        }
        r = end;
    }
    return points;
}

BarShape reduceBars(std::span<const double> values, int columns) {
    const std::size_t n = values.size();
    const std::size_t c = static_cast<std::size_t>(std::max(columns, 1));
    BarShape shape;
    // The early return keeps the baseline step at the end from reading front() of an empty
    // outline.
    if (n == 0) return shape;
    bool anyNegative = false;

    if (n <= c) {
        // One rectangle per row from 0 up to max(v, 0), kBarHalfWidth either side of the row's x.
        shape.upper.reserve(static_cast<qsizetype>(4 * n));
        for (std::size_t r = 0; r < n; ++r) {
            const double x = static_cast<double>(r + 1);
            const double v = drawableValue(values[r]);
            anyNegative = anyNegative || v < 0;
            const double top = std::max(v, 0.0);
            shape.upper.append({QPointF(x - kBarHalfWidth, 0), QPointF(x - kBarHalfWidth, top),
                                QPointF(x + kBarHalfWidth, top), QPointF(x + kBarHalfWidth, 0)});
        }
        // The outline below zero is built only when some value is negative.
        if (anyNegative) {
            shape.lower.reserve(static_cast<qsizetype>(4 * n));
            for (std::size_t r = 0; r < n; ++r) {
                const double x = static_cast<double>(r + 1);
                const double bottom = std::min(drawableValue(values[r]), 0.0);
                shape.lower.append({QPointF(x - kBarHalfWidth, 0), QPointF(x - kBarHalfWidth, bottom),
                                    QPointF(x + kBarHalfWidth, bottom),
                                    QPointF(x + kBarHalfWidth, 0)});
            }
        }
    } else {
        // Column j spans categories j*n/c .. (j+1)*n/c; neighbouring columns touch.
        const double width = static_cast<double>(n) / static_cast<double>(c);
        shape.upper.reserve(static_cast<qsizetype>(2 * c + 2));
        shape.lower.reserve(static_cast<qsizetype>(2 * c + 2));
        // 0.5 is the left edge of category 1, and n + 0.5 the right edge of the last.
        const double left = 0.5;
        shape.upper.append(QPointF(left, 0));
        shape.lower.append(QPointF(left, 0));
        std::size_t r = 0;
        while (r < n) {
            const std::size_t column = columnOf(r, n, c);
            // Starting at 0 makes a column of only positive values reach down to 0, and one of
            // only negative values up to 0.
            double high = 0;
            double low = 0;
            while (r < n && columnOf(r, n, c) == column) {
                const double v = drawableValue(values[r]);
                high = std::max(high, v);
                low = std::min(low, v);
                ++r;
            }
            anyNegative = anyNegative || low < 0;
            // Example with 10 rows over 4 columns: width 2.5, so column 1 runs from 3.0 to 5.5.
            const double x0 = left + static_cast<double>(column) * width;
            const double x1 = left + static_cast<double>(column + 1) * width;
            shape.upper.append({QPointF(x0, high), QPointF(x1, high)});
            shape.lower.append({QPointF(x0, low), QPointF(x1, low)});
        }
        shape.upper.append(QPointF(left + static_cast<double>(n), 0));
        shape.lower.append(QPointF(left + static_cast<double>(n), 0));
        if (!anyNegative) shape.lower.clear();
    }
    if (shape.lower.isEmpty()) {
        // The baseline under bars that are all at or above 0.
        shape.lower = {QPointF(shape.upper.front().x(), 0), QPointF(shape.upper.back().x(), 0)};
    }
    return shape;
}

}  // namespace tarvik
