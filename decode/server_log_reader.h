// Reads a telemetry server's text log: per line the reception time in
// characters 1..19 and the AX.25 frame as hex digits from character 21.
#pragma once

#include <filesystem>
#include <string_view>

#include "read_listener.h"
#include "read_result.h"
#include "record_store.h"

namespace tarvik {

// Decodes every line of the file. Lines end in CR LF or a lone CR; a log
// without a single CR LF pair is read as if each of its LFs were CR LF. The
// file is only read, never changed. A file that cannot be opened or read is
// taken as an empty one (one empty line) and the result says why. Lines that
// are thrown away are counted in the result.
ReadResult readServerLogFile(const std::filesystem::path& path, RecordStore& store,
                             ReadListener& listener);

// Decodes one line (without its line end) of a log into the store. False when
// the line is thrown away: not empty, not the satellite's, and not of a log
// line's form (see below).
bool decodeServerLogLine(std::string_view line, RecordStore& store, ReadListener& listener);

// A log line's form: a reception time's first digits, then from character 21
// at least an AX.25 header (two addresses and the control byte) of hex digits.
bool isServerLogLine(std::string_view line);

}  // namespace tarvik
