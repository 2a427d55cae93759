/*
 * Reduces series to what a plot can draw. summarize precomputes the low and high of each 64-row
 * block, and the line reductions take a whole block at once when it falls in one pixel column.
 * reduceLine and reduceLineRows place row r at x = r + 1 and keep, per column, the extreme rows in
 * row order; reduceBars draws separate bars or a per-column envelope. For sorted positions with
 * gaps, reduceLineAt, sharedPlacePoints and reduceBarsAt all use placesApart to choose between
 * per-row and per-column drawing. Summaries and widestSteps must come from the same values and xs
 * that the reductions receive.
 */
#include "chart_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace tarvik {
namespace {

// Column of the 0-based row r when n rows share `columns` pixel columns.
std::size_t columnOf(std::size_t r, std::size_t n, std::size_t columns) { return r * columns / n; }

// The bar column that row r's place (r + 1, the middle of its category) falls
// in, when n rows' categories are shared out over `columns` columns of equal
// width: the bar drawn there then holds the row the cursor finds there.
std::size_t barColumnOf(std::size_t r, std::size_t n, std::size_t columns) {
    // Example with n = 3 and columns = 2: r = 0 gives 2/6 = 0, r = 1 gives 6/6 = 1, and r = 2
    // gives 10/6 = 1.
    return (2 * r + 1) * columns / (2 * n);
}

}  // namespace

double drawableValue(double v) { return std::isfinite(v) ? v : 0.0; }

// False only for an empty summary. Blocks hold drawable values, so low and high are finite.
bool ValueSummary::extent(double& low, double& high) const {
    if (blocks.empty()) return false;
    low = blocks.front().low;
    high = blocks.front().high;
    for (const Block& b : blocks) {
        low = std::min(low, b.low);
        high = std::max(high, b.high);
    }
    return true;
}

// Block b covers rows b*kRows on; the last block may be shorter, e.g. 130 values give blocks of
// 64, 64 and 2 rows. Strict comparisons keep the first row holding each extreme.
ValueSummary summarize(std::span<const double> values) {
    ValueSummary summary;
    const std::size_t n = values.size();
    summary.blocks.reserve((n + ValueSummary::kRows - 1) / ValueSummary::kRows);
    for (std::size_t from = 0; from < n; from += ValueSummary::kRows) {
        const std::size_t to = std::min(n, from + ValueSummary::kRows);
        ValueSummary::Block block{drawableValue(values[from]), drawableValue(values[from]), from,
                                  from};
        for (std::size_t r = from + 1; r < to; ++r) {
            const double v = drawableValue(values[r]);
            if (v < block.low) {
                block.low = v;
                block.lowRow = r;
            }
            if (v > block.high) {
                block.high = v;
                block.highRow = r;
            }
        }
        summary.blocks.push_back(block);
    }
    return summary;
}

QList<QPointF> reduceLine(std::span<const double> values, int columns) {
    // With an empty summary no block qualifies, so every row is read.
    return reduceLineRows(values, ValueSummary{}, 0, values.size(), columns);
}

