// The reduction of many rows to the plot's pixel columns.
#include "chart_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

}  // namespace
}  // namespace tarvik
