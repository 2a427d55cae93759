/*
 * Renders a record store as JSON Lines for analysis. writePassLines writes one object per pass and
 * writeLimitLines one object per band change that forEachBandChange reports, group by group. Each
 * line is built in one reused string and written to the stream in a single call. Channel names
 * pass through appendChannelName, which trims the catalogue's space padding. Group keys come from
 * kGroupNames, indexed by the RecordGroup's integer value.
 */
#include "analysis_lines.h"

#include "channel_catalogue.h"
#include "json_lines.h"
#include "time_text.h"

namespace tarvik {
namespace {

// Indexed by static_cast<int>(RecordGroup), so entry g must be the key of the group whose value is
// g. The comma test in writePassLines also assumes that kAllGroups starts with the group of value
// 0.
constexpr const char* kGroupNames[] = {"beacon", "mem", "adcs"};

// The catalogue's Latin-1 name without its trailing spaces, as a JSON string.
void appendChannelName(std::string& out, int channel) {
    // Only trailing blanks are removed, so a padded "ABC   " becomes "ABC", while an all-blank
    // name becomes an empty JSON string.
    std::string_view name = ChannelCatalogue::channel(channel).name;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    appendJsonText(out, name);
}

}  // namespace

void writePassLines(const RecordStore& store, const PassIndex& passes, std::ostream& out,
                    const std::function<std::string(std::size_t)>& more) {
    // Computed once for every pass before the loop. It is read as summaries[p][c], so it must hold
    // a row per pass with kChannelCount entries.
    const auto summaries = passes.allChannelSummaries(store);
    std::string line;
    // p counts from zero; the "pass" field is p + 1, and `more` receives the zero-based p.
    for (std::size_t p = 0; p < passes.passes().size(); ++p) {
        const Pass& pass = passes.passes()[p];
        line = "{\"pass\":" + std::to_string(p + 1) + ",\"start\":";
        appendJsonText(line, utcTimestampText(pass.start));
        line += ",\"end\":";
        appendJsonText(line, utcTimestampText(pass.end));
        line += ",\"frames\":{";
        for (RecordGroup group : kAllGroups) {
            const int g = static_cast<int>(group);
            if (g > 0) line += ',';
            line += std::string("\"") + kGroupNames[g] + "\":" + std::to_string(pass.frames[g]);
        }
        line += "},\"bulletins\":" + std::to_string(pass.bulletins);
        // With no stations the key is left out entirely rather than written as an empty array.
        if (!pass.stations.empty()) {
            line += ",\"stations\":[";
            for (std::size_t s = 0; s < pass.stations.size(); ++s) {
                if (s > 0) line += ',';
                appendJsonText(line, pass.stations[s]);
            }
            line += ']';
        }
        line += ",\"channels\":{";
        bool first = true;
        for (int c = 0; c < kChannelCount; ++c) {
            // A channel is listed only when the pass has frames of its group, so a pass of beacon
            // frames alone lists no MEM or ADCS channel. That is why the comma is driven by
            // `first` and not by c.
            if (pass.frames[static_cast<int>(ChannelCatalogue::groupOf(c))] == 0) continue;
            const ChannelSummary& s = summaries[p][c];
            if (!first) line += ',';
            first = false;
            appendChannelName(line, c);
            line += ":{\"min\":";
            appendJsonNumber(line, s.min);
            line += ",\"mean\":";
            appendJsonNumber(line, s.mean);
            line += ",\"max\":";
            appendJsonNumber(line, s.max);
            line += '}';
        }
        line += '}';
        // The text is appended after the channels object and before the closing brace, so it must
        // start with a comma and hold complete "key":value pairs to keep the line valid JSON.
        if (more) line += more(p);
        line += "}\n";
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
}

void writeLimitLines(const RecordStore& store, const LimitTable& limits, std::ostream& out) {
    std::string line;
    for (RecordGroup group : kAllGroups) {
        forEachBandChange(store, group, limits, [&](const BandChange& change) {
            line = "{\"limit\":\"";
            line += bandName(change.band);
            line += "\",\"channel\":";
            appendChannelName(line, change.channel);
            line += ",\"value\":";
            appendJsonNumber(line, change.value);
            line += ",\"group\":\"";
            line += kGroupNames[static_cast<int>(group)];
            line += "\",\"position\":" + std::to_string(change.position) + ",\"timestamp\":";
            // The timestamp is looked up from the same group and position that the change reports.
            appendJsonText(line, store.timestampAt(group, change.position));
            line += "}\n";
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
        });
    }
}

}  // namespace tarvik
