// The sound cards of the audio dialog as the operator knows them, and the
// level of samples on the soundmodem's scale.
#include "capture_devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio_settings.h"
#include "input_level.h"

namespace tarvik {
namespace {

// A machine with a sound server, the board's card and a USB interface, as
// "arecord -L" lists it (trimmed to one of each kind).
const char* const kListing = R"(null
    Discard all samples (playback) or generate zero samples (capture)
pipewire
    PipeWire Sound Server
default
    Default ALSA Output (currently PipeWire Media Server)
sysdefault:CARD=PCH
    HDA Intel PCH, ALC892 Analog
    Default Audio Device
front:CARD=PCH,DEV=0
    HDA Intel PCH, ALC892 Analog
    Front output / input
surround40:CARD=PCH,DEV=0
    HDA Intel PCH, ALC892 Analog
    4.0 Surround output to Front and Rear speakers
dmix:CARD=PCH,DEV=0
    HDA Intel PCH, ALC892 Analog
    Direct sample mixing device
hdmi:CARD=NVidia,DEV=0
    HDA NVidia, HDMI 0
    HDMI Audio Output
hw:CARD=CODEC,DEV=0
    USB Audio CODEC, USB Audio
    Direct hardware device without any conversions
plughw:CARD=CODEC,DEV=0
    USB Audio CODEC, USB Audio
    Hardware device with all software conversions
dsnoop:CARD=CODEC,DEV=0
    USB Audio CODEC, USB Audio
    Direct sample snooping device
usbstream:CARD=CODEC
    USB Audio CODEC
    USB Stream Output
plughw:CARD=Bare,DEV=0
)";

// Each card appears as its index, its short id in brackets (the CARD= of the listing), then after
// the dash its long name. The long name is what a listing entry with no description lines is shown
// as.
const char* const kCards = R"( 0 [PCH            ]: HDA-Intel - HDA Intel PCH
                      HDA Intel PCH at 0xf7f10000 irq 31
 1 [CODEC          ]: USB-Audio - USB Audio CODEC
                      Burr-Brown from TI USB Audio CODEC at usb-0000:00:14.0-2, full speed
 2 [Bare           ]: USB-Audio - Bare Dongle
                      Bare Dongle at usb-0000:00:14.0-3, full speed
)";

// "name = description" a line, for a readable difference.
std::string shown(const QList<CaptureDevice>& devices) {
    // The devices are joined in order, so a failure prints both whole lists side by side.
    std::string text;
    for (const CaptureDevice& d : devices)
        text += d.name.toStdString() + " = " + d.description.toStdString() + "\n";
    return text;
}

// The expected list is ordered by kind, not by card: default, the sound server, every plughw, then
// sysdefault, dsnoop, hw and front. Null, surround40, dmix, hdmi and usbstream are dropped. A
// description is the first text line, with the second in parentheses.
TEST(CaptureDevices, CardsAreListedByTheirDescriptionsThoseThatOnlyPlayLeftOut) {
    struct Case {
        const char* what;
        QString listing;
        QString cards;
        QList<CaptureDevice> devices;
    };
    // The helper d builds one expected device from a name and its description.
    const auto d = [](const char* name, const char* description) {
        return CaptureDevice{QString::fromUtf8(name), QString::fromUtf8(description)};
    };
    // An undescribed name whose card is missing from the kernel table keeps the name itself as its
    // description. Of a repeated name, only the first entry counts.
    const Case cases[] = {
        {"a whole machine: the system's choice, the sound server, then each card converting first",
         QString::fromUtf8(kListing),
         QString::fromUtf8(kCards),
         {d("default", "Default ALSA Output (currently PipeWire Media Server)"),
          d("pipewire", "PipeWire Sound Server"),
          d("plughw:CARD=CODEC,DEV=0",
            "USB Audio CODEC, USB Audio (Hardware device with all software conversions)"),
          d("plughw:CARD=Bare,DEV=0", "Bare Dongle (plughw)"),
          d("sysdefault:CARD=PCH", "HDA Intel PCH, ALC892 Analog (Default Audio Device)"),
          d("dsnoop:CARD=CODEC,DEV=0", "USB Audio CODEC, USB Audio (Direct sample snooping device)"),
          d("hw:CARD=CODEC,DEV=0",
            "USB Audio CODEC, USB Audio (Direct hardware device without any conversions)"),
          d("front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog (Front output / input)")}},
        {"no sound card: nothing to capture from", QStringLiteral("null\n    Discard all samples\n"),
         QString(), {}},
        {"a card the kernel does not name keeps its ALSA name",
         QStringLiteral("hw:CARD=Gone,DEV=0\n"), QString(), {d("hw:CARD=Gone,DEV=0", "hw:CARD=Gone,DEV=0")}},
        {"a name given twice is listed once",
         QStringLiteral("default\n    One\ndefault\n    Two\n"), QString(), {d("default", "One")}},
        {"empty text", QString(), QString(), {}},
    };
    // Comparing through shown() keeps both the order and every description in the check.
    for (const Case& c : cases) {
        EXPECT_EQ(shown(captureDevicesOfListing(c.listing, c.cards)), shown(c.devices)) << c.what;
    }
}

