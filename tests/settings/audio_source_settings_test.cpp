/*
 * Checks that AudioSourceSettings survive a save and load unchanged, apart from the recording
 * start time, and that each damaged or out-of-range key loads as the default, using the fixture's
 * save, write and load. PrintTo lets gtest show every audio field when an EXPECT_EQ on the
 * settings fails.
 */
#include "audio_source_settings.h"

#include <gtest/gtest.h>

#include "settings_file_fixture.h"

namespace tarvik {

// gtest finds PrintTo by argument-dependent lookup, so it sits in the settings type's namespace,
// outside the anonymous one.
inline void PrintTo(const AudioSourceSettings& a, std::ostream* os) {
    const AudioSettings& s = a.source;
    *os << "kind " << static_cast<int>(s.kind) << " device \"" << s.device.toStdString()
        << "\" port " << s.udpPort << " rate " << s.rate << " file \"" << s.file.toStdString()
        << "\" modem " << s.modem << ' ' << channelName(s.channel).toStdString()
        << (s.stereo ? " stereo" : " mono");
}

namespace {

using AudioSourceSettingsTest = testing::SettingsFileTest;

// Edge values: the highest port, and a path with a comma, a space and a non-ASCII letter.
AudioSourceSettings udpSource() {
    AudioSourceSettings a;
    a.source.kind = AudioSettings::Kind::Udp;
    a.source.device = QStringLiteral("plughw:1,0");
    a.source.udpPort = 65535;
    a.source.rate = 96000;
    a.source.file = QStringLiteral("/srv/passes, north/gqrx_20170304_101500_\u0151.wav");
    a.source.modem = 9600;
    a.source.channel = AudioChannel::Both;
    a.source.stereo = true;
    return a;
}

TEST_F(AudioSourceSettingsTest, TheLastSourceLoadsAsItWasWithoutItsRecordingsStartTime) {
    AudioSourceSettings recording = udpSource();
    recording.source.kind = AudioSettings::Kind::File;
    for (const AudioSourceSettings& settings : {udpSource(), recording, AudioSourceSettings{}}) {
        // Saving over a fully populated set first proves that keys no longer needed are cleared,
        // including for the default-built settings.
        save(udpSource());
        save(settings);
        EXPECT_EQ(load<AudioSourceSettings>(), settings);
    }
    AudioSourceSettings timed = recording;
    timed.source.startTime = 1488622500;  // that recording's own
    // The start time is not restored: what loads equals the recording without it.
    save(timed);
    EXPECT_EQ(load<AudioSourceSettings>(), recording);
}

TEST_F(AudioSourceSettingsTest, DamagedOrOutOfRangeValuesLoadAsDefaults) {
    const struct {
        const char* line;
        void (*expect)(AudioSettings&);  // nullptr: the defaults
    } cases[] = {
        {"kind=tcp", nullptr},
        {"kind=udp", [](AudioSettings& s) { s.kind = AudioSettings::Kind::Udp; }},
        {"udpPort=0", nullptr},
        {"udpPort=65536", nullptr},
        {"udpPort=7355.5", nullptr},
        {"udpPort=1", [](AudioSettings& s) { s.udpPort = 1; }},
        {"rate=7999", nullptr},
        {"rate=192001", nullptr},
        {"rate=fast", nullptr},
        {"rate=8000", [](AudioSettings& s) { s.rate = 8000; }},
        {"modem=1201", nullptr},
        {"modem=0", nullptr},
        {"modem=9600", [](AudioSettings& s) { s.modem = 9600; }},
        {"channel=middle", nullptr},
        {"channel=right", [](AudioSettings& s) { s.channel = AudioChannel::Right; }},
        {"stereo=maybe", nullptr},
    };
    // Each line is written alone into the [audio] group; a nullptr expect means the whole struct
    // must load as defaults.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        write(QByteArray("[audio]\n") + c.line + '\n');
        AudioSourceSettings expected;
        if (c.expect) c.expect(expected.source);
        EXPECT_EQ(load<AudioSourceSettings>(), expected);
    }
}

}  // namespace
}  // namespace tarvik
