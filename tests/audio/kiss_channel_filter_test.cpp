#include "kiss_channel_filter.h"

#include <gtest/gtest.h>

#include "frame_builder.h"

namespace tarvik {
namespace {

using testing::Bytes;

// A frame as a stereo soundmodem hands it on: its KISS port is the audio channel.
QByteArray heard(const Bytes& frame, int channel) {
    const Bytes kiss = testing::kissEncode(frame, static_cast<std::uint8_t>(channel << 4));
    return {reinterpret_cast<const char*>(kiss.data()), static_cast<qsizetype>(kiss.size())};
}

TEST(KissChannelFilter, KeepsTheChosenChannelAndEachTransmissionOnceFromBoth) {
    const Bytes a = testing::beaconWithCharge(11);
    const Bytes b = testing::beaconWithCharge(22);
    // (frame, channel) in the order heard; the satellite sends `a` twice.
    const std::vector<std::pair<const Bytes*, int>> stream = {{&a, 0}, {&a, 1}, {&b, 1},
                                                              {&a, 0}, {&a, 1}, {&b, 0}};
    struct Case {
        AudioChannel channel;
        std::vector<std::pair<const Bytes*, int>> kept;
    };
    const Case cases[] = {
        {AudioChannel::Left, {{&a, 0}, {&a, 0}, {&b, 0}}},
        {AudioChannel::Right, {{&a, 1}, {&b, 1}, {&a, 1}}},
        // The first copy of each transmission, from whichever channel heard it first.
        {AudioChannel::Both, {{&a, 0}, {&b, 1}, {&a, 0}}},
    };
    for (const Case& c : cases) {
        QByteArray all;
        for (const auto& [frame, channel] : stream) all += heard(*frame, channel);
        QByteArray want;
        for (const auto& [frame, channel] : c.kept) want += heard(*frame, channel);
        // In one piece, and cut at every byte: a frame waits for its end.
        KissChannelFilter whole(c.channel);
        EXPECT_EQ(whole.feed(all), want) << channelName(c.channel).toStdString();
        for (qsizetype cut = 0; cut <= all.size(); ++cut) {
            KissChannelFilter split(c.channel);
            QByteArray got = split.feed(all.left(cut));
            got += split.feed(all.mid(cut));
            ASSERT_EQ(got, want) << channelName(c.channel).toStdString() << " cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace tarvik
