// The timestamp texts the readers give records, "YYYY-MM-DD hh:mm:ss UTC",
// and the shapes of time texts in peers' files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

// Does `text` begin with `shape`, where 'd' stands for any digit and every
// other character for itself? With `whole`, nothing may follow.
bool hasTimeShape(std::string_view text, std::string_view shape, bool whole = true);

inline constexpr std::string_view kReadersTimeShape = "dddd-dd-dd dd:dd:dd UTC";
// "2017-03-04 10:15:00 UTC" and nothing else.
inline bool isReadersTime(std::string_view text) { return hasTimeShape(text, kReadersTimeShape); }

// Seconds since 1970-01-01 UTC of "YYYY-MM-DD hh:mm:ss" and nothing more;
// nothing for any other text or an impossible date.
std::optional<std::int64_t> utcSecondsOfDateTime(std::string_view text);
// The same of a readers' time text ("... UTC").
std::optional<std::int64_t> utcSecondsOfReadersTime(std::string_view text);

// "YYYY-MM-DD hh:mm:ss UTC" of a count of seconds since 1970-01-01 UTC.
std::string utcTimestampText(std::int64_t secondsSinceEpoch);

// The same time as "YYYYMMDD_hhmmss", for file names.
std::string utcFileTimeText(std::int64_t secondsSinceEpoch);

}  // namespace tarvik
