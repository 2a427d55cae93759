#include "json_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "channel_catalogue.h"
#include "record_runs.h"
#include "channel_number_texts.h"
#include "field_reader.h"

namespace tarvik {
namespace {

char* writeExponent(char* p, int e) {
    *p++ = e < 0 ? '-' : '+';
    e = std::abs(e);
    // At least two digits, as printf's %g writes them.
    if (e < 10) *p++ = '0';
    return std::to_chars(p, p + 4, e).ptr;
}

// What each Latin-1 byte becomes inside a JSON string.
struct Escapes {
    std::array<std::array<char, 7>, 256> text{};
    std::array<std::uint8_t, 256> size{};
};

constexpr Escapes kEscapes = [] {
    Escapes t;
    constexpr char hex[] = "0123456789abcdef";
    for (int c = 0; c < 256; ++c) {
        auto& s = t.text[static_cast<std::size_t>(c)];
        std::uint8_t n = 0;
        auto put = [&](char ch) { s[n++] = ch; };
        switch (c) {
            case '"': put('\\'); put('"'); break;
            case '\\': put('\\'); put('\\'); break;
            case '\b': put('\\'); put('b'); break;
            case '\f': put('\\'); put('f'); break;
            case '\n': put('\\'); put('n'); break;
            case '\r': put('\\'); put('r'); break;
            case '\t': put('\\'); put('t'); break;
            default:
                if (c < 0x20) {
                    for (char ch : {'\\', 'u', '0', '0'}) put(ch);
                    put(hex[c >> 4]);
                    put(hex[c & 15]);
                } else if (c < 0x80) {
                    put(static_cast<char>(c));
                } else {
                    put(static_cast<char>(0xC0 | (c >> 6)));
                    put(static_cast<char>(0x80 | (c & 0x3F)));
                }
        }
        t.size[static_cast<std::size_t>(c)] = n;
    }
    return t;
}();

// Bytes that stand for themselves in a JSON string.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return t;
}();

// Longest text of one number: "-1.7976931348623157e+308" and some room.
constexpr std::size_t kNumberRoom = kJsonNumberRoom;
// Longest text of one Latin-1 byte in a JSON string ("\u001f").
constexpr std::size_t kByteRoom = 6;

// Most values have few decimals (22.5, 3.31). For 0.001 <= |v| < 2^52 / 10^d
// the digits m of v * 10^d, rounded, are the shortest text of v when m / 10^d
// gives v back: both are exact doubles, so the division rounds the decimal
// m·10^-d as reading it would, and no other d-decimal text lies as close,
// since v's spacing is below 10^-d there. Returns null when no d up to 6 does.
char* writeShortDecimal(char* p, double v) {
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    static constexpr std::int64_t kWhole[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const double a = std::fabs(v);
    if (!(a >= 1e-3) || a >= 4503599627370496.0 / kPowers[6]) return nullptr;
    // One look first: such a v times 10^6 lies within a few units of its last
    // bit of a whole number. Values with many digits (most 32-bit fields) stop here.
    const double scaled6 = a * kPowers[6];
    if (std::fabs(scaled6 - std::nearbyint(scaled6)) > scaled6 * 1e-14) return nullptr;
    for (int d = 1; d <= 6; ++d) {
        const double scaled = a * kPowers[d];
        const double m = std::nearbyint(scaled);
        if (m / kPowers[d] != a) continue;
        const auto digits = static_cast<std::int64_t>(m);
        if (v < 0) *p++ = '-';
        p = std::to_chars(p, p + kNumberRoom, digits / kWhole[d]).ptr;
        *p++ = '.';
        std::int64_t fraction = digits % kWhole[d];
        for (int k = d - 1; k >= 0; --k) {
            p[k] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        return p + d;
    }
    return nullptr;
}

[[gnu::noinline]] char* writeOtherNumber(char* p, double v) {
    if (std::isnan(v)) {
        std::memcpy(p, "\"NaN\"", 5);
        return p + 5;
    }
    if (std::isinf(v)) {
        const std::string_view name = v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        std::memcpy(p, name.data(), name.size());
        return p + name.size();
    }
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    if (v == std::trunc(v) && std::fabs(v) <= kExactIntegers) {
        if (v == 0) {
            std::memcpy(p, "-0.0", 4);  // negative zero keeps its sign as a double
            return p + 4;
        }
        return std::to_chars(p, p + kNumberRoom, static_cast<std::int64_t>(v)).ptr;
    }
    if (char* q = writeShortDecimal(p, v)) return q;
    if (1e-3 <= std::fabs(v) && std::fabs(v) < 1e15) {
        // Between these bounds the shorter of the two forms is always the
        // decimal one (a tie goes to it too), as laid out below.
        return std::to_chars(p, p + kNumberRoom, v).ptr;
    }
    // The shortest digits that read back as v, then laid out in the usual form.
    char buffer[kNumberRoom];
    const char* const end =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific).ptr;
    const char* q = buffer;
    if (*q == '-') *p++ = *q++;
    char digits[24];
    int k = 0;  // number of digits
    for (; q < end && *q != 'e'; ++q) {
        if (*q != '.') digits[k++] = *q;
    }
    int exponent = 0;
    std::from_chars(q + 1 + (q[1] == '+'), end, exponent);
    const int n = exponent + 1;  // v = 0.digits * 10^n
    constexpr int kMinExp = -4;
    constexpr int kMaxExp = 15;
    const auto copy = [&p](const char* from, int count) {
        std::memcpy(p, from, static_cast<std::size_t>(count));
        p += count;
    };
    if (k <= n && n <= kMaxExp) {  // digits000.0
        copy(digits, k);
        std::memset(p, '0', static_cast<std::size_t>(n - k));
        p += n - k;
        copy(".0", 2);
    } else if (0 < n && n <= kMaxExp) {  // dig.its
        copy(digits, n);
        *p++ = '.';
        copy(digits + n, k - n);
    } else if (kMinExp < n && n <= 0) {  // 0.000digits
        copy("0.", 2);
        std::memset(p, '0', static_cast<std::size_t>(-n));
        p += -n;
        copy(digits, k);
    } else {  // d.igitse+123
        *p++ = digits[0];
        if (k > 1) {
            *p++ = '.';
            copy(digits + 1, k - 1);
        }
        *p++ = 'e';
        p = writeExponent(p, n - 1);
    }
    return p;
}

// Most values are 0 or small whole numbers: those take the short way.
inline char* writeNumber(char* p, double v) {
    if (v == 0 && !std::signbit(v)) {
        *p = '0';
        return p + 1;
    }
    if (std::fabs(v) < 2147483648.0) {
        const auto whole = static_cast<std::int32_t>(v);
        if (static_cast<double>(whole) == v && whole != 0) return std::to_chars(p, p + kNumberRoom, whole).ptr;
    }
    return writeOtherNumber(p, v);
}

char* writeText(char* p, std::string_view latin1) {
    *p++ = '"';
    const char* s = latin1.data();
    const char* const end = s + latin1.size();
    while (s < end) {
        // Runs of plain printable ASCII, most of every text, are copied whole.
        const char* run = s;
        while (run < end && kPlain[static_cast<unsigned char>(*run)]) ++run;
        std::memcpy(p, s, static_cast<std::size_t>(run - s));
        p += run - s;
        s = run;
        if (s == end) break;
        const auto c = static_cast<unsigned char>(*s++);
        std::memcpy(p, kEscapes.text[c].data(), kEscapes.text[c].size());
        p += kEscapes.size[c];
    }
    *p++ = '"';
    return p;
}

// The lines of a run of records of one group, formatted apart from the rest so
// that runs can be formatted side by side and written in order.
// Its buffer is kept from run to run, so that its pages are touched once.
struct Batch {
    std::unique_ptr<char[]> text;
    std::size_t capacity = 0;
    std::size_t size = 0;
    ChannelNumberTexts numbers;  // kept too, with what it has learnt
};

// The values of the other groups' channels are 0: the texts before and after
// a group's own values are the same on every line.
struct ZeroValues {
    std::string before;  // "0," for each channel before the group's
    std::string after;   // ",0" for each channel after them
};

ZeroValues zeroValuesOf(RecordGroup group) {
    const ChannelRange range = ChannelCatalogue::channelsOf(group);
    ZeroValues z;
    for (int c = 0; c < range.first; ++c) z.before += "0,";
    for (int c = range.last + 1; c < kChannelCount; ++c) z.after += ",0";
    return z;
}

constexpr std::size_t kBatchRecords = 2048;
// Longest line but for its texts: the fixed parts, a position and 105 numbers.
constexpr std::size_t kLineRoom = 128 + kChannelCount * (kNumberRoom + 1);
constexpr std::size_t kHexRoom = 3 * FrameBuffer::kSize;

// A value of the orbit object with a fixed number of decimals; one too large
// for that (no orbit gives one) in the shortest form.
char* writeFixed(char* p, double v, int decimals) {
    if (!(std::fabs(v) < 1e15)) return writeNumber(p, v);
    return std::to_chars(p, p + kNumberRoom, v, std::chars_format::fixed, decimals).ptr;
}

void formatBatch(const RecordStore& store, RecordGroup group, std::size_t first, std::size_t last,
                 Batch& batch, const RecordOrbits* orbits) {
    const std::string_view head = group == RecordGroup::Beacon ? "{\"group\":\"beacon\",\"position\":"
                                  : group == RecordGroup::Mem  ? "{\"group\":\"mem\",\"position\":"
                                                               : "{\"group\":\"adcs\",\"position\":";
    // Room for the longest lines these records can give; the pages that stay
    // unwritten cost no memory.
    std::size_t room = 0;
    for (std::size_t n = first; n <= last; ++n) {
        room += kLineRoom + kHexRoom + store.timestampAt(group, n).size() * kByteRoom;
    }
    if (orbits) room += (last - first + 1) * (kOrbitObjectRoom + 16);
    if (room > batch.capacity) {
        batch.text = std::make_unique_for_overwrite<char[]>(room);
        batch.capacity = room;
    }
    char* p = batch.text.get();
    const auto put = [&p](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    const ChannelRange range = ChannelCatalogue::channelsOf(group);
    const ZeroValues zeros = zeroValuesOf(group);
    const std::string* lastTimestamp = nullptr;
    char* timestampText = nullptr;
    std::size_t timestampSize = 0;
    for (std::size_t n = first; n <= last; ++n) {
        put(head);
        p = std::to_chars(p, p + kNumberRoom, n).ptr;
        put(",\"timestamp\":");
        // Consecutive records share their timestamp's text: escaped once.
        const std::string& timestamp = store.timestampAt(group, n);
        if (&timestamp == lastTimestamp) {
            std::memmove(p, timestampText, timestampSize);
            timestampText = p;
            p += timestampSize;
        } else {
            timestampText = p;
            p = writeText(p, timestamp);
            timestampSize = static_cast<std::size_t>(p - timestampText);
            lastTimestamp = &timestamp;
        }
        // A hex dump holds digits and blanks alone: nothing to escape.
        put(",\"hex\":\"");
        const RecordStore::StoredFrame frame = store.storedFrameAt(group, n);
        p = writeHexDump(p, frame.fromPosition18.data(), frame.dump);
        put("\",\"values\":[");
        put(zeros.before);
        for (int c = range.first; c <= range.last; ++c) {
            if (c > range.first) *p++ = ',';
            p = batch.numbers.write(p, c, frame);
        }
        put(zeros.after);
        *p++ = ']';
        if (orbits) {
            put(",\"orbit\":");
            p = writeOrbitObject(p, orbits->at(group, n));
        }
        put("}\n");
    }
    batch.size = static_cast<std::size_t>(p - batch.text.get());
}

}  // namespace

char* writeJsonNumber(char* p, double v) { return writeNumber(p, v); }

char* writeOrbitObject(char* p, const RecordOrbit* orbit) {
    const auto put = [&p](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    if (orbit == nullptr) {
        put("null");
        return p;
    }
    put("{\"lat\":");
    p = writeFixed(p, orbit->latitudeDeg, 4);
    put(",\"lon\":");
    p = writeFixed(p, orbit->longitudeDeg, 4);
    put(",\"alt_km\":");
    p = writeFixed(p, orbit->altitudeKm, 3);
    put(",\"azimuth\":");
    p = writeFixed(p, orbit->azimuthDeg, 2);
    put(",\"elevation\":");
    p = writeFixed(p, orbit->elevationDeg, 2);
    put(",\"range_km\":");
    p = writeFixed(p, orbit->rangeKm, 3);
    put(orbit->sunlit ? ",\"sunlit\":true}" : ",\"sunlit\":false}");
    return p;
}

void appendOrbitObject(std::string& out, const RecordOrbit* orbit) {
    char buffer[kOrbitObjectRoom];
    out.append(buffer, writeOrbitObject(buffer, orbit));
}

void appendJsonNumber(std::string& out, double v) {
    char buffer[kNumberRoom];
    out.append(buffer, writeNumber(buffer, v));
}

void appendJsonText(std::string& out, std::string_view latin1) {
    std::vector<char> buffer(latin1.size() * kByteRoom + 2);
    out.append(buffer.data(), writeText(buffer.data(), latin1));
}

void writeJsonLines(const RecordStore& store, std::ostream& out, const RecordOrbits* orbits) {
    // The store is only read while the runs are formatted.
    std::vector<Batch> batches(runSlots());
    formatRunsInOrder(
        recordRuns(store, kBatchRecords),
        [&](const RecordRun& run, std::size_t slot) {
            formatBatch(store, run.group, run.first, run.last, batches[slot], orbits);
        },
        [&](std::size_t slot) {
            const Batch& batch = batches[slot];
            out.write(batch.text.get(), static_cast<std::streamsize>(batch.size));
            // After a failed write nothing more can arrive.
            return static_cast<bool>(out);
        });
    if (!out) return;
    const std::string& bulletins = store.bulletins();
    std::string last = "{\"bulletins\":";
    appendJsonText(last, bulletins);
    last += "}\n";
    out.write(last.data(), static_cast<std::streamsize>(last.size()));
}

void writeRecordLine(std::ostream& out, const RecordStore& store, RecordGroup group, std::size_t n,
                     std::size_t position, const RecordOrbits* orbits) {
    static constexpr const char* kNames[] = {"beacon", "mem", "adcs"};
    std::string line = "{\"group\":\"";
    line += kNames[static_cast<int>(group)];
    line += "\",\"position\":" + std::to_string(position == 0 ? n : position) + ",\"timestamp\":";
    appendJsonText(line, store.timestampAt(group, n));
    line += ",\"hex\":\"";
    store.appendHexDumpAt(line, group, n);
    line += "\",\"values\":[";
    ChannelValues values;
    store.valuesAt(group, n, values);
    for (std::size_t c = 0; c < values.size(); ++c) {
        if (c > 0) line += ',';
        appendJsonNumber(line, values[c]);
    }
    line += ']';
    if (orbits) {
        line += ",\"orbit\":";
        appendOrbitObject(line, orbits->at(group, n));
    }
    line += "}\n";
    out << line;
}

void writeBulletinLine(std::ostream& out, std::string_view text, std::string_view timestamp) {
    std::string line = "{\"bulletin\":";
    appendJsonText(line, text);
    line += ",\"timestamp\":";
    appendJsonText(line, timestamp);
    line += "}\n";
    out << line;
}

}  // namespace tarvik
