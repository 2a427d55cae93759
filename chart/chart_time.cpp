/*
 * Converts record timestamps to and from seconds since the epoch in UTC, and divides a time span
 * into labelled axis ticks. utcSeconds strips an optional " UTC" suffix and hands the rest to
 * utcSecondsOfDateTime; utcText formats through the utc helper. timeTicks takes the first,
 * smallest step in kSteps whose count of multiples fits maxTicks. When none fits, it falls back to
 * calendar months counted from the start of low's year.
 */
#include "chart_time.h"

#include <QDateTime>
#include <QTimeZone>
#include <array>
#include <cmath>

#include "time_text.h"

namespace tarvik {
namespace {

constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

// Floor rather than truncation, so a fractional negative time such as -0.5 becomes the earlier
// second -1.
QDateTime utc(double seconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(seconds)),
                                         QTimeZone::utc());
}

// Steps that divide the clock evenly; beyond a day, whole days, then months.
constexpr std::array<double, 20> kSteps{
    1,        2,           5,           10,           15,           30,
    kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
    2 * kDay, 7 * kDay};

}  // namespace

std::optional<double> utcSeconds(std::string_view t) {
    // "YYYY-MM-DD hh:mm:ss" and an optional " UTC".
    if (t.size() == 23 && t.substr(19) == " UTC") t = t.substr(0, 19);
    const std::optional<std::int64_t> seconds = utcSecondsOfDateTime(t);
    if (!seconds) return std::nullopt;
    return static_cast<double>(*seconds);
}

QString utcText(double seconds) {
    return utc(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}

std::vector<TimeTick> timeTicks(double low, double high, int maxTicks) {
    std::vector<TimeTick> ticks;
    // An empty or reversed span, or maxTicks below 1, gives no ticks.
    if (!(high > low) || maxTicks < 1) return ticks;
    const double span = high - low;
    double step = 0;
    for (double s : kSteps) {
        // No more than floor(span / s) + 1 multiples of s fit in the span.
        if (std::floor(span / s) + 1 <= maxTicks) {
            step = s;
            break;
        }
    }
    if (step == 0) {
        // Months (or several): calendar steps from the first of a month.
        // A month is at least 28 days.
        const double months = span / (28 * kDay);
        int perStep = 1;
        for (int m : {1, 2, 3, 6, 12}) {
            perStep = m;
            if (std::floor(months / m) + 1 <= maxTicks) break;
        }
        // No month step fitted, so perStep is still 12; widen to whole years, e.g. 120 months with
        // maxTicks 5 gives 12 * ceil(2.5) = 36.
        if (std::floor(months / perStep) + 1 > maxTicks) {
            perStep = 12 * static_cast<int>(std::ceil(months / 12 / std::max(1, maxTicks - 1)));
        }
        QDateTime at = utc(low);
        // Ticks start at January 1 so months line up; those before low are skipped below.
        at = QDateTime(QDate(at.date().year(), 1, 1), QTime(0, 0), QTimeZone::utc());
        for (; static_cast<double>(at.toSecsSinceEpoch()) <= high; at = at.addMonths(perStep)) {
            const double s = static_cast<double>(at.toSecsSinceEpoch());
            if (s < low) continue;
            ticks.push_back(
                {s, QStringLiteral("00:00"), at.toString(QStringLiteral("yyyy-MM-dd"))});
        }
        return ticks;
    }
    QString lastDate;
    // Ticks fall on multiples of step counted from the epoch, so every tick lands on a round clock
    // time.
    for (double s = std::ceil(low / step) * step; s <= high; s += step) {
        const QDateTime at = utc(s);
        TimeTick tick;
        tick.at = s;
        tick.time =
            at.toString(step < kMinute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
        const QString date = at.toString(QStringLiteral("yyyy-MM-dd"));
        // lastDate starts empty, so the first tick always carries its date.
        if (date != lastDate) tick.date = date;
        lastDate = date;
        ticks.push_back(tick);
    }
    return ticks;
}

}  // namespace tarvik
