/*
 * Converts between counts of seconds since 1970 UTC and the readers' fixed-layout timestamp texts,
 * using the std::chrono civil calendar. Parsing first matches the text against a digit pattern
 * with hasTimeShape, so the digit reader can rely on every position it reads holding a digit.
 * Formatting goes through one snprintf helper that is given one of two layouts.
 */
#include "time_text.h"

#include <chrono>
#include <cstdio>

namespace tarvik {
namespace {

// The instant is split into a calendar day and a time of day. floor rather than truncation keeps
// times before 1970 on the right day: -1 gives the last second, 23:59:59, of the day before.
std::string formatUtc(std::int64_t secondsSinceEpoch, const char* format) {
    using namespace std::chrono;
    const sys_seconds time{seconds{secondsSinceEpoch}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    // Either layout needs at most 23 characters plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, format, int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(clock.hours().count()), int(clock.minutes().count()),
                  int(clock.seconds().count()));
    return text;
}

int number(std::string_view text, std::size_t from, std::size_t count) {
    int n = 0;
    // Reads `count` decimal digits from `from` without checking them, so callers must check the
    // shape first; "2017" builds up as 2, 20, 201, 2017.
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (text[i] - '0');
    return n;
}

}  // namespace

std::optional<std::int64_t> utcSecondsOfDateTime(std::string_view text) {
    using namespace std::chrono;
    // Only the first 19 characters of the shape, "dddd-dd-dd dd:dd:dd", are used, and nothing may
    // follow them.
    if (!hasTimeShape(text, kReadersTimeShape.substr(0, 19), true)) return std::nullopt;
    const year_month_day date{year(number(text, 0, 4)),
                              month(static_cast<unsigned>(number(text, 5, 2))),
                              day(static_cast<unsigned>(number(text, 8, 2)))};
    const int hour = number(text, 11, 2);
    const int minute = number(text, 14, 2);
    const int second = number(text, 17, 2);
    // The shape still lets through values such as month 13, day 30 of February or hour 25;
    // year_month_day::ok and these bounds reject them, and a seconds value of 60 is rejected as
    // well.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Days since the epoch times 86400, plus the time of day; the second day at 00:00:01 gives
    // 86401.
    return std::int64_t{sys_days(date).time_since_epoch().count()} * 86400 + hour * 3600 +
           minute * 60 + second;
}

std::optional<std::int64_t> utcSecondsOfReadersTime(std::string_view text) {
    if (!isReadersTime(text)) return std::nullopt;
    return utcSecondsOfDateTime(text.substr(0, 19));
}

bool hasTimeShape(std::string_view text, std::string_view shape, bool whole) {
    // A text shorter than the shape fails at once, and with `whole` any extra character fails too.
    if (text.size() < shape.size() || (whole && text.size() != shape.size())) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

std::string utcTimestampText(std::int64_t secondsSinceEpoch) {
    return formatUtc(secondsSinceEpoch, "%04d-%02u-%02u %02d:%02d:%02d UTC");
}

std::string utcFileTimeText(std::int64_t secondsSinceEpoch) {
    return formatUtc(secondsSinceEpoch, "%04d%02u%02u_%02d%02d%02d");
}

}  // namespace tarvik
