// Any text as a limits file: read without crashing; the table written back
// reads as the same table, and one channel's bounds replaced in the text read
// as those bounds while every other channel keeps its own.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "channel_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the channel edited and whose bounds it takes.
    const int channel = data[0] % tarvik::kChannelCount;
    const int donor = data[1] % tarvik::kChannelCount;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    const tarvik::LimitsFile file = tarvik::parseLimits(text);
    (void)tarvik::problemsText(file.problems);

    const tarvik::LimitsFile back = tarvik::parseLimits(tarvik::limitsText(file.limits));
    if (!back.problems.empty() || back.limits != file.limits) __builtin_trap();

    const tarvik::ChannelLimits& wanted = file.limits[donor];
    const tarvik::LimitsFile edited =
        tarvik::parseLimits(tarvik::withChannelLimits(text, channel, wanted));
    for (int c = 0; c < tarvik::kChannelCount; ++c) {
        if (edited.limits[c] != (c == channel ? wanted : file.limits[c])) __builtin_trap();
    }
    return 0;
}
