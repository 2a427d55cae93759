// Reads a telemetry server's text log: per line the reception time in
// characters 1..19 and the AX.25 frame as hex digits from character 21.
#pragma once

#include <filesystem>
#include <string_view>

#include "read_listener.h"
#include "record_store.h"

namespace tarvik {

// Repairs the line ends when needed, then decodes every line. Returns false only
// when the repair failed; nothing is decoded then.
bool readServerLogFile(const std::filesystem::path& path, RecordStore& store,
                       ReadListener& listener);

// A log without a single CR LF pair has every LF turned into CR LF. The new text
// goes to a temporary file beside the log, which then replaces it, so a failure
// never leaves a half-written log. Returns false when reading or writing failed.
bool repairLineEnds(const std::filesystem::path& path);

// Decodes one line (without its line end) of a log into the store.
void decodeServerLogLine(std::string_view line, RecordStore& store, ReadListener& listener);

}  // namespace tarvik
