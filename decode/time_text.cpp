#include "time_text.h"

#include <chrono>
#include <cstdio>

namespace tarvik {
namespace {

std::string formatUtc(std::int64_t secondsSinceEpoch, const char* format) {
    using namespace std::chrono;
    const sys_seconds time{seconds{secondsSinceEpoch}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[40];
    std::snprintf(text, sizeof text, format, int(date.year()), unsigned(date.month()), unsigned(date.day()),
                  int(clock.hours().count()), int(clock.minutes().count()), int(clock.seconds().count()));
    return text;
}

}  // namespace

bool hasTimeShape(std::string_view text, std::string_view shape, bool whole) {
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
