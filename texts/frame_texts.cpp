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
        if (auto text = FormatValue(row.style, v, locale)) {
            boxes[static_cast<std::size_t>(c)] = std::move(*text);
        }
        if (c == kUptimeChannel) {
            if (auto text = FormatValue(DisplayStyle::Duration, v, locale)) {
                boxes[kDurationBox] = std::move(*text);
            }
        }
    }
}

}  // namespace tarvik
