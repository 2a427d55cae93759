/*
 * Adds up the dropped-input counts of several reads and turns them into one line of text that
 * names only the kinds that occurred, singular or plural by count.
 */
#include "read_result.h"

namespace tarvik {

DroppedInput& DroppedInput::operator+=(const DroppedInput& more) {
    noiseBytes += more.noiseBytes;
    badEscapes += more.badEscapes;
    overlongBytes += more.overlongBytes;
    unreadableLines += more.unreadableLines;
    return *this;
}

std::string droppedText(const DroppedInput& dropped) {
    std::string text;
    const auto add = [&text](std::uint64_t count, std::string_view one, std::string_view many,
                             std::string_view rest) {
        if (count == 0) return;
        // The first kind that occurred opens with "dropped " and each later one with ", ". For
        // example, noiseBytes 12 and badEscapes 1 give "dropped 12 bytes before the first frame, 1
        // bad escape".
        text += text.empty() ? "dropped " : ", ";
        text += std::to_string(count);
        text += count == 1 ? one : many;
        text += rest;
    };
    add(dropped.noiseBytes, " byte", " bytes", " before the first frame");
    add(dropped.badEscapes, " bad escape", " bad escapes", "");
    add(dropped.overlongBytes, " byte", " bytes", " past the 512th byte of a frame");
    add(dropped.unreadableLines, " unreadable line", " unreadable lines", "");
    return text;
}

}  // namespace tarvik