QList<QPointF> reduceLineRows(std::span<const double> values, const ValueSummary& summary,
                              std::size_t first, std::size_t stop, int columns) {
    // Clamping stop first, then first to stop, turns a range that is reversed or past the end into
    // zero rows and no points.
    stop = std::min(stop, values.size());
    first = std::min(first, stop);
    const std::size_t n = stop - first;
    const std::size_t c = static_cast<std::size_t>(std::max(columns, 1));
    constexpr std::size_t kRun = ValueSummary::kRows;
    QList<QPointF> points;
    // With at most two rows per column, reducing would keep about as many points, so every row is
    // kept as it is, e.g. 300 rows over 200 columns.
    if (n <= 2 * c) {
        points.reserve(static_cast<qsizetype>(n));
        for (std::size_t r = first; r < stop; ++r) {
            points.append(QPointF(static_cast<double>(r + 1), drawableValue(values[r])));
        }
        return points;
    }
    points.reserve(static_cast<qsizetype>(2 * c));
    // Columns are counted from first: with n = 1000 and c = 100, rows first .. first+9 share
    // column 0.
    auto columnOfRow = [&](std::size_t r) { return columnOf(r - first, n, c); };
    std::size_t r = first;
    while (r < stop) {
        const std::size_t column = columnOfRow(r);
        std::size_t low = r;
        std::size_t high = r;
        double lowValue = drawableValue(values[r]);
        double highValue = lowValue;
        std::size_t end = r + 1;
        while (end < stop) {
            // A whole run within the column: its summary stands for its rows.
            const std::size_t b = end / kRun;
            if (end % kRun == 0 && end + kRun <= stop && b < summary.blocks.size() &&
                columnOfRow(end + kRun - 1) == column) {
                const ValueSummary::Block& block = summary.blocks[b];
                if (block.low < lowValue) {
                    lowValue = block.low;
                    low = block.lowRow;
                }
                if (block.high > highValue) {
                    highValue = block.high;
                    high = block.highRow;
                }
                end += kRun;
                continue;
            }
            if (columnOfRow(end) != column) break;
            const double v = drawableValue(values[end]);
            if (v < lowValue) {
                lowValue = v;
                low = end;
            }
            if (v > highValue) {
                highValue = v;
                high = end;
            }
            ++end;
        }
        // The two extremes are emitted in row order, so the line passes them as the data does.
        // When one row holds both, as in a flat or one-row column, there is a single point.
        const std::size_t a = std::min(low, high);
        const std::size_t b = std::max(low, high);
        points.append(QPointF(static_cast<double>(a + 1), drawableValue(values[a])));
        if (b != a) points.append(QPointF(static_cast<double>(b + 1), drawableValue(values[b])));
        r = end;
    }
    return points;
}

BarShape reduceBars(std::span<const double> values, int columns) {
    const std::size_t n = values.size();
    const std::size_t c = static_cast<std::size_t>(std::max(columns, 1));
    BarShape shape;
    if (n == 0) return shape;
    bool anyNegative = false;

    // Each row gets its own four-corner bar. upper holds the part above 0 and lower the part
    // below; lower is only built when some value is negative, and otherwise it becomes the
    // baseline further down.
    if (n <= c) {
        shape.upper.reserve(static_cast<qsizetype>(4 * n));
        for (std::size_t r = 0; r < n; ++r) {
            const double x = static_cast<double>(r + 1);
            const double v = drawableValue(values[r]);
            anyNegative = anyNegative || v < 0;
            const double top = std::max(v, 0.0);
            shape.upper.append({QPointF(x - kBarHalfWidth, 0), QPointF(x - kBarHalfWidth, top),
                                QPointF(x + kBarHalfWidth, top), QPointF(x + kBarHalfWidth, 0)});
        }
        if (anyNegative) {
            shape.lower.reserve(static_cast<qsizetype>(4 * n));
            for (std::size_t r = 0; r < n; ++r) {
                const double x = static_cast<double>(r + 1);
                const double bottom = std::min(drawableValue(values[r]), 0.0);
                shape.lower.append(
                    {QPointF(x - kBarHalfWidth, 0), QPointF(x - kBarHalfWidth, bottom),
                     QPointF(x + kBarHalfWidth, bottom), QPointF(x + kBarHalfWidth, 0)});
            }
        }
    } else {
        // Column j spans categories j*n/c .. (j+1)*n/c; neighbouring columns touch.
        const double width = static_cast<double>(n) / static_cast<double>(c);
        shape.upper.reserve(static_cast<qsizetype>(2 * c + 2));
        shape.lower.reserve(static_cast<qsizetype>(2 * c + 2));
        // Categories sit at x = 1 .. n, so together they span 0.5 .. n + 0.5, and the envelope
        // starts and ends on the baseline at those edges. With n = 1000 and c = 100, column j
        // spans 0.5 + 10j to 10.5 + 10j.
        const double left = 0.5;
        shape.upper.append(QPointF(left, 0));
        shape.lower.append(QPointF(left, 0));
        std::size_t r = 0;
        while (r < n) {
            const std::size_t column = barColumnOf(r, n, c);
            // Starting at 0 makes every column's bar include 0, whatever the sign of its values.
            double high = 0;
            double low = 0;
            // Consecutive rows with the same bar column form one step of the envelope.
            while (r < n && barColumnOf(r, n, c) == column) {
                const double v = drawableValue(values[r]);
                high = std::max(high, v);
                low = std::min(low, v);
                ++r;
            }
            anyNegative = anyNegative || low < 0;
            const double x0 = left + static_cast<double>(column) * width;
            const double x1 = left + static_cast<double>(column + 1) * width;
            shape.upper.append({QPointF(x0, high), QPointF(x1, high)});
            shape.lower.append({QPointF(x0, low), QPointF(x1, low)});
        }
        shape.upper.append(QPointF(left + static_cast<double>(n), 0));
        shape.lower.append(QPointF(left + static_cast<double>(n), 0));
        // A lower edge that never leaves 0 is dropped, and the baseline built below replaces it.
        if (!anyNegative) shape.lower.clear();
    }
    if (shape.lower.isEmpty()) {
        // The baseline under bars that are all at or above 0.
        shape.lower = {QPointF(shape.upper.front().x(), 0), QPointF(shape.upper.back().x(), 0)};
    }
    return shape;
}

}  // namespace tarvik

