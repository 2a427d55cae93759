// Reads a frame file as the ground-station network's database hands them out:
// one frame per line, "YYYY-MM-DD hh:mm:ss|HEX", the AX.25 frame in hex digits
// of either case, lines ending in LF or CR LF. What editors and spreadsheets
// add is taken in stride: blanks at the end of a line, a UTF-8 byte-order
// mark before the first.
#pragma once

#include <filesystem>
#include <string_view>

#include "read_listener.h"
#include "read_result.h"
#include "record_store.h"

namespace tarvik {

// Every line becomes the current timestamp ("YYYY-MM-DD hh:mm:ss UTC") and a
// frame that goes through the capture decoder as a KISS data frame would.
// Lines that are not of that form are skipped, and counted in the result
// unless blank.
ReadResult readFrameFile(const std::filesystem::path& path, RecordStore& store,
                         ReadListener& listener);

// One line, without its line end. False when the line is not a frame line.
bool decodeFrameLine(std::string_view line, RecordStore& store, ReadListener& listener);

// The UTF-8 byte-order mark a text file may begin with.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A line without the blanks and CR at its end.
std::string_view withoutTrailingBlanks(std::string_view line);

}  // namespace tarvik
