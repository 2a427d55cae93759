// The tool's command line: its options, and how they may go together.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis_lines.h"
#include "archive_command.h"
#include "feed_outputs.h"
#include "live_command.h"
#include "orbit_command.h"

namespace tarvik {

inline constexpr const char* kDecodeProgram = "tarvik2-decode";

struct DecodeOptions {
    bool serverLog = false;
    bool json = false;
    std::string csvPath;
    std::string tlmPath;
    long long position = 1;
    std::vector<std::string> files;
    LiveOptions live;
    std::string inputFormat = "kiss";
    std::string kissOut;
    std::string framesOut;
    double submitTimeout = 60;
    bool submitQueued = false;
    std::string submitUrl;
    std::string callsign;
    long long norad = 0;
    double latitude = 0;
    double longitude = 0;
    ArchiveOptions archive;
    FeedOptions feeds;
    bool passes = false;
    double passGapMinutes = kDefaultPassGapMinutes;
    std::string limitsPath;
    // Read from the archive: the range asked for.
    ArchiveRange range;
    OrbitOptions orbit;
};

// What the command line asks for besides reading files.
enum class DecodeTask { Files, Live, Archive, SubmitQueued, FeedQueues, NextPasses };

struct ParsedCommand {
    DecodeTask task = DecodeTask::Files;
    // Set when the tool ends here: 0 after --help or --version, 2 after a
    // usage error told on the error stream.
    std::optional<int> exitStatus;
};

// Whether the records go to standard output as JSON Lines: asked for with
// --json, else when no other output is (a file export, line protocol, a feed).
bool writesJsonLines(const DecodeOptions& options);

// A usage error: its one line and where to read more. Returns the exit status.
int usageError(std::ostream& err, const std::string& text);

// Parses the arguments (without the program name) into options.
ParsedCommand parseDecodeOptions(const std::vector<std::string>& args, DecodeOptions& options,
                                 std::ostream& out, std::ostream& err);

}  // namespace tarvik
