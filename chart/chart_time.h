// Record times on the chart's time axis: timestamps read as seconds since
// 1970-01-01 UTC, and the axis divided at round times with labels that stay
// readable whatever span is shown.
#pragma once

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvik {

// Seconds since 1970-01-01 00:00:00 UTC of a "YYYY-MM-DD hh:mm:ss UTC"
// timestamp (the " UTC" may be missing); nothing for any other text.
std::optional<double> utcSeconds(std::string_view timestamp);

// The timestamp text of a time: "2017-03-04 10:15:00 UTC".
QString utcText(double seconds);

// One division of the time axis. The date is given at the first division and
// wherever the day changes, otherwise it is empty.
struct TimeTick {
    double at = 0;
    QString time;
    QString date;
};

// Divisions at a round step (seconds, minutes, hours, days, months) between
// low and high, no more than maxTicks of them (at least one step).
std::vector<TimeTick> timeTicks(double low, double high, int maxTicks);

}  // namespace tarvik
