/*
 * Fills one box per channel with that channel's value in record n of the channel's group,
 * formatted in the channel's display style, and fills box 105 with the uptime channel's value
 * again as a duration.
 */
#include "frame_texts.h"

#include "channel_catalogue.h"
#include "value_formatter.h"

namespace tarvik {

void showFrameTexts(const RecordStore& store, std::size_t n, BoxTexts& boxes,
                    const QLocale& locale) {
    constexpr int kUptimeChannel = 2;
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelSpec& row = ChannelCatalogue::channel(c);
        const double v = store.valueAt(row.group, n, c);
        boxes[static_cast<std::size_t>(c)] = FormatValue(row.style, v, locale);
        if (c == kUptimeChannel)
            boxes[kDurationBox] = FormatValue(DisplayStyle::Duration, v, locale);
    }
}

}  // namespace tarvik
