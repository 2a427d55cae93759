// The chart of one channel over all records of its list, as the window's
// logic sees it: a form, a pen width, one row per record with its value and
// label, and the category axis divisions. The drawing itself belongs to an
// implementation (today Qt Charts), so the chart library can be replaced.
#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tarvik {

enum class ChartForm { Bar, Line };
// What the horizontal axis counts: record positions 1..n, or UTC time.
enum class ChartAxis { Records, Time };

// Row labels kept compactly: a label is at most eight characters of a
// timestamp, or the row's own number. Rows count from 1.
class ChartRowLabels {
  public:
    static constexpr std::size_t kMaxLength = 8;

    void reserve(std::size_t rows);
    void resize(std::size_t rows);  // new rows get empty labels
    // Latin-1 text; only its first kMaxLength characters are kept.
    void appendText(std::string_view latin1);
    void appendRowNumber();
    std::size_t size() const { return lengths_.size(); }
    QString at(std::size_t row) const;

  private:
    static constexpr std::uint8_t kRowNumber = 0xFF;
    std::vector<std::array<char, kMaxLength>> text_;
    std::vector<std::uint8_t> lengths_;
};

// A series' values, shared and never changed once made: the window keeps
// each decoded channel and hands the same values to the chart again, which
// then recognises them and measures nothing twice.
class SeriesValues {
  public:
    SeriesValues() = default;
    // Takes the values over.
    SeriesValues(std::vector<double> values)  // NOLINT(google-explicit-constructor)
        : values_(std::make_shared<const std::vector<double>>(std::move(values))) {}
    explicit SeriesValues(std::shared_ptr<const std::vector<double>> values)
        : values_(std::move(values)) {}

    std::span<const double> span() const {
        return values_ ? std::span<const double>(*values_) : std::span<const double>();
    }
    std::size_t size() const { return values_ ? values_->size() : 0; }
    bool empty() const { return size() == 0; }
    double operator[](std::size_t i) const { return (*values_)[i]; }
    const double* begin() const { return span().data(); }
    const double* end() const { return span().data() + size(); }
    // The very same values (not merely equal ones).
    bool sameAs(const SeriesValues& other) const { return values_ == other.values_; }
    // A copy to change.
    std::vector<double> copy() const { return values_ ? *values_ : std::vector<double>(); }

  private:
    std::shared_ptr<const std::vector<double>> values_;
};

struct ChartRows {
    SeriesValues values;  // values[i - 1] is row i
    ChartRowLabels labels;
    // Seconds since 1970-01-01 UTC of each row's record, not-a-number for a
    // record without a readable time; empty when no row has one.
    SeriesValues times;
};

// The most channels one chart shows at once.
inline constexpr std::size_t kMostSeries = 8;

// A further channel over the same records as the chart's rows.
struct ChartSeries {
    QString name;
    QString unit;
    SeriesValues values;  // values[i - 1] is row i
};

// A band of a series' values drawn as lines across the plot (a bound left
// not-a-number is not drawn), in its colour.
struct ChartBounds {
    double low = std::numeric_limits<double>::quiet_NaN();
    double high = std::numeric_limits<double>::quiet_NaN();
    QColor colour;
    // Written at each line's end in the series' colour ("high 50 C"), so
    // that in a pane of several series it is clear whose line it is.
    QString lowText;
    QString highText;
    // Bounds left out are alike.
    bool operator==(const ChartBounds& other) const {
        const auto same = [](double a, double b) { return a == b || (a != a && b != b); };
        return same(low, other.low) && same(high, other.high) && colour == other.colour &&
               lowText == other.lowText && highText == other.highText;
    }
};

// Where a series is drawn: its pane (0 at the top) and the side of its value axis.
struct SeriesPlace {
    int pane = 0;
    bool right = false;
    bool operator==(const SeriesPlace&) const = default;
};

// Series of one unit share a value axis. The units, in the order they first
// occur, take the left then the right axis of the first pane, then of a
// second pane below, and so on. An empty unit is a unit of its own.
std::vector<SeriesPlace> placesByUnit(std::span<const QString> units);

// A station that received frames at a time (seconds since 1970-01-01 UTC):
// records of that second were heard there.
struct StationHeard {
    double time = 0;
    QString station;
    bool operator==(const StationHeard&) const = default;
};

// What the chart was last given; it keeps all of it until it is given more.
struct ChartState {
    ChartForm form = ChartForm::Bar;
    int penWidth = 1;
    // A fresh chart places its category labels itself; once switched off,
    // the divisions below stay in force for every later drawing.
    bool automaticCategoryScaling = true;
    int divisionsPerTick = 1;
    int divisionsPerLabel = 1;
    ChartRows rows;
    ChartAxis axis = ChartAxis::Records;
    QString unit;                   // of the values, on the value axis
    std::size_t markedRow = 0;      // the navigator's record; 0 marks none
    QString name;                   // of the values; shown when there are further series
    std::vector<ChartSeries> more;  // further series; more[k] is series k + 1
    std::vector<bool> hidden;       // per series (0 the rows' values): left out of the plot
    std::vector<std::vector<ChartBounds>> bounds;  // per series
    std::vector<StationHeard> stations;            // in time order

    std::size_t rowCount() const { return rows.values.size(); }
    std::size_t seriesCount() const { return 1 + more.size(); }
    std::span<const double> seriesValues(std::size_t s) const {
        return s == 0 ? rows.values.span() : more[s - 1].values.span();
    }
    const QString& seriesName(std::size_t s) const { return s == 0 ? name : more[s - 1].name; }
    const QString& seriesUnit(std::size_t s) const { return s == 0 ? unit : more[s - 1].unit; }
    bool isShown(std::size_t s) const { return s >= hidden.size() || !hidden[s]; }
};

class ChannelChart {
  public:
    virtual ~ChannelChart() = default;

    virtual void setForm(ChartForm form) = 0;
    // In the chart's own units: 1 for bar outlines, 50 for the line form.
    virtual void setPenWidth(int width) = 0;
    // Resizes the grid; new rows hold 0 and an empty label.
    virtual void setRowCount(std::size_t rows) = 0;
    virtual std::size_t rowCount() const = 0;
    virtual void setAutomaticCategoryScaling(bool on) = 0;
    virtual void setDivisionsPerTick(int divisions) = 0;
    virtual void setDivisionsPerLabel(int divisions) = 0;
    // Replaces every row's value and label at once and draws the result.
    virtual void setRows(ChartRows rows) = 0;
    virtual void setAxis(ChartAxis axis) = 0;
    virtual void setUnit(const QString& unit) = 0;
    // The record the navigator stands on gets a marker.
    virtual void setMarkedRow(std::size_t row) = 0;
    // The name of the rows' values, and further series over the same rows
    // (at most kMostSeries in all); they are drawn with the next setRows.
    virtual void setSeriesName(const QString& name) = 0;
    virtual void setMoreSeries(std::vector<ChartSeries> series) = 0;
    // Bounds of series s (0 the rows' values) drawn across the plot.
    virtual void setBounds(std::size_t series, std::vector<ChartBounds> bounds) = 0;
    // The bounds of every series at once (all[s] those of series s): one drawing.
    virtual void setAllBounds(std::vector<std::vector<ChartBounds>> all) = 0;
    // Which stations heard the records, for the readout.
    virtual void setStations(std::vector<StationHeard> heard) = 0;

    virtual const ChartState& state() const = 0;
};

}  // namespace tarvik
