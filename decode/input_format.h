// Which reader a file needs, told by its content: KISS captures, server logs
// and frame files look nothing alike in their first lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "read_listener.h"
#include "read_result.h"
#include "record_store.h"

namespace tarvik {

enum class InputFormat { Kiss, ServerLog, Frames };

// "kiss", "serverlog", "frames"; the names the command line takes.
std::string_view inputFormatName(InputFormat format);
std::optional<InputFormat> inputFormatFromName(std::string_view name);

// From the first bytes of a file: a frame file when its first line is a frame
// line, a server log when its first lines hold hex frames from character 21,
// a KISS capture otherwise (also for empty and unknown content, as before).
InputFormat detectInputFormat(std::span<const std::uint8_t> head);

// Reads a file with the reader of its format.
ReadResult readInputFile(InputFormat format, const std::filesystem::path& path, RecordStore& store,
                         ReadListener& listener);

// The same for a file's first 64 KiB; a file that cannot be read counts as a capture.
InputFormat detectFileFormat(const std::filesystem::path& path);

}  // namespace tarvik