// This is the fallback taken from the kernel's PCM table instead of the listing.
TEST(CaptureDevices, WithoutArecordTheKernelsCaptureDevicesAreNamedByTheirCards) {
    // Each line reads "card-device: id : name" followed by its streams. Only lines that list a
    // capture stream become devices, so 00-03 (playback only) is left out.
    const QString pcm = QStringLiteral(
        "00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
        "00-03: HDMI 0 : HDMI 0 : playback 1\n"
        "01-00: USB Audio : USB Audio : playback 1 : capture 1\n"
        "07-02: Lonely : Lonely : capture 1\n");
    // Names become plughw:card,device with leading zeros dropped, so 07-02 gives plughw:7,2. The
    // list starts with default.
    const QList<CaptureDevice> got = captureDevicesOfPcmTable(pcm, QString::fromUtf8(kCards));
    // A description is the card's long name, a comma, then the PCM name. Card 7 is missing from
    // the kernel table and keeps only its PCM name.
    const QList<CaptureDevice> expected{
        {QStringLiteral("default"), QStringLiteral("default")},
        {QStringLiteral("plughw:0,0"), QStringLiteral("HDA Intel PCH, ALC892 Analog")},
        {QStringLiteral("plughw:1,0"), QStringLiteral("USB Audio CODEC, USB Audio")},
        {QStringLiteral("plughw:7,2"), QStringLiteral("Lonely")}};
    EXPECT_EQ(shown(got), shown(expected));
}

// `seconds` of a 1 kHz sine of `amplitude` at 48 kHz: its peaks fall on samples.
std::vector<std::int16_t> sine(double amplitude, double seconds = 0.1) {
    // A 1 kHz tone at 48 kHz has 48 samples per cycle, so sample 12 lands on sin = 1 and the peak
    // equals the amplitude. The default 0.1 s gives 4800 samples.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(48000 * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 48000.0)));
    return samples;
}

TEST(InputLevel, SamplesReadOnTheSoundmodemsScaleAndVerdict) {
    struct Case {
        double amplitude;
        int level;
        AudioLevel verdict;
    };
    // The cases fit amplitude / 32768 × 200, rounded: 300 gives 1.83, which rounds to 2. 8192
    // gives 50.
    const Case cases[] = {
        {0, 0, AudioLevel::Low},
        {300, 2, AudioLevel::Low},
        {8192, 50, AudioLevel::Ok},          // a quarter of full scale: the level asked for
        {16384, 100, AudioLevel::Ok},        // half scale is loud, not clipping
        {24576, 150, AudioLevel::High},
        {32767, 200, AudioLevel::Clipping},  // full scale
    };
    for (const Case& c : cases) {
        const int level = levelOfSamples(sine(c.amplitude));
        EXPECT_EQ(level, c.level) << c.amplitude;
        EXPECT_EQ(levelVerdict(level), c.verdict) << c.amplitude;
    }
    // No samples read as level 0, not as unknown.
    EXPECT_EQ(levelOfSamples({}), 0);
    // Full swing of a square wave: the scale's top.
    const std::vector<std::int16_t> square{-32768, 32767, -32768, 32767};
    // A swing from −32768 to 32767 spans the whole 16-bit range and reaches the top, 200.
    EXPECT_EQ(levelOfSamples(square), 200);
}

// The bytes hold 4800 quiet samples then 4800 loud ones: 19200 bytes, two blocks of 9600.
TEST(InputLevel, BlocksOfATenthOfASecondAreMeasuredHoweverTheBytesArrive) {
    // A quiet tenth of a second, then a loud one, as raw little-endian bytes.
    std::vector<std::int16_t> samples = sine(300);
    const std::vector<std::int16_t> loud = sine(16384);
    samples.insert(samples.end(), loud.begin(), loud.end());
    const QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                           static_cast<qsizetype>(samples.size() * 2));
    // A piece of 1 or 3 bytes splits samples across feeds. A piece of 4801 bytes crosses the block
    // edge: the feed ending at byte 9602 completes the first block and reports 2.
    for (const qsizetype piece : {qsizetype{1}, qsizetype{3}, qsizetype{4801}, bytes.size()}) {
        // The block length follows from the rate: a tenth of 48000 is 4800 samples per block.
        LevelBlocks blocks(48000);
        QList<int> levels;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            // feed returns −1 until a block completes, so only completed blocks are collected.
            if (const int level = blocks.feed(bytes.mid(at, piece)); level >= 0) levels << level;
        }
        // All in one piece: only the last block's level is told.
        const QList<int> expected = piece == bytes.size() ? QList<int>{100} : QList<int>{2, 100};
        EXPECT_EQ(levels, expected) << "pieces of " << piece << " bytes";
    }
    LevelBlocks partial(48000);
    // 9598 bytes are 4799 samples. The next two bytes finish the block and give the quiet level.
    EXPECT_EQ(partial.feed(bytes.left(9598)), -1);  // one sample short of a block
    EXPECT_EQ(partial.feed(bytes.mid(9598, 2)), 2);
}

}  // namespace
}  // namespace tarvik
