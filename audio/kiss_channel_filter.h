// The KISS frames of the chosen channel of a stereo soundmodem (its KISS
// port number is the audio channel). With both channels, a frame heard on
// both at once is kept once; a frame sent again is kept again.
#pragma once

#include <QByteArray>
#include <deque>
#include <utility>

#include "audio_settings.h"

namespace tarvik {

class KissChannelFilter {
  public:
    explicit KissChannelFilter(AudioChannel channel) : channel_(channel) {}
    // The whole frames of the stream's next piece that are kept, each
    // between FENDs; a frame cut by the piece's end waits for the rest.
    QByteArray feed(const QByteArray& bytes);

  private:
    bool keep();

    AudioChannel channel_;
    QByteArray frame_;
    bool inFrame_ = false;
    // Frames lately heard, with their channel, for the other channel's copy.
    std::deque<std::pair<int, QByteArray>> recent_;
};

}  // namespace tarvik
