// The reduction of many rows to the plot's pixel columns.
#include "chart_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace tarvik {
namespace {

class ReductionTest : public ::testing::Test {
  protected:
    std::vector<double> randomValues(std::size_t n) {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> value(-50, 100);
        std::vector<double> v(n);
        for (double& x : v) x = value(random);
        return v;
    }
};

// Every pixel column keeps the lowest and the highest value that falls in it,
// so the reduced line covers the same pixels as the full one.
TEST_F(ReductionTest, LineKeepsEachColumnsExtremes) {
    const std::vector<double> v = randomValues(100000);
    const int columns = 600;
    const QList<QPointF> points = reduceLine(v, columns);
    EXPECT_LE(points.size(), 2 * columns);
    std::vector<double> low(columns, 1e9);
    std::vector<double> high(columns, -1e9);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::size_t c = i * columns / v.size();
        low[c] = std::min(low[c], v[i]);
        high[c] = std::max(high[c], v[i]);
    }
    std::vector<double> seenLow(columns, 1e9);
    std::vector<double> seenHigh(columns, -1e9);
    double lastX = 0;
    for (const QPointF& p : points) {
        EXPECT_GT(p.x(), lastX);
        lastX = p.x();
        const auto c = static_cast<std::size_t>(p.x() - 1) * columns / v.size();
        seenLow[c] = std::min(seenLow[c], p.y());
        seenHigh[c] = std::max(seenHigh[c], p.y());
    }
    EXPECT_EQ(seenLow, low);
    EXPECT_EQ(seenHigh, high);
}

TEST_F(ReductionTest, FewRowsAreDrawnOneBarEach) {
    const std::vector<double> v{3, -2, 0, qQNaN()};
    const BarShape shape = reduceBars(v, 600);
    ASSERT_EQ(shape.upper.size(), 16);
    EXPECT_EQ(shape.upper[1], QPointF(1 - kBarHalfWidth, 3));
    EXPECT_EQ(shape.upper[6], QPointF(2 + kBarHalfWidth, 0));
    EXPECT_EQ(shape.lower[5], QPointF(2 - kBarHalfWidth, -2));
    EXPECT_EQ(shape.upper[13], QPointF(4 - kBarHalfWidth, 0));  // not-a-number as 0

    const QList<QPointF> line = reduceLine(v, 600);
    EXPECT_EQ(line.size(), 4);
    EXPECT_EQ(line[3], QPointF(4, 0));
}

TEST_F(ReductionTest, ManyBarsBecomeOneEnvelopePerColumnIncludingZero) {
    std::vector<double> v(1000, 5.0);
    v[0] = -4;   // column 0
    v[999] = 9;  // the last column
    const BarShape shape = reduceBars(v, 100);
    EXPECT_EQ(shape.upper.size(), 2 * 100 + 2);
    EXPECT_EQ(shape.upper[1].y(), 5);
    EXPECT_EQ(shape.lower[1].y(), -4);
    EXPECT_EQ(shape.lower[3].y(), 0);
    EXPECT_EQ(shape.upper[200].y(), 9);
    EXPECT_DOUBLE_EQ(shape.upper.back().x(), 1000.5);
}

// Runs of rows are taken from their summary: a peak on either side of a
// run's edge, in a run cut by the view's edge or repeated within a run must
// come out as reading every row gives it.
struct SummaryCase {
    const char* what;
    std::size_t first;
    std::size_t end;
    int columns;
};

class SummaryTest : public ::testing::TestWithParam<SummaryCase> {
  public:
    static constexpr std::size_t kRun = ValueSummary::kRows;
    static constexpr std::size_t kRows = 40 * kRun + 17;
    // Flat rows with peaks and dips right at run edges, a peak twice in one
    // run, and a value that is not a number.
    static std::vector<double> peaked() {
        std::vector<double> v(kRows);
        for (std::size_t r = 0; r < kRows; ++r) v[r] = static_cast<double>(r % 7);
        for (std::size_t r : {kRun - 1, 3 * kRun, 5 * kRun - 1, 7 * kRun + kRun / 2}) v[r] = 500;
        for (std::size_t r : {kRun, 3 * kRun - 1, 6 * kRun, 9 * kRun - 1}) v[r] = -500;
        v[11 * kRun + 3] = 900;
        v[11 * kRun + 200] = 900;
        v[13 * kRun + 5] = std::numeric_limits<double>::quiet_NaN();
        return v;
    }
};

TEST_P(SummaryTest, RecordLineKeepsEveryPeakAsReadingEveryRow) {
    const SummaryCase c = GetParam();
    ASSERT_LE(c.end, kRows);
    const std::vector<double> v = peaked();
    const std::span<const double> shown =
        std::span<const double>(v).subspan(c.first, c.end - c.first);
    QList<QPointF> expected = reduceLine(shown, c.columns);
    for (QPointF& p : expected) p.rx() += static_cast<double>(c.first);
    EXPECT_EQ(reduceLineRows(v, summarize(v), c.first, c.end, c.columns), expected);
}

TEST_P(SummaryTest, TimedLineKeepsEveryPeakAsReadingEveryRow) {
    const SummaryCase c = GetParam();
    const std::vector<double> v = peaked();
    // Two seconds apart, with a gap inside one run and one at a run's edge.
    std::vector<double> xs(kRows);
    double x = 0;
    for (std::size_t r = 0; r < kRows; ++r) {
        if (r == 4 * kRun + 9 || r == 8 * kRun) x += 1000;
        xs[r] = x;
        x += 2;
    }
    const PlacedRows rows{xs, v, 10};
    const double low = xs[c.first];
    const double high = xs[c.end - 1];
    const std::vector<double> widest = widestSteps(xs);
    const ValueSummary summary = summarize(v);
    // Breaks are not-a-number points: compared as texts, they compare equal.
    auto texts = [](const QList<QPointF>& points) {
        std::vector<std::string> out;
        for (const QPointF& p : points)
            out.push_back(std::to_string(p.x()) + " " + std::to_string(p.y()));
        return out;
    };
    const QList<QPointF> read = reduceLineAt(rows, low, high, c.columns);
    EXPECT_EQ(texts(reduceLineAt(rows, low, high, c.columns, RowRuns{&summary, widest})),
              texts(read));
}

constexpr std::size_t kRun = SummaryTest::kRun;
INSTANTIATE_TEST_SUITE_P(
    RunsAndEdges, SummaryTest,
    ::testing::Values(
        SummaryCase{"all rows, runs within columns", 0, SummaryTest::kRows, 8},
        SummaryCase{"all rows, a column a few runs", 0, SummaryTest::kRows, 3},
        SummaryCase{"columns narrower than a run", 0, SummaryTest::kRows, 100},
        SummaryCase{"view from mid-run to mid-run", kRun / 2, 9 * kRun + 77 % kRun, 4},
        SummaryCase{"view from a run edge to a run edge", kRun, 12 * kRun, 5},
        SummaryCase{"view ending just past a peak at a run edge", 10, 3 * kRun + 1, 2},
        SummaryCase{"view starting on a dip at a run edge", 3 * kRun - 1, 20 * kRun, 6}),
    [](const ::testing::TestParamInfo<SummaryCase>& param) {
        std::string name = param.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

}  // namespace
}  // namespace tarvik
