/*
 * Reads and writes limits files and places channel values in bands. The kBoundKeys table ties each
 * key text to a ChannelLimits member, so the parser, the writer and the rewriter all handle the
 * four bounds the same way and in the same low-to-high order. Channels are matched by
 * channelDisplayName, so a file names them in UTF-8 without the catalogue's trailing spaces.
 * bandOf is the one rule for out-of-range; forEachBandChange and valuesOutOfRange apply it to
 * stored records.
 */
#include "channel_limits.h"

#include <charconv>
#include <cmath>

#include "channel_catalogue.h"
#include "latin1_text.h"

namespace tarvik {
namespace {

// A bound's key in the file and the member it sets. Loops over kBoundKeys read or write any bound
// through `limits.*bound` without a case for each of the four.
struct BoundKey {
    std::string_view key;
    std::optional<double> ChannelLimits::*bound;
};

// In the order a file is written: from the lowest bound to the highest.
constexpr std::array<BoundKey, 4> kBoundKeys{{
    {"red_low", &ChannelLimits::redLow},
    {"yellow_low", &ChannelLimits::yellowLow},
    {"yellow_high", &ChannelLimits::yellowHigh},
    {"red_high", &ChannelLimits::redHigh},
}};

std::string_view trimmed(std::string_view text) {
    // The carriage return counts as blank so that lines of a CRLF file lose their '\r' and compare
    // equal to those of an LF file.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> numberOf(std::string_view text) {
    // std::from_chars takes no leading '+', so one is dropped here. "+" alone becomes empty and is
    // then rejected.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Whole-text match only: "1.5x" stops early and fails. "inf" and "nan" parse but fail the
    // finiteness test, so a bound is always a finite number.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string_view bandName(Band band) {
    switch (band) {
        case Band::Ok:
            return "ok";
        case Band::YellowLow:
            return "yellow-low";
        case Band::RedLow:
            return "red-low";
        case Band::YellowHigh:
            return "yellow-high";
        case Band::RedHigh:
            return "red-high";
    }
    return "ok";
}

Band bandOf(const ChannelLimits& limits, double value) {
    // Comparisons are strict, so a value equal to a bound is not beyond it. A NaN fails every
    // comparison and comes out Ok. Example: redLow=0, yellowLow=5, value 3 passes both red tests,
    // then 3<5 gives YellowLow.
    if (limits.redLow && value < *limits.redLow) return Band::RedLow;
    if (limits.redHigh && value > *limits.redHigh) return Band::RedHigh;
    if (limits.yellowLow && value < *limits.yellowLow) return Band::YellowLow;
    if (limits.yellowHigh && value > *limits.yellowHigh) return Band::YellowHigh;
    return Band::Ok;
}

std::string channelDisplayName(int channel) {
    std::string_view name = ChannelCatalogue::channel(channel).name;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return latin1ToUtf8(name);
}

int channelByDisplayName(std::string_view name) {
    // Linear scan that builds each name afresh, so every lookup costs kChannelCount conversions.
    // If two channels shared a name, the lower number would win.
    for (int c = 0; c < kChannelCount; ++c) {
        if (channelDisplayName(c) == name) return c;
    }
    return -1;
}

LimitsFile parseLimits(std::string_view text) {
    LimitsFile file;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    int channel = -1;
    bool inSection = false;
    int lineNumber = 0;
    // The extra test runs the loop once on empty text. A text ending in '\n' stops after its last
    // line and adds no empty one.
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, newline));
        // The line is dropped with its newline. A last line without one takes the rest of the
        // text.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        const auto problem = [&](std::string message) {
            file.problems.push_back({lineNumber, std::move(message)});
        };
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // "[", "[]" and "[x" are refused. Clearing inSection makes the keys that follow report
            // "before any section" rather than landing in the previous channel.
            if (line.back() != ']' || line.size() < 3) {
                problem("a section must be \"[channel name]\", not \"" + std::string(line) + "\"");
                channel = -1;
                inSection = false;
                continue;
            }
            const std::string_view name = trimmed(line.substr(1, line.size() - 2));
            channel = channelByDisplayName(name);
            inSection = true;
            // inSection stays true with channel -1. Keys under an unknown name are still checked
            // for key and number, but their values are dropped without a second problem.
            if (channel < 0) problem("no channel is named \"" + std::string(name) + "\"");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem("expected \"key=value\" or \"[channel name]\", not \"" + std::string(line) +
                    "\"");
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view valueText = trimmed(line.substr(equals + 1));
        const BoundKey* bound = nullptr;
        // Keys match exactly and case-sensitively.
        for (const BoundKey& k : kBoundKeys) {
            if (k.key == key) bound = &k;
        }
        if (bound == nullptr) {
            problem("unknown key \"" + std::string(key) +
                    "\" (red_low, yellow_low, yellow_high or red_high)");
            continue;
        }
        const std::optional<double> value = numberOf(valueText);
        if (!value) {
            problem(std::string(key) + " needs a number, not \"" + std::string(valueText) + "\"");
            continue;
        }
        // The key and the number are checked before the section, so a bad line before any section
        // reports only its first fault.
        if (!inSection) {
            problem(std::string(key) + " before any \"[channel name]\"");
            continue;
        }
        // A repeated key, or a repeated section of one channel, overwrites the earlier value: the
        // last line wins.
        if (channel >= 0)
            file.limits[channel].*(bound->bound) = *value;  // else told at its section
    }
    return file;
}

