/*
 * Chooses and runs a reader for an input file. detectFileFormat reads the file's head, and
 * detectInputFormat judges it by a leading FEND or by its first non-empty lines. readInputFile
 * then hands the file to the KISS, server-log or frame-file reader. The name functions map formats
 * to and from their command-line names, with KISS as the fallback.
 */
#include "input_format.h"

#include <algorithm>
#include <vector>

#include "field_reader.h"
#include "frame_file_reader.h"
#include "input_file.h"
#include "kiss_reader.h"
#include "server_log_reader.h"
#include "kiss_bytes.h"
#include "time_text.h"

namespace tarvik {
namespace {

bool isHex(char c) { return hexDigitValue(c) >= 0; }

// "YYYY-MM-DD hh:mm:ss|" followed by hex digits only, then blanks at most.
bool isFrameLine(std::string_view line) {
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd|";
    line = withoutTrailingBlanks(line);
    // At least one hex digit must follow the '|'.
    if (line.size() <= kShape.size() || !hasTimeShape(line, kShape, false)) return false;
    return std::all_of(line.begin() + static_cast<std::ptrdiff_t>(kShape.size()), line.end(), isHex);
}

}  // namespace

std::string_view inputFormatName(InputFormat format) {
    switch (format) {
        case InputFormat::ServerLog:
            return "serverlog";
        case InputFormat::Frames:
            return "frames";
        case InputFormat::Kiss:
            break;
    }
    return "kiss";
}

std::optional<InputFormat> inputFormatFromName(std::string_view name) {
    for (InputFormat f : {InputFormat::Kiss, InputFormat::ServerLog, InputFormat::Frames}) {
        // Names must match exactly, case included.
        if (name == inputFormatName(f)) return f;
    }
    return std::nullopt;
}

InputFormat detectInputFormat(std::span<const std::uint8_t> head) {
    std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    if (text.empty() || static_cast<std::uint8_t>(text.front()) == kFend) return InputFormat::Kiss;
    // The first few non-empty lines decide; a text file has no FEND in them.
    std::size_t start = 0;
    // Looks at up to four non-empty lines; the empty piece between CR and LF is skipped without
    // counting.
    for (int lines = 0; lines < 4 && start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        const bool complete = end != std::string_view::npos;
        if (!complete) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        ++lines;
        // A FEND in a line marks binary data, so the file is read as a capture.
        if (line.find(static_cast<char>(kFend)) != std::string_view::npos) break;
        if (isFrameLine(line)) return InputFormat::Frames;
        if (isServerLogLine(line)) return InputFormat::ServerLog;
        // A line cut off at the end of the head is still tested, but nothing after it.
        if (!complete) break;
    }
    return InputFormat::Kiss;
}

ReadResult readInputFile(InputFormat format, const std::filesystem::path& path, RecordStore& store,
                         ReadListener& listener) {
    switch (format) {
        case InputFormat::ServerLog:
            return readServerLogFile(path, store, listener);
        case InputFormat::Frames:
            return readFrameFile(path, store, listener);
        case InputFormat::Kiss:
            break;
    }
    return readKissFile(path, store, listener);
}

InputFormat detectFileFormat(const std::filesystem::path& path) {
    InputFile file(path);
    // An unopenable file falls to the KISS reader, which reports why it could not be opened.
    if (!file.isOpen()) return InputFormat::Kiss;
    std::vector<char> head(1 << 16);
    std::size_t size = 0;
    // read may return fewer bytes than asked, so this loops until 64 KiB are read, the file ends
    // or a read fails.
    while (size < head.size()) {
        const std::size_t got = file.read(head.data() + size, head.size() - size);
        if (got == 0) break;
        size += got;
    }
    return detectInputFormat({reinterpret_cast<const std::uint8_t*>(head.data()), size});
}

}  // namespace tarvik
