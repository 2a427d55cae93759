/*
 * Reads two-line element sets into `Elements`. `parseTle` checks each line's leading digit, length
 * and optional checksum, then reads each fixed-column field in turn; the first bad field ends it
 * with a message that names the line, field and columns. It also derives the epoch as a Julian
 * day, Unix seconds and days since the 1950 origin. `parseTleText` splits text into non-blank
 * lines, groups them into an optional name line plus two element lines, and stops at the first
 * failure with no entries kept. `readTleFile` reads a whole file into that parser, and
 * `selectEntry` picks one result by catalogue number.
 */
#include "tle.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace tarvik::orbit {
namespace {

constexpr std::size_t kLineLength = 69;

// Leading blanks and tabs are removed, and at the end carriage returns and newlines are removed as
// well.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Columns as the format counts them: first..last, 1-based, inclusive.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    // Columns 3 to 7 become substr(2, 5). Callers read fields only after `checkLineShape` has
    // confirmed 69 columns, so the ranges stay inside the line.
    return line.substr(first - 1, last - first + 1);
}

// A field's fault, naming the line, the field and its columns.
std::string describe(int lineNo, const char* field, std::size_t first, std::size_t last,
                     std::string_view found, const char* fault) {
    std::ostringstream out;
    out << "line " << lineNo << ": " << field << " (columns " << first << '-' << last << ") "
        << fault << ": \"" << found << '"';
    return out.str();
}

// A leading '+' is dropped because `from_chars` does not accept it. The whole text must be
// consumed and the value must be finite, so "1.5x" and "inf" both fail.
bool toDouble(std::string_view text, double& value) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool toInt(std::string_view text, int& value) {
    text = trim(text);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// "12345-3" means 0.12345e-3; an optional sign leads, blanks pad.
bool toAssumedDecimal(std::string_view text, double& value) {
    text = trim(text);
    double sign = 1;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    // At least one mantissa digit plus the exponent sign and digit are needed.
    if (text.size() < 3) return false;
    const char expSign = text[text.size() - 2];
    const char expDigit = text.back();
    if ((expSign != '-' && expSign != '+') || expDigit < '0' || expDigit > '9') return false;
    std::string_view mantissa = text.substr(0, text.size() - 2);
    if (mantissa.empty()) return false;
    double m = 0;
    double scale = 0.1;
    for (char c : mantissa) {
        if (c < '0' || c > '9') return false;
        m += (c - '0') * scale;
        scale /= 10;
    }
    const int exponent = (expSign == '-' ? -1 : 1) * (expDigit - '0');
    value = sign * m * std::pow(10.0, exponent);
    return true;
}

// Catalogue numbers: five digits, or a letter (I and O left out) and four digits.
bool toCatalogueNumber(std::string_view text, int& value) {
    std::string_view t = trim(text);
    if (t.empty()) return false;
    const char first = t.front();
    if (first >= 'A' && first <= 'Z' && first != 'I' && first != 'O' && t.size() == 5) {
        int rest = 0;
        if (!toInt(t.substr(1), rest) || rest < 0) return false;
        int letter = 10 + (first - 'A');
        if (first > 'I') --letter;
        if (first > 'O') --letter;
        value = letter * 10000 + rest;
        return true;
    }
    return toInt(t, value) && value >= 0;
}

// This is the month-and-day Julian-day formula with month 1 and day 1, whose month terms reduce to
// 30 + 1.
double julianDayOfYearStart(int year) {
    // 1 January 0h of the year; the Gregorian rule needs no century term from 1901 to 2099.
    return 367.0 * year - std::floor(7.0 * year / 4.0) + 30.0 + 1.0 + 1721013.5;
}

// The checks both lines share: the line number, the length, the checksum.
bool checkLineShape(std::string_view line, int lineNo, bool checkChecksums, std::string& error) {
    // The first character must be the line's own digit and the second a blank, so swapped lines
    // fail here.
    if (line.size() < 2 || line[0] != static_cast<char>('0' + lineNo) || line[1] != ' ') {
        error = "line " + std::to_string(lineNo) + ": does not start with \"" +
                std::to_string(lineNo) + " \": \"" + std::string(line.substr(0, 20)) + '"';
        return false;
    }
    // Lines longer than 69 columns pass, and everything after column 69 is ignored.
    if (line.size() < kLineLength) {
        error = "line " + std::to_string(lineNo) + ": " + std::to_string(line.size()) +
                " columns, an element line has 69";
        return false;
    }
    if (checkChecksums) {
        const char last = line[kLineLength - 1];
        const int sum = tleChecksum(line);
        // Column 69 must be a digit equal to the computed sum; a blank or a letter there fails
        // too.
        if (last < '0' || last > '9' || last - '0' != sum) {
            error = "line " + std::to_string(lineNo) + ": checksum is " + std::to_string(sum) +
                    ", column 69 says \"" + std::string(1, last) + '"';
            return false;
        }
    }
    return true;
}

}  // namespace