std::string problemsText(const std::vector<LimitsProblem>& problems) {
    std::string out;
    for (const LimitsProblem& p : problems) {
        out += "line " + std::to_string(p.line) + ": " + p.text + "\n";
    }
    return out;
}

namespace {

std::string boundLines(const ChannelLimits& limits) {
    std::string out;
    for (const BoundKey& k : kBoundKeys) {
        const std::optional<double>& bound = limits.*(k.bound);
        if (!bound) continue;
        char number[32];
        // The shortest text that reads back as the same double. 32 characters hold that text for
        // any finite double.
        const auto end = std::to_chars(number, number + sizeof number, *bound).ptr;
        out += std::string(k.key) + '=' + std::string(number, end) + '\n';
    }
    return out;
}

}  // namespace

std::string limitsText(const LimitTable& limits) {
    std::string out;
    for (int c = 0; c < kChannelCount; ++c) {
        if (!limits[c].any()) continue;
        // A blank line goes between sections but not before the first, and channels without bounds
        // write nothing.
        if (!out.empty()) out += '\n';
        out += '[' + channelDisplayName(c) + "]\n" + boundLines(limits[c]);
    }
    return out;
}

std::string withChannelLimits(std::string_view text, int channel, const ChannelLimits& limits) {
    std::string out;
    // A byte-order mark stays, and the section behind it counts as the reader counts it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        // Lines are copied with their own '\n' and any '\r', so untouched lines keep their line
        // endings byte for byte.
        out += text.substr(0, 3);
        text.remove_prefix(3);
    }
    bool inChannel = false;
    bool written = false;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line =
            text.substr(0, newline == std::string_view::npos ? text.size() : newline + 1);
        text.remove_prefix(line.size());
        const std::string_view content = trimmed(line.substr(0, line.find('\n')));
        // Unlike the parser, "[]" counts as a section here, but it names no channel and so never
        // matches.
        if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
            inChannel =
                channelByDisplayName(trimmed(content.substr(1, content.size() - 2))) == channel;
            out += line;
            if (inChannel && !written) {
                // If the header was the last line and had no newline, the bound lines must still
                // start on a line of their own.
                if (out.back() != '\n') out += '\n';
                out += boundLines(limits);
                written = true;
            }
            continue;
        }
        if (inChannel) {
            // Only lines with '=' and one of the four keys are dropped, whatever their value. This
            // also happens in a second section of the same channel, which receives no new lines
            // because written is already set.
            const std::string_view key = trimmed(content.substr(0, content.find('=')));
            bool bound = content.find('=') != std::string_view::npos;
            bool known = false;
            for (const BoundKey& k : kBoundKeys) known = known || k.key == key;
            if (bound && known) continue;  // replaced by the lines written above
        }
        out += line;
    }
    // Empty limits with no section add nothing. A new section is set off from the text before it
    // by a blank line.
    if (!written && limits.any()) {
        if (!out.empty() && out.back() != '\n') out += '\n';
        if (!out.empty()) out += '\n';
        out += '[' + channelDisplayName(channel) + "]\n" + boundLines(limits);
    }
    return out;
}

void forEachBandChange(const RecordStore& store, RecordGroup group, const LimitTable& limits,
                       const std::function<void(const BandChange&)>& change) {
    const ChannelRange range = ChannelCatalogue::channelsOf(group);
    std::vector<int> watched;
    for (int c = range.first; c <= range.last; ++c) {
        if (limits[c].any()) watched.push_back(c);
    }
    if (watched.empty()) return;
    // Value-initialised to Band::Ok, the first enumerator, so a channel reports nothing until its
    // first record outside Ok. Example: yellowHigh=10 and values 5, 12, 13, 8 give changes at
    // positions 2 (YellowHigh, 12) and 4 (Ok, 8).
    std::array<Band, kChannelCount> bands{};
    ChannelValues values{};
    const std::size_t count = store.count(group);
    // Record positions are 1-based.
    for (std::size_t n = 1; n <= count; ++n) {
        store.valuesAt(group, n, values);
        for (int c : watched) {
            const Band band = bandOf(limits[c], values[c]);
            if (band == bands[c]) continue;
            bands[c] = band;
            change({c, n, band, values[c]});
        }
    }
}

std::size_t valuesOutOfRange(const LimitTable& limits, const ChannelValues& values,
                             RecordGroup group) {
    const ChannelRange range = ChannelCatalogue::channelsOf(group);
    std::size_t out = 0;
    for (int c = range.first; c <= range.last; ++c) {
        // Channels without bounds always come out Ok and are never counted.
        if (bandOf(limits[c], values[c]) != Band::Ok) ++out;
    }
    return out;
}

}  // namespace tarvik