namespace tarvik {
namespace {

// First row at or after x, and first row after x.
std::size_t firstAtOrAfter(std::span<const double> xs, double x) {
    // xs must be sorted ascending for the binary search.
    return static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
}
std::size_t firstAfter(std::span<const double> xs, double x) {
    return static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
}

// The row range in view, widened by one row at each side.
std::pair<std::size_t, std::size_t> rowsAround(std::span<const double> xs, double low,
                                               double high) {
    // Example: xs = {0, 10, 20, 30}, low = 12, high = 18 give first = end = 2, which widens to
    // rows 1 .. 2, at 10 and 20, so the line crosses the whole view.
    std::size_t first = firstAtOrAfter(xs, low);
    std::size_t end = firstAfter(xs, high);
    if (first > 0) --first;
    if (end < xs.size()) ++end;
    return {first, end};
}

// Whether the distinct positions of rows first..end-1 stand two columns apart.
bool placesApart(std::span<const double> xs, std::size_t first, std::size_t end, double perColumn) {
    // A step of 0 is skipped, so rows sharing a position do not count against being apart; any
    // other step under two columns' width does. A range of zero or one row counts as apart.
    for (std::size_t r = first + 1; r < end; ++r) {
        const double step = xs[r] - xs[r - 1];
        if (step != 0 && step < 2 * perColumn) return false;
    }
    return true;
}

const QPointF kBreak(std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::quiet_NaN());

}  // namespace

// Uses the same block layout as summarize, so widest[b] pairs with blocks[b]. The step into a
// block from the one before is not counted, and a one-row block gives 0; e.g. xs {0, 1, 5} gives
// {4}.
std::vector<double> widestSteps(std::span<const double> xs) {
    std::vector<double> widest;
    widest.reserve(xs.size() / ValueSummary::kRows + 1);
    for (std::size_t from = 0; from < xs.size(); from += ValueSummary::kRows) {
        const std::size_t to = std::min(xs.size(), from + ValueSummary::kRows);
        double step = 0;
        for (std::size_t r = from + 1; r < to; ++r) step = std::max(step, xs[r] - xs[r - 1]);
        widest.push_back(step);
    }
    return widest;
}

QList<QPointF> reduceLineAt(const PlacedRows& rows, double low, double high, int columns,
                            const RowRuns& runs) {
    QList<QPointF> points;
    // The shorter of xs and values bounds the rows. No rows, or a view with high not above low,
    // gives no points.
    const std::size_t n = std::min(rows.xs.size(), rows.values.size());
    if (n == 0 || !(high > low)) return points;
    const auto [first, end] = rowsAround(rows.xs.first(n), low, high);
    const double perColumn = (high - low) / std::max(columns, 1);
    // floor lets rows left of low take negative columns: with low = 0 and perColumn = 2, x = -1
    // falls in column -1.
    auto columnOfX = [&](double x) { return std::floor((x - low) / perColumn); };
    constexpr std::size_t kRun = ValueSummary::kRows;
    // A block can be taken only where both the summary and widest have an entry.
    const std::size_t summarized =
        runs.summary == nullptr ? 0 : std::min(runs.summary->blocks.size(), runs.widest.size());
    if (placesApart(rows.xs, first, end, perColumn)) {
        // A point per position, at the mean of its rows.
        for (std::size_t r = first; r < end;) {
            const double x = rows.xs[r];
            if (r > first && x - rows.xs[r - 1] > rows.gap) points.append(kBreak);
            double sum = 0;
            std::size_t count = 0;
            // Rows at one position are averaged: values 2 and 4 at x = 7 give the point (7, 3).
            for (; r < end && rows.xs[r] == x; ++r, ++count) sum += drawableValue(rows.values[r]);
            points.append(QPointF(x, sum / static_cast<double>(count)));
        }
        return points;
    }
    points.reserve(static_cast<qsizetype>(std::min<std::size_t>(
        end - first, 4 * static_cast<std::size_t>(std::max(columns, 1)) + 4)));
    std::size_t r = first;
    double lastX = 0;
    bool any = false;
    while (r < end) {
        const double column = columnOfX(rows.xs[r]);
        std::size_t lowRow = r;
        std::size_t highRow = r;
        double lowValue = drawableValue(rows.values[r]);
        double highValue = lowValue;
        std::size_t next = r + 1;
        // A column's rows stay together unless a gap parts them.
        while (next < end) {
            // joined checks the step into next; the block test below then relies on widest[b] to
            // check the steps inside the block.
            const bool joined = rows.xs[next] - rows.xs[next - 1] <= rows.gap;
            const std::size_t b = next / kRun;
            // A whole run in the column without a gap: its summary stands for its rows.
            if (joined && next % kRun == 0 && next + kRun <= end && b < summarized &&
                runs.widest[b] <= rows.gap && columnOfX(rows.xs[next + kRun - 1]) == column) {
                const ValueSummary::Block& block = runs.summary->blocks[b];
                if (block.low < lowValue) {
                    lowValue = block.low;
                    lowRow = block.lowRow;
                }
                if (block.high > highValue) {
                    highValue = block.high;
                    highRow = block.highRow;
                }
                next += kRun;
                continue;
            }
            // A gap ends the group even inside one column, so a column can give several groups,
            // each with its own extremes.
            if (!joined || columnOfX(rows.xs[next]) != column) break;
            const double v = drawableValue(rows.values[next]);
            if (v < lowValue) {
                lowValue = v;
                lowRow = next;
            }
            if (v > highValue) {
                highValue = v;
                highRow = next;
            }
            ++next;
        }
        // The break goes before the group when the gap is measured from the previous group's last
        // row.
        if (any && rows.xs[r] - lastX > rows.gap) points.append(kBreak);
        const std::size_t a = std::min(lowRow, highRow);
        const std::size_t b = std::max(lowRow, highRow);
        points.append(QPointF(rows.xs[a], drawableValue(rows.values[a])));
        if (b != a) points.append(QPointF(rows.xs[b], drawableValue(rows.values[b])));
        // next - 1 may be the last row of a block that was taken whole, which is the last row the
        // group covers.
        lastX = rows.xs[next - 1];
        any = true;
        r = next;
    }
    return points;
}

// Uses the same widened range and placesApart test as reduceLineAt, so marks appear exactly when
// that function averages shared positions. A row counts as shared when its neighbour in the whole
// list, even one outside the range, has the same position.
QList<QPointF> sharedPlacePoints(const PlacedRows& rows, double low, double high, int columns) {
    QList<QPointF> points;
    const std::size_t n = std::min(rows.xs.size(), rows.values.size());
    if (n == 0 || !(high > low)) return points;
    const auto [first, end] = rowsAround(rows.xs.first(n), low, high);
    const double perColumn = (high - low) / std::max(columns, 1);
    if (!placesApart(rows.xs, first, end, perColumn)) return points;
    for (std::size_t r = first; r < end; ++r) {
        const bool shared =
            (r > 0 && rows.xs[r - 1] == rows.xs[r]) || (r + 1 < n && rows.xs[r + 1] == rows.xs[r]);
        if (shared) points.append(QPointF(rows.xs[r], drawableValue(rows.values[r])));
    }
    return points;
}

BarShape reduceBarsAt(const PlacedRows& rows, double low, double high, int columns,
                      double barWidth) {
    BarShape shape;
    const std::size_t n = std::min(rows.xs.size(), rows.values.size());
    if (n == 0 || !(high > low)) return shape;
    const double perColumn = (high - low) / std::max(columns, 1);
    // The range is widened by barWidth on each side, so bars reaching into the view from outside
    // are kept.
    const std::size_t first = firstAtOrAfter(rows.xs.first(n), low - barWidth);
    const std::size_t end = firstAfter(rows.xs.first(n), high + barWidth);
    // Bars a row each while the rows stand apart; else envelopes per column.
    if (placesApart(rows.xs, first, end, perColumn)) {
        // A bar never reaches into its neighbours' share of the gap between them.
        double previous = first > 0 ? rows.xs[first - 1] : -std::numeric_limits<double>::infinity();
        for (std::size_t r = first; r < end;) {
            const double x = rows.xs[r];
            std::size_t shared = r;
            while (shared < end && rows.xs[shared] == x) ++shared;
            const double next =
                shared < n ? rows.xs[shared] : std::numeric_limits<double>::infinity();
            // Example: barWidth 0.7, x = 10, previous 9 and next 10.5 give min(0.35, 0.35, 0.175)
            // = 0.175.
            const double half = std::min(
                {barWidth / 2, kBarHalfWidth * (x - previous), kBarHalfWidth * (next - x)});
            previous = x;
            // Records stamped alike stand side by side in their second's width,
            // each with its own value.
            const double width = 2 * half / static_cast<double>(shared - r);
            for (double left = x - half; r < shared; ++r, left += width) {
                const double v = drawableValue(rows.values[r]);
                const double top = std::max(v, 0.0);
                const double bottom = std::min(v, 0.0);
                // Every row adds a quad to both edges; the edge for the sign the value lacks is a
                // zero-height quad on the baseline.
                shape.upper.append({QPointF(left, 0), QPointF(left, top),
                                    QPointF(left + width, top), QPointF(left + width, 0)});
                shape.lower.append({QPointF(left, 0), QPointF(left, bottom),
                                    QPointF(left + width, bottom), QPointF(left + width, 0)});
            }
        }
        return shape;
    }
    // Neighbouring columns with rows touch; a column without rows is empty.
    double lastColumn = 0;
    double lastRight = 0;
    bool any = false;
    std::size_t r = first;
    while (r < end) {
        // floor puts the rows of each perColumn-wide slice from low in one column, and the loop
        // below gathers consecutive rows of that column.
        const double column = std::floor((rows.xs[r] - low) / perColumn);
        double top = 0;
        double bottom = 0;
        while (r < end && std::floor((rows.xs[r] - low) / perColumn) == column) {
            const double v = drawableValue(rows.values[r]);
            top = std::max(top, v);
            bottom = std::min(bottom, v);
            ++r;
        }
        const double x0 = low + column * perColumn;
        const double x1 = x0 + perColumn;
        // When the first column starts, or a column follows a skipped one, the shape drops to the
        // baseline, closing the previous piece at its right edge. Columns 3, 4 and 7 thus give one
        // piece over 3 to 4 and one over 7.
        if (!any || column != lastColumn + 1) {
            if (any) {
                shape.upper.append(QPointF(lastRight, 0));
                shape.lower.append(QPointF(lastRight, 0));
            }
            shape.upper.append(QPointF(x0, 0));
            shape.lower.append(QPointF(x0, 0));
        }
        shape.upper.append({QPointF(x0, top), QPointF(x1, top)});
        shape.lower.append({QPointF(x0, bottom), QPointF(x1, bottom)});
        lastColumn = column;
        lastRight = x1;
        any = true;
    }
    // Closes the last piece on the baseline; with no rows both edges stay empty.
    if (any) {
        shape.upper.append(QPointF(lastRight, 0));
        shape.lower.append(QPointF(lastRight, 0));
    }
    return shape;
}

}  // namespace tarvik