// Only the first 68 columns count: each digit adds its value, each '-' adds 1, and everything else
// adds nothing. The result is the total mod 10.
int tleChecksum(std::string_view line) {
    int sum = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(line.size(), kLineLength - 1); ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') sum += c - '0';
        if (c == '-') sum += 1;
    }
    return sum % 10;
}

TleResult parseTle(std::string_view line1, std::string_view line2, bool checkChecksums) {
    TleResult result;
    while (!line1.empty() && (line1.back() == '\r' || line1.back() == '\n')) line1.remove_suffix(1);
    while (!line2.empty() && (line2.back() == '\r' || line2.back() == '\n')) line2.remove_suffix(1);
    // The shape checks run on both lines before any field is read, so the column reads below stay
    // in range.
    if (!checkLineShape(line1, 1, checkChecksums, result.error)) return result;
    if (!checkLineShape(line2, 2, checkChecksums, result.error)) return result;
    Elements& e = result.elements;

    // Each field: line, name, columns, reader; the first fault ends the reading.
    auto number = [&](std::string_view line, int lineNo, const char* name, std::size_t first,
                      std::size_t last, double& out) {
        if (toDouble(columns(line, first, last), out)) return true;
        result.error =
            describe(lineNo, name, first, last, columns(line, first, last), "is not a number");
        return false;
    };
    auto assumed = [&](std::string_view line, int lineNo, const char* name, std::size_t first,
                       std::size_t last, double& out) {
        if (toAssumedDecimal(columns(line, first, last), out)) return true;
        result.error = describe(lineNo, name, first, last, columns(line, first, last),
                                "is not a number with an exponent like 12345-4");
        return false;
    };

    int norad2 = 0;
    if (!toCatalogueNumber(columns(line1, 3, 7), e.norad)) {
        result.error = describe(1, "catalogue number", 3, 7, columns(line1, 3, 7),
                                "is not a catalogue number");
        return result;
    }
    if (!toCatalogueNumber(columns(line2, 3, 7), norad2)) {
        result.error = describe(2, "catalogue number", 3, 7, columns(line2, 3, 7),
                                "is not a catalogue number");
        return result;
    }
    // Both lines must carry the same catalogue number, so lines from two different sets are
    // refused.
    if (norad2 != e.norad) {
        result.error = "line 2: catalogue number " + std::to_string(norad2) +
                       " differs from line 1's " + std::to_string(e.norad);
        return result;
    }
    // A blank classification column is read as 'U'.
    e.classification = line1[7] == ' ' ? 'U' : line1[7];
    e.designator = std::string(trim(columns(line1, 10, 17)));

    int year2 = 0;
    if (!toInt(columns(line1, 19, 20), year2) || year2 < 0) {
        result.error =
            describe(1, "epoch year", 19, 20, columns(line1, 19, 20), "is not a two-digit year");
        return result;
    }
    if (!number(line1, 1, "epoch day", 21, 32, e.epochDay)) return result;
    if (e.epochDay < 1.0 || e.epochDay >= 367.0) {
        result.error =
            describe(1, "epoch day", 21, 32, columns(line1, 21, 32), "is not a day of the year");
        return result;
    }
    // Two-digit years 57 to 99 mean the 1900s and 00 to 56 the 2000s: 98 gives 1998 and 24 gives
    // 2024.
    e.epochYear = year2 < 57 ? 2000 + year2 : 1900 + year2;
    const double yearStart = julianDayOfYearStart(e.epochYear);
    // Day 1.0 is 1 January at 0h, so one day is subtracted: day 1.5 is noon on 1 January.
    e.epochJulianDay = yearStart + (e.epochDay - 1.0);
    // Seconds since 1970 come from the Julian day less 2440587.5, the Julian day of the Unix
    // epoch, times 86400.
    e.epochUnixSeconds = (yearStart - 2440587.5) * 86400.0 + (e.epochDay - 1.0) * 86400.0;
    e.epochDays1950 = e.epochJulianDay - 2433281.5;

    if (!number(line1, 1, "mean motion derivative", 34, 43, e.meanMotionDot)) return result;
    if (!assumed(line1, 1, "second derivative of mean motion", 45, 52, e.meanMotionDdot))
        return result;
    if (!assumed(line1, 1, "drag term", 54, 61, e.bstar)) return result;
    // An unreadable element number becomes 0 and does not fail the parse.
    if (!toInt(columns(line1, 65, 68), e.elementNumber)) e.elementNumber = 0;

    if (!number(line2, 2, "inclination", 9, 16, e.inclinationDeg)) return result;
    if (e.inclinationDeg < 0 || e.inclinationDeg > 180) {
        result.error = describe(2, "inclination", 9, 16, columns(line2, 9, 16),
                                "is not from 0 to 180 degrees");
        return result;
    }
    if (!number(line2, 2, "right ascension of the node", 18, 25, e.raanDeg)) return result;
    // Example: "0001234" gives 1234 / 10^7 = 0.0001234; the divisor's power is the count of digits
    // left after trimming.
    const std::string_view eccText = trim(columns(line2, 27, 33));
    double ecc = 0;
    // Digits only, the point assumed before them: an exponent would make it 1 or more.
    if (eccText.empty() || eccText.find_first_not_of("0123456789") != std::string_view::npos ||
        !toDouble(eccText, ecc)) {
        result.error =
            describe(2, "eccentricity", 27, 33, columns(line2, 27, 33), "is not seven digits");
        return result;
    }
    e.eccentricity = ecc / std::pow(10.0, static_cast<double>(eccText.size()));
    if (!number(line2, 2, "argument of perigee", 35, 42, e.argPerigeeDeg)) return result;
    if (!number(line2, 2, "mean anomaly", 44, 51, e.meanAnomalyDeg)) return result;
    if (!number(line2, 2, "mean motion", 53, 63, e.meanMotion)) return result;
    if (e.meanMotion <= 0) {
        result.error = describe(2, "mean motion", 53, 63, columns(line2, 53, 63),
                                "is not above 0 revolutions a day");
        return result;
    }
    // An unreadable revolution count becomes 0, like the element number.
    if (!toInt(columns(line2, 64, 68), e.revolution)) e.revolution = 0;
    result.ok = true;
    return result;
}

