// Adding a capture, server log or frame file to the archive: read with the
// program's own readers (told by content), every satellite frame kept with
// the time of its timestamp and the station the recording names, else the
// station given.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "frame_archive.h"

namespace tarvik {

struct FileAddResult {
    AddCounts counts;
    std::string error;  // empty when the file was read and added whole
    explicit operator bool() const { return error.empty(); }
};

// Reads `file` and adds its frames in one transaction: a file that cannot be
// read, or an add that fails, adds nothing. A file whose content was added
// whole before is not read again.
FileAddResult addFileToArchive(FrameArchive& archive, const std::filesystem::path& file,
                               std::string_view station);

// The digest of a file's content; nothing when it cannot be read (`error` says why).
std::optional<std::uint64_t> fileContentDigest(const std::filesystem::path& file,
                                               std::string& error);

// "12,400 frames read: 9,870 new, 2,530 receptions of frames already kept",
// and ", 1,000 already in the archive" for receptions it held before (nothing
// added for them).
std::string addCountsText(const AddCounts& counts);

}  // namespace tarvik
