#include "json_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <span>
#include <vector>
#include <sstream>

#include "channel_catalogue.h"
#include "channel_number_texts.h"
#include "kiss_reader.h"
#include "sample_capture.h"

namespace tarvik {
namespace {

std::string number(double v) {
    std::string out;
    appendJsonNumber(out, v);
    return out;
}

std::string text(std::string_view latin1) {
    std::string out;
    appendJsonText(out, latin1);
    return out;
}

TEST(JsonNumber, FormsOfNumbers) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "-0.0"},
        {30, "30"},
        {-120, "-120"},
        {3697619640, "3697619640"},
        {9007199254740992.0, "9007199254740992"},  // 2^53, still whole
        {9007199254740994.0, "9.007199254740994e+15"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {22.5, "22.5"},
        {-3.5, "-3.5"},
        {0.1, "0.1"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {123456.789, "123456.789"},
        {0.0001, "0.0001"},
        {0.00001234, "1.234e-05"},
        {5e-324, "5e-324"},
        {-2.5e-7, "-2.5e-07"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "\"NaN\""},
        {kInf, "\"Infinity\""},
        {-kInf, "\"-Infinity\""},
    };
    for (const auto& c : cases) EXPECT_EQ(number(c.value), c.text) << c.text;
}

// Whatever the form of the last digit, the text reads back as the very same
// double, and a JSON reader takes it as a number.
TEST(JsonNumber, ReadsBackAsTheSameDouble) {
    std::mt19937_64 random(2017);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 100'000; ++i) {
        double v;
        const std::uint64_t b = bits(random);
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        if (i % 2 == 0) v = static_cast<double>(static_cast<float>(std::ldexp(v, -std::ilogb(v)) * 1000));
        const std::string t = number(v);
        EXPECT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
        const auto parsed = nlohmann::json::parse(t);
        ASSERT_TRUE(parsed.is_number()) << t;
        EXPECT_EQ(parsed.get<double>(), v) << t;
    }
}

