/*
 * Filters a KISS byte stream by the high nibble of each frame's first byte. Left keeps port 0 and
 * Right keeps port 1. Both keeps everything except an identical body just heard on the other port.
 * feed() carries a partial frame across calls in frame_.
 */
#include "kiss_channel_filter.h"

#include "kiss_bytes.h"

namespace tarvik {

QByteArray KissChannelFilter::feed(const QByteArray& bytes) {
    QByteArray kept;
    for (const char c : bytes) {
        // Bytes before the first FEND are dropped, and adjacent FENDs give empty frames, which are
        // skipped.
        if (static_cast<std::uint8_t>(c) != kFend) {
            if (inFrame_) frame_.append(c);
            continue;
        }
        if (inFrame_ && !frame_.isEmpty()) {
            if (keep()) {
                kept.append(static_cast<char>(kFend));
                kept.append(frame_);
                kept.append(static_cast<char>(kFend));
            }
            frame_.clear();
        }
        inFrame_ = true;
    }
    return kept;
}

bool KissChannelFilter::keep() {
    const int port = static_cast<std::uint8_t>(frame_.at(0)) >> 4;
    if (channel_ == AudioChannel::Left) return port == 0;
    if (channel_ == AudioChannel::Right) return port == 1;
    const QByteArray body = frame_.mid(1);
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        // Erasing the matched copy makes a third identical body count as new; only the last 16
        // bodies are compared.
        if (it->second == body && it->first != port) {
            recent_.erase(it);
            return false;
        }
    }
    recent_.emplace_back(port, body);
    if (recent_.size() > 16) recent_.pop_front();
    return true;
}

}  // namespace tarvik
