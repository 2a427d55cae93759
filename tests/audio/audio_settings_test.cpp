/*
 * Checks the pure helpers behind the audio settings: the start time read from a recording's file
 * name, the level and KISS port read from soundmodem output lines, the grading of a level into a
 * verdict and its text, and the soundmodem configuration text. Each test walks a table of inputs
 * and streams the failing input after the check, so a mismatch names its case.
 */
#include "audio_settings.h"

#include <gtest/gtest.h>

#include "time_text.h"

namespace tarvik {
namespace {

TEST(AudioSettings, StartTimeComesFromTheNamesSdrProgramsGiveRecordings) {
    // Every name that carries a time resolves to this one instant, so all good cases share it.
    const std::optional<std::int64_t> march4 = utcSecondsOfDateTime("2017-03-04 10:15:00");
    struct Case {
        const char* name;
        std::optional<std::int64_t> start;
    };
    // The good names write the date and time in several orders: YYYYMMDD_HHMMSS (optionally with
    // Z), HH-MM-SS then DD-MM-YYYY, or the reverse. A path prefix and a .flac extension make no
    // difference. An impossible day or hour, a bare timestamp, or a program prefix glued to other
    // letters gives nothing.
    const Case cases[] = {
        {"gqrx_20170304_101500_145825000.wav", march4},
        {"/home/op/rec/gqrx_20170304_101500_145825000.wav", march4},
        {"SDRSharp_20170304_101500Z_145825000Hz_AF.wav", march4},
        {"HDSDR_20170304_101500Z_145825kHz_AF.wav", march4},
        {"audio_145825000Hz_10-15-00_04-03-2017.wav", march4},
        {"audio_145825000Hz_04-03-2017_10-15-00.flac", march4},
        {"gqrx_20170231_101500_145825000.wav", std::nullopt},  // no 31 February
        {"gqrx_20170304_251500_145825000.wav", std::nullopt},
        {"pass.wav", std::nullopt},
        {"20170304_101500.wav", std::nullopt},  // no program's name: not guessed
        {"mygqrx_20170304_101500_1.wav", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startTimeOfFileName(QString::fromUtf8(c.name)), c.start) << c.name;
}

// Heard-frame lines ("audio level = N(a/b)") give N whatever channel is asked for. Statistics
// lines give the number after "CHn" for the chosen channel, and nothing when that channel is
// absent.
TEST(AudioSettings, LevelIsReadFromHeardLinesAndStatisticsOfTheChosenChannel) {
    struct Case {
        const char* line;
        int channel;
        std::optional<int> level;
    };
    // The oversized numbers are 2^32 plus 50 and exactly 2^32. If they wrapped to 32 bits they
    // would read as level 50 and as channel 0.
    const Case cases[] = {
        {"OZ9SAT audio level = 50(26/25)   [NONE]   |||||||__", 0, 50},
        {"OZ9SAT audio level = 7(3/4)   [NONE]   ___||____", 1, 7},
        {"ADEVICE0: Sample rate approx. 48.0 k, 0 errors, receive audio level CH0 0", 0, 0},
        {"ADEVICE0: Sample rate approx. 48.0 k, 0 errors, receive audio level CH0 12 CH1 104", 1,
         104},
        {"ADEVICE0: Sample rate approx. 48.0 k, 0 errors, receive audio level CH0 12 CH1 104", 0,
         12},
        {"ADEVICE0: Sample rate approx. 48.0 k, 0 errors, receive audio level CH0 12", 1,
         std::nullopt},
        {"[0.3] OZ9SAT>CQ:hello", 0, std::nullopt},
        {"Ready to accept KISS TCP client application 0 on port 8001 ...", 0, std::nullopt},
        // Digits too many for a number: no level, and no channel 0 either.
        {"OZ9SAT audio level = 4294967346(26/25)", 0, std::nullopt},
        {"ADEVICE0: 0 errors, receive audio level CH4294967296 50", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(levelOfOutputLine(QString::fromUtf8(c.line), c.channel), c.level) << c.line;

    // The port is taken from the KISS accept line. The disabled-AGW line below has no such phrase
    // and gives no port.
    EXPECT_EQ(kissPortOfOutputLine(QStringLiteral(
                  "Ready to accept KISS TCP client application 0 on port 40123 ...")),
              std::optional<quint16>(40123));
    // A port outside 1..65535 is refused rather than truncated: in 16 bits, 85175 would become
    // 85175 − 65536 = 19639.
    EXPECT_EQ(kissPortOfOutputLine(QStringLiteral("Disabled AGW network client port.")),
              std::nullopt);
    // Not the port 85175's low bits would name, nor port 0.
    for (const char* line : {"Ready to accept KISS TCP client application 0 on port 85175",
                             "Ready to accept KISS TCP client application 0 on port 0",
                             "Ready to accept KISS TCP client application 0 on port 99999999999"})
        EXPECT_EQ(kissPortOfOutputLine(QString::fromUtf8(line)), std::nullopt) << line;

    // The table fixes the verdict bands: below 0 is unknown, 0–4 low, 5–110 ok, 111–189 high, and
    // 190 or more clipping.
    struct Verdict {
        int level;
        AudioLevel verdict;
        const char* text;
    };
    const Verdict verdicts[] = {
        {-1, AudioLevel::Unknown, "audio level unknown"},
        {0, AudioLevel::Low, "audio level 0 (too low)"},
        {4, AudioLevel::Low, "audio level 4 (too low)"},
        {5, AudioLevel::Ok, "audio level 5 (ok)"},
        // Half of full scale reads 100: loud, but the soundmodem's own limit is 110.
        {100, AudioLevel::Ok, "audio level 100 (ok)"},
        {110, AudioLevel::Ok, "audio level 110 (ok)"},
        {111, AudioLevel::High, "audio level 111 (too high)"},
        {189, AudioLevel::High, "audio level 189 (too high)"},
        {190, AudioLevel::Clipping, "audio level 190 (clipping)"},
        {200, AudioLevel::Clipping, "audio level 200 (clipping)"},
    };
    // Both ends of each band are checked. The text is the number followed by the verdict in
    // parentheses, or just "unknown" without a number.
    for (const Verdict& v : verdicts) {
        EXPECT_EQ(levelVerdict(v.level), v.verdict) << v.level;
        EXPECT_EQ(levelText(v.level).toStdString(), v.text);
    }
}

// The text has a fixed order: the ADEVICE source with a null output, the channel count, the rate,
// a CHANNEL/MODEM pair for each channel, then AGWPORT 0 and the KISS port.
TEST(AudioSettings, ConfigurationNamesTheSourceTheModemOfEveryChannelAndTheKissPort) {
    AudioSettings settings;
    settings.modem = 9600;
    // With two channels, the one chosen modem is repeated for channel 0 and channel 1.
    EXPECT_EQ(
        soundmodemConfig(settings, QStringLiteral("plughw:1,0"), 40123, 48000, 2).toStdString(),
        "ADEVICE plughw:1,0 null\nACHANNELS 2\nARATE 48000\nCHANNEL 0\nMODEM 9600\nCHANNEL "
        "1\nMODEM 9600\n"
        "AGWPORT 0\nKISSPORT 40123\n");
    // 1200 bd with the demodulators that decode most at every rate.
    settings.modem = 1200;
    // Only 1200 bd gains options after the speed on its MODEM line. 9600 is written bare.
    EXPECT_EQ(soundmodemConfig(settings, QStringLiteral("stdin"), 40123, 22050, 1).toStdString(),
              "ADEVICE stdin null\nACHANNELS 1\nARATE 22050\nCHANNEL 0\nMODEM 1200 DE+ /1\n"
              "AGWPORT 0\nKISSPORT 40123\n");
}

}  // namespace
}  // namespace tarvik