// A decimal of up to 15 digits is the only one of its length that reads as its
// double, so the shortest text of that double is the decimal itself.
TEST(JsonNumber, ShortDecimalsComeOutAsTheyWent) {
    std::mt19937_64 random(73);
    std::uniform_int_distribution<int> fractionDigits(1, 8);
    std::uniform_int_distribution<std::int64_t> whole(0, 999'999);
    for (int i = 0; i < 100'000; ++i) {
        const int d = fractionDigits(random);
        std::string fraction = std::to_string(std::uniform_int_distribution<std::int64_t>(0, 99'999'999)(random));
        fraction = std::string(8 - fraction.size(), '0') + fraction;
        fraction.resize(static_cast<std::size_t>(d));
        if (fraction.back() == '0') fraction.back() = '7';
        std::string decimal = (i % 3 == 0 ? "-" : "") + std::to_string(whole(random) % (i % 2 ? 1'000'000 : 10)) +
                              "." + fraction;
        const double v = std::strtod(decimal.c_str(), nullptr);
        if (std::fabs(v) < 1e-4) continue;  // written as 1.2e-05
        EXPECT_EQ(number(v), decimal);
    }
}

// The texts a channel remembers per raw value, and the integers written
// straight from the bytes, are those of the decoded value: for every channel,
// both sources, every 16-bit value, fields cut short by the frame's end, and
// raw values met again after being remembered.
TEST(ChannelNumberTexts, EveryChannelWritesItsDecodedValue) {
    std::mt19937 random(33);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(FrameBuffer::kSize);
    ChannelNumberTexts texts;
    char written[kJsonNumberRoom + 16];
    for (FrameSource source : {FrameSource::Kiss, FrameSource::ServerLog}) {
        for (int c = 0; c < kChannelCount; ++c) {
            const ChannelSpec& row = ChannelCatalogue::channel(c);
            const auto offset = static_cast<std::size_t>(row.position - 18);
            const int width = fieldWidth(row.type);
            const std::uint32_t values = width == 1 ? 256 : width == 2 ? 65536 : 8192;
            std::size_t mismatches = 0;
            // Every value once, then some of them again.
            for (std::uint32_t k = 0; k < values + std::min(values, 4096U); ++k) {
                for (std::size_t i = 0; i < 8; ++i) bytes[offset + i] = static_cast<std::uint8_t>(byte(random));
                const std::uint32_t raw = k % values;
                bytes[offset] = static_cast<std::uint8_t>(raw);
                if (width == 2) bytes[offset + 1] = static_cast<std::uint8_t>(raw >> 8);
                if (width == 4 && k % 64 == 0) {  // not-a-number and the infinities among floats
                    bytes[offset + 3] = static_cast<std::uint8_t>(0x7F | (k & 0x80));
                    bytes[offset + 2] = static_cast<std::uint8_t>(0x80 | bytes[offset + 2]);
                }
                // Now and then the frame ends inside the field or before it.
                const std::size_t kept = k % 37 == 0 ? offset + k % 5 : bytes.size();
                const std::span<const std::uint8_t> from18(bytes.data(), kept);
                const std::string expected = number(decodeChannel(c, from18, source));
                const RecordStore::StoredFrame frame{from18, 0, source};
                const std::string got(written, texts.write(written, c, frame));
                if (got != expected && ++mismatches <= 3) {
                    ADD_FAILURE() << "channel " << c << " raw " << raw << ": " << got << " for " << expected;
                }
                char* const finiteEnd = texts.writeFinite(written, c, frame);
                if (expected.front() == '"') {
                    EXPECT_EQ(finiteEnd, nullptr) << "channel " << c << ": " << expected;
                } else if (finiteEnd == nullptr || std::string(written, finiteEnd) != expected) {
                    ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0u) << "channel " << c;
        }
    }
}

TEST(JsonText, EveryByteAsJsonWritesIt) {
    const struct {
        std::string latin1;
        const char* json;
    } cases[] = {
        {"", "\"\""},
        {"2017-03-04 10:15:00 UTC", "\"2017-03-04 10:15:00 UTC\""},
        {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\0\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\x7F\""},
        {"Gr\xFC\xDF" "e \xB5T \x80\xFF", "\"Gr\xC3\xBC\xC3\x9F" "e \xC2\xB5T \xC2\x80\xC3\xBF\""},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.latin1), c.json) << c.json;
    // Every byte alone: a JSON reader gives back its Latin-1 character.
    for (int b = 0; b < 256; ++b) {
        const std::string t = text(std::string(1, static_cast<char>(b)));
        const auto parsed = nlohmann::json::parse(t);
        const std::string utf8 = parsed.get<std::string>();
        const char32_t decoded =
            utf8.size() == 1 ? static_cast<unsigned char>(utf8[0])
                             : static_cast<char32_t>(((utf8[0] & 0x1F) << 6) | (utf8[1] & 0x3F));
        EXPECT_EQ(decoded, static_cast<char32_t>(b)) << t;
    }
}

// Records are formatted in runs side by side; the lines still come in list
// order, each group's positions counting up from 1, each with its own values,
// and the bulletins last.
TEST(JsonLines, LinesComeInListOrderAcrossRuns) {
    RecordStore store;
    ReadListener quiet;
    const testing::Bytes capture = testing::syntheticCapture({.frames = 15'000});
    readKissBytes(capture, store, quiet);
    ASSERT_GT(store.count(RecordGroup::Beacon), 4096u);
    std::ostringstream out;
    writeJsonLines(store, out);
    std::istringstream lines(out.str());
    std::string line;
    for (RecordGroup g : kAllGroups) {
        const char* name = g == RecordGroup::Beacon ? "beacon" : g == RecordGroup::Mem ? "mem" : "adcs";
        ChannelValues values;
        for (std::size_t n = 1; n <= store.count(g); ++n) {
            ASSERT_TRUE(std::getline(lines, line));
            const std::string start = std::string("{\"group\":\"") + name + "\",\"position\":" + std::to_string(n) + ",";
            ASSERT_EQ(line.substr(0, start.size()), start);
            store.valuesAt(g, n, values);
            const auto written = nlohmann::json::parse(line).at("values");
            for (std::size_t c = 0; c < values.size(); ++c) {
                if (written[c].is_number()) {
                    ASSERT_EQ(written[c].get<double>(), values[c]) << start << c;
                }
            }
        }
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind("{\"bulletins\":", 0), 0u);
    EXPECT_FALSE(std::getline(lines, line));
}

}  // namespace
}  // namespace tarvik