// Blank lines are skipped, but `numbers` keeps each kept line's position in the text so that
// errors point to the right line.
TleFileResult parseTleText(std::string_view text, std::string_view origin) {
    TleFileResult result;
    std::vector<std::string_view> lines;
    std::vector<int> numbers;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (trim(line).empty()) continue;
        lines.push_back(line);
        numbers.push_back(lineNo);
    }
    // A failure clears any entries gathered so far, so the result holds either every set or none.
    auto fail = [&](int at, const std::string& fault) {
        result.error = std::string(origin) + ": line " + std::to_string(at) + ": " + fault;
        result.entries.clear();
        return result;
    };
    std::size_t i = 0;
    while (i < lines.size()) {
        std::string name;
        std::size_t first = i;
        // Any line that does not start with "1 " is taken as a name, and the two lines after it
        // must be the element lines.
        if (!(lines[i].size() >= 2 && lines[i][0] == '1' && lines[i][1] == ' ')) {
            // A name line; "0 " leads it in some files.
            std::string_view n = trim(lines[i]);
            if (n.size() >= 2 && n[0] == '0' && n[1] == ' ') n = trim(n.substr(2));
            name = std::string(n);
            first = i + 1;
        }
        if (first >= lines.size()) {
            return fail(numbers[i], "a name line without its element lines");
        }
        if (first + 1 >= lines.size()) {
            return fail(numbers[first], "an element set ends early: line 2 is missing");
        }
        TleResult one = parseTle(lines[first], lines[first + 1]);
        if (!one.ok) {
            const bool second = one.error.rfind("line 2", 0) == 0;
            return fail(numbers[first + (second ? 1 : 0)], one.error);
        }
        one.elements.name = name;
        result.entries.push_back(std::move(one.elements));
        // The next group starts after the two element lines.
        i = first + 2;
    }
    if (result.entries.empty()) {
        result.error = std::string(origin) + ": no element set";
        return result;
    }
    result.ok = true;
    return result;
}

TleFileResult readTleFile(const std::string& path) {
    // Binary mode leaves carriage returns in the text for the parser to strip.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        TleFileResult result;
        result.error = path + ": cannot be read";
        return result;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return parseTleText(content.str(), path);
}

// A number of 0 picks the first entry. Otherwise the first entry with a matching number is
// returned, or null if there is none. The pointer points into `entries` and is valid only while
// that vector is unchanged.
const Elements* selectEntry(const std::vector<Elements>& entries, int norad) {
    if (norad == 0) return entries.empty() ? nullptr : &entries.front();
    for (const Elements& e : entries)
        if (e.norad == norad) return &e;
    return nullptr;
}

}  // namespace tarvik::orbit
