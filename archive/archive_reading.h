// Reading the archive as the readers read a file: its frames, earliest first,
// go through the same decoder as a capture of them would, each after a
// timestamp frame with its time and station. Records, bulletins and every
// listener (writers of peer formats, the window's views) see what a capture
// of these frames would give them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame_archive.h"
#include "read_listener.h"
#include "read_result.h"
#include "record_store.h"

namespace tarvik {

// UTC seconds of "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss"; nothing for any other
// text. As the end of a range (`end`), a date alone means its last second,
// so that "--until 2026-12-13" takes that whole day.
std::optional<std::int64_t> archiveTimeOf(std::string_view text, bool end);

// Decodes the range's frames into the store. An archive that cannot be read
// gives a failed read with the reason; what was read before stays decoded.
// `frames`, when given, counts the frames read; `repeated`, the receptions
// of them beyond the first of each: the same frame heard again, kept once.
ReadResult readArchive(FrameArchive& archive, const ArchiveRange& range, RecordStore& store,
                       ReadListener& listener, std::uint64_t* frames = nullptr,
                       std::uint64_t* repeated = nullptr);

}  // namespace tarvik
