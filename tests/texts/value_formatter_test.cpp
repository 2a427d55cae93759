/*
 * Pins the text the window and the CSV writer show for each display style: number, integer, fixed
 * two decimals, duration, date and time, and the named enumerations. It also covers epoch
 * conversion, bit text and half-even rounding. The fixture sets an en_US default locale before
 * each test and puts the previous one back afterwards, so tests that pass no locale see "." as the
 * decimal point. A closing sweep decodes the edge byte patterns of every catalogue channel, from
 * both frame sources, and requires a non-empty text for each.
 */
#include "value_formatter.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Lets a failed expectation print a QString as quoted UTF-8 text instead of raw bytes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tarvik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 2017-03-04 12:34:00 and its midnight, in seconds after 1900-01-01.
constexpr double kMarch4At1234 = 3697619640;
// 45240 seconds less than kMarch4At1234, which is 12 × 3600 + 34 × 60.
constexpr double kMarch4Midnight = 3697574400;

// Expected texts are written as UTF-8 literals, which matters for the Japanese and Korean rows.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The window formats with the default locale; every test fixes it and puts it back.
class ValueFormatterTest : public ::testing::Test {
  protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(saved_); }

  private:
    // Built with the fixture, before SetUp runs, so it holds whatever default locale was in force
    // until then.
    QLocale saved_;
};

struct StyleCase {
    DisplayStyle style;
    double v;
    const char* expected;
};

// The default QLocale() argument is built at each call, so it picks up the en_US default that
// SetUp sets; a failure names the style as its enum number along with the value.
void expectStyleCases(std::initializer_list<StyleCase> cases, const QLocale& locale = QLocale()) {
    for (const StyleCase& c : cases) {
        EXPECT_EQ(FormatValue(c.style, c.v, locale), text(c.expected))
            << "style " << static_cast<int>(c.style) << ", v = " << c.v;
    }
}

TEST_F(ValueFormatterTest, NumberIsPlainDecimalOfFifteenSignificantDigits) {
    using enum DisplayStyle;
    // Values are shown to 15 significant digits: 0.1 + 0.2 therefore reads 0.3, and
    // 999999999999999.9 rounds up to 1E+15. From 1E+15 upward the text switches to exponent form;
    // -0.0 loses its sign.
    expectStyleCases({
        {Number, 7650, "7650"},
        {Number, 12.5, "12.5"},
        {Number, 0.001, "0.001"},
        {Number, 4294967.295, "4294967.295"},
        {Number, 4294967295, "4294967295"},
        {Number, -123, "-123"},
        {Number, 0, "0"},
        {Number, -0.0, "0"},
        {Number, 0.1 + 0.2, "0.3"},              // 0.30000000000000004 at 17 digits
        {Number, 1.0 / 3, "0.333333333333333"},  // no trailing rounding digits
        {Number, 2.0 / 3, "0.666666666666667"},
        {Number, 1e-20, "0.00000000000000000001"},
        {Number, 999999999999999, "999999999999999"},
        {Number, 1e15, "1E+15"},
        {Number, 999999999999999.9, "1E+15"},
        {Number, -1.5e20, "-1.5E+20"},
        {Number, kNaN, "NaN"},
        {Number, kInf, "Inf"},
        {Number, -kInf, "-Inf"},
    });
}

TEST_F(ValueFormatterTest, IntegerRoundsHalvesToEvenAndShowsEveryCount) {
    using enum DisplayStyle;
    // Ties go to the even neighbour (22.5 gives 22 and 23.5 gives 24). Whole counts beyond 32 bits
    // are shown in full, and only a value as large as 1e300 falls back to exponent form.
    expectStyleCases({
        {Integer, 0, "0"},
        {Integer, 22.5, "22"},
        {Integer, 23.5, "24"},
        {Integer, -1.5, "-2"},
        {Integer, -0.5, "0"},
        {Integer, 0.5, "0"},
        {Integer, 2.4999999, "2"},
        {Integer, 2.5000001, "3"},
        {Integer, -63.5, "-64"},
        {Integer, 4.503599627370497e15, "4503599627370497"},  // whole already, beyond 32 bits
        {Integer, 2147483647, "2147483647"},
        {Integer, 2147483647.4, "2147483647"},
        {Integer, 2147483647.5, "2147483648"},  // rounds to 2^31
        {Integer, 4294967295, "4294967295"},    // an unsigned 32-bit count in full
        {Integer, -2147483648.5, "-2147483648"},
        {Integer, -2147483649, "-2147483649"},
        {Integer, 1e300, "1E+300"},
        {Integer, kNaN, "NaN"},
        {Integer, kInf, "Inf"},
        {Integer, -kInf, "-Inf"},
    });
}

TEST_F(ValueFormatterTest, FixedTwoRoundsHalvesAwayFromZeroAfterFifteenDigits) {
    using enum DisplayStyle;
    // Rounding is done on the 15-digit decimal form, so 1.005, stored just below the tie, still
    // gives 1.01. A negative value that rounds to zero, such as -0.004, shows no minus sign.
    expectStyleCases({
        {Fixed2, 0.125, "0.13"},
        {Fixed2, -0.125, "-0.13"},
        {Fixed2, 3, "3.00"},
        {Fixed2, 1234.5, "1234.50"},
        {Fixed2, 0.004, "0.00"},
        {Fixed2, 0.005, "0.01"},
        {Fixed2, 1.005, "1.01"},  // 1.00499999999999989... in binary
        {Fixed2, 2.675, "2.68"},
        {Fixed2, -2.675, "-2.68"},
        {Fixed2, 99.995, "100.00"},
        {Fixed2, 9.9949, "9.99"},
        {Fixed2, 0.1f, "0.10"},  // a float widened: 0.100000001490116
        {Fixed2, -3.5, "-3.50"},
        {Fixed2, 4294967295, "4294967295.00"},
        {Fixed2, 1e20, "100000000000000000000.00"},
        {Fixed2, 3.4028234663852886e38, "340282346638529000000000000000000000000.00"},
        {Fixed2, 0, "0.00"},
        {Fixed2, -0.004, "0.00"},  // no minus sign on a zero
        {Fixed2, -0.0, "0.00"},
        {Fixed2, 1e-300, "0.00"},
        {Fixed2, kNaN, "NaN"},
        {Fixed2, kInf, "Inf"},
        {Fixed2, -kInf, "-Inf"},
    });
}

TEST_F(ValueFormatterTest, FixedTwoTextServesTheCsvValues) {
    const QLocale german(QLocale::German, QLocale::Germany);
    // These one-argument calls give "." under the fixture's locale; German gives "," and, as with
    // the other styles, no thousands grouping.
    EXPECT_EQ(FixedTwoText(-4.5), "-4.50");
    EXPECT_EQ(FixedTwoText(900), "900.00");
    EXPECT_EQ(FixedTwoText(30), "30.00");
    EXPECT_EQ(FixedTwoText(-3.5, german), "-3,50");
    EXPECT_EQ(FixedTwoText(1234567.5, german), "1234567,50");  // no grouping
}

// The CSV writer's quick path must give FixedTwoText's text for every value.
TEST_F(ValueFormatterTest, AppendedFixedTwoTextEqualsFixedTwoText) {
    // Hand-picked edges (signed zeros, ties, 32-bit limits, NaN and infinities) come first; the
    // loop below adds 2000 pseudo-random values.
    std::vector<double> values = {
        0,        -0.0,      0.5,   -0.5, -3.5, 22.5, 7650,  4294967295.0,    -2147483648.0,
        0.125,    -0.125,    1.005, 0.29, 0.07, 1e15, -1e-9, 123456789012.34, std::nan(""),
        INFINITY, -INFINITY, 1e300};
    // A 64-bit linear congruential step that wraps modulo 2^64; the fixed seed makes every run see
    // the same values.
    std::uint64_t state = 42;
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // state >> 20 stays below 2^44, so the cast is never negative, and the modulo and
        // subtraction give a whole number from -1000000 to 1000000.
        const double raw =
            static_cast<double>(static_cast<std::int64_t>(state >> 20) % 2000001 - 1000000);
        // Dividing by 2, 1000 or 7, chosen by i % 3, gives halves (ties), thousandths and
        // repeating fractions; for example i = 0 halves the raw value.
        values.push_back(raw / (i % 3 == 0 ? 2 : i % 3 == 1 ? 1000 : 7));
    }
    // Both "." and "," decimal points are tried; the point is handed over already as its Latin-1
    // byte, just as the CSV writer passes it.
    for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::German)}) {
        const QByteArray point = locale.decimalPoint().toLatin1();
        for (double v : values) {
            // The leading "x" checks that the text is appended after existing bytes and does not
            // overwrite them.
            QByteArray appended("x");
            appendFixedTwoText(appended, v, locale, point);
            EXPECT_EQ(appended, "x" + FixedTwoText(v, locale).toLatin1()) << v;
        }
    }
}

TEST_F(ValueFormatterTest, DurationTextSplitsDaysRoundedDown) {
    const struct {
        qint64 s;
        const char* expected;
    } cases[] = {
        {0, "0d 00:00:00"},
        {59, "0d 00:00:59"},
        {86399, "0d 23:59:59"},
        {86400, "1d 00:00:00"},
        {90061, "1d 01:01:01"},
        {1000000, "11d 13:46:40"},
        {-1, "-1d 23:59:59"},
        {-86400, "-1d 00:00:00"},
        {-86401, "-2d 23:59:59"},
        {2147483647, "24855d 03:14:07"},
        {-2147483647 - 1, "-24856d 20:45:52"},
        {4294967295, "49710d 06:28:15"},
    };
    // Days are floored, so the time of day is never negative: -1 is day -1 plus 86399 s, and
    // -2147483648 is day -24856 plus 74752 s, which is 20:45:52.
    for (const auto& c : cases) EXPECT_EQ(DurationText(c.s), c.expected) << c.s;
}

TEST_F(ValueFormatterTest, DurationStyleRoundsToEvenSecondsAndShowsEveryCount) {
    using enum DisplayStyle;
    // Seconds are rounded half to even before splitting, so 90061.5 becomes 90062 (01:01:02) and
    // 90060.5 stays 90060; -0.5 rounds to zero and shows as 0d.
    expectStyleCases({
        {Duration, 90061, "1d 01:01:01"},
        {Duration, 90061.5, "1d 01:01:02"},
        {Duration, 90060.5, "1d 01:01:00"},
        {Duration, -0.5, "0d 00:00:00"},
        {Duration, 2147483647, "24855d 03:14:07"},
        {Duration, 2147483648.0, "24855d 03:14:08"},
        {Duration, 4294967295, "49710d 06:28:15"},
        {Duration, -4294967296.0, "-49711d 17:31:44"},
        {Duration, 1e300, "1E+300"},
        {Duration, kNaN, "NaN"},
    });
}

TEST_F(ValueFormatterTest, EpochTextCountsMinutesFrom1900) {
    const struct {
        double v;
        const char* expected;  // "" for an invalid result
    } cases[] = {
        {kMarch4At1234, "2017-03-04 12:34:00"},
        {kMarch4At1234 + 29, "2017-03-04 12:34:00"},
        {kMarch4At1234 + 31, "2017-03-04 12:35:00"},
        {kMarch4At1234 - 29, "2017-03-04 12:34:00"},
        {kMarch4At1234 - 31, "2017-03-04 12:33:00"},
        // An exact half minute goes to the even count of minutes since 1900.
        {kMarch4At1234 + 30, "2017-03-04 12:34:00"},
        {kMarch4At1234 + 90, "2017-03-04 12:36:00"},
        {kMarch4Midnight, "2017-03-04 00:00:00"},
        {0, "1900-01-01 00:00:00"},
        {59 * 86400, "1900-03-01 00:00:00"},  // 1900 has no 29 February
        {4294967295, "2036-02-07 06:28:00"},  // the largest unsigned 32-bit count
        {-60, "1899-12-31 23:59:00"},
        {-1e300, ""},
        {1e300, ""},
        {kNaN, ""},
        {kInf, ""},
        {-kInf, ""},
    };
    // Minutes since 1900 are rounded half to even: kMarch4At1234 is exactly 61626994 minutes, so
    // +30 s (61626994.5) stays at 12:34 and +90 s (61626995.5) goes up to 12:36. A value with no
    // date gives an invalid QDateTime, whose text is empty.
    for (const auto& c : cases) {
        const QDateTime t = EpochText(c.v);
        EXPECT_EQ(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), c.expected) << c.v;
        // Validity has to match the expected text: a non-empty expectation means a valid time.
        EXPECT_EQ(t.isValid(), *c.expected != '\0') << c.v;
    }
}

struct LocaleCase {
    const char* locale;
    DisplayStyle style;
    double v;
    const char* expected;
};

// The date and time forms come from Qt's own locale data, so these are exact
// on every machine whatever its system locales.
TEST_F(ValueFormatterTest, DateTimeTextsFollowTheLocaleWithoutTimeZone) {
    using enum DisplayStyle;
    // A value at midnight shows the date alone. MinuteTimeOrBlank shows a zero as a blank box, and
    // a value that cannot be a date is shown as its plain count.
    const LocaleCase cases[] = {
        {"de_DE", DateTime, kMarch4At1234, "04.03.2017 12:34:00"},
        {"de_DE", DateTime, kMarch4Midnight, "04.03.2017"},
        {"de_DE", DateTime, 0, "01.01.1900"},
        {"de_DE", MinuteTimeOrBlank, kMarch4At1234, "04.03.2017 12:34"},
        {"de_DE", MinuteTimeOrBlank, kMarch4At1234 + 31, "04.03.2017 12:35"},
        {"de_DE", MinuteTimeOrBlank, kMarch4Midnight, "04.03.2017"},
        {"de_DE", MinuteTimeOrBlank, 0, ""},
        {"de_DE", MinuteTimeOrBlank, 60, "01.01.1900 00:01"},
        {"en_US", DateTime, kMarch4At1234, "3/4/2017 12:34:00 PM"},
        {"en_US", MinuteTimeOrBlank, kMarch4At1234, "3/4/2017 12:34 PM"},
        {"en_US", MinuteTimeOrBlank, kMarch4Midnight + 9 * 3600 + 5 * 60, "3/4/2017 9:05 AM"},
        {"en_US", MinuteTimeOrBlank, kMarch4Midnight, "3/4/2017"},
        // Time zone in front, fields with unit suffixes, "." as time separator.
        {"zh_CN", DateTime, kMarch4At1234, "2017/3/4 12:34:00"},
        {"ja_JP", DateTime, kMarch4At1234, "2017/03/04 12時34分00秒"},
        {"ja_JP", MinuteTimeOrBlank, kMarch4At1234, "2017/03/04 12時34分"},
        {"ko_KR", MinuteTimeOrBlank, kMarch4At1234, "2017. 3. 4. 오후 12시 34분"},
        {"fi_FI", MinuteTimeOrBlank, kMarch4At1234, "4.3.2017 12.34"},
        // No date to show: the count itself.
        {"de_DE", DateTime, 1e300, "1E+300"},
        {"de_DE", DateTime, -1e20, "-1E+20"},
        {"de_DE", MinuteTimeOrBlank, kNaN, "NaN"},
    };
    for (const LocaleCase& c : cases) {
        EXPECT_EQ(FormatValue(c.style, c.v, QLocale(QString::fromLatin1(c.locale))),
                  text(c.expected))
            << c.locale << ", style " << static_cast<int>(c.style) << ", v = " << c.v;
    }
}

TEST_F(ValueFormatterTest, DecimalSeparatorComesFromTheDefaultLocale) {
    // This overrides the fixture's locale for this test only; TearDown still puts back the saved
    // one.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatValue(DisplayStyle::Number, 4294967.295), "4294967,295");
    EXPECT_EQ(FormatValue(DisplayStyle::Number, 1.5e20), "1,5E+20");
    EXPECT_EQ(FormatValue(DisplayStyle::Fixed2, -0.125), "-0,13");
    EXPECT_EQ(FormatValue(DisplayStyle::Integer, 1234567), "1234567");  // no grouping
    EXPECT_EQ(FormatValue(DisplayStyle::DateTime, kMarch4At1234), "04.03.2017 12:34:00");
}

TEST_F(ValueFormatterTest, EnumeratedStylesNameTheirValuesAndNumberTheRest) {
    using enum DisplayStyle;
    // Only the listed codes get names: 6 is LOW, 0 and 1 are SUN and ECL, 0 to 2 are OFF, FORW and
    // REV. Any other value, whether fractional or NaN, falls back to Number text.
    expectStyleCases({
        {AdcsModeName, 6, "LOW"},
        // A value without a name shows its number.
        {AdcsModeName, 0, "0"},
        {AdcsModeName, 5, "5"},
        {AdcsModeName, 6.5, "6.5"},
        {AdcsModeName, 255, "255"},
        {EclipseName, 0, "SUN"},
        {EclipseName, 1, "ECL"},
        {EclipseName, 2, "2"},
        {EclipseName, 0.5, "0.5"},
        {TorquerName, 0, "OFF"},
        {TorquerName, 1, "FORW"},
        {TorquerName, 2, "REV"},
        {TorquerName, 3, "3"},
        {TorquerName, 255, "255"},
        {TorquerName, kNaN, "NaN"},
    });
}

// Every box beyond the end of a list shows the all-zero record.
TEST_F(ValueFormatterTest, AllZeroRecordTexts) {
    using enum DisplayStyle;
    // Under German, zero shows as "0,00" in Fixed2, as a blank in MinuteTimeOrBlank and as the
    // bare date 01.01.1900 in DateTime.
    expectStyleCases(
        {
            {Number, 0, "0"},
            {Integer, 0, "0"},
            {Fixed2, 0, "0,00"},
            {Duration, 0, "0d 00:00:00"},
            {MinuteTimeOrBlank, 0, ""},
            {DateTime, 0, "01.01.1900"},
            {AdcsModeName, 0, "0"},
            {EclipseName, 0, "SUN"},
            {TorquerName, 0, "OFF"},
        },
        QLocale(QLocale::German, QLocale::Germany));
}

// Raw field contents at the edges of a field of `width` bytes (little-endian):
// the bytes the satellite can send that give each field type its extremes.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> rawEdges(int width, bool floating) {
    const auto w = static_cast<std::size_t>(width);
    // All bytes get `low` except the last one, the most significant in little-endian order, which
    // gets `top`; so 0xFF with 0x7F is the highest signed value and 0x00 with 0x80 the lowest.
    auto filled = [w](std::uint8_t low, std::uint8_t top) {
        std::vector<std::uint8_t> b(w, low);
        b[w - 1] = top;
        return b;
    };
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> edges = {
        {"zero", filled(0x00, 0x00)},
        {"all ones", filled(0xFF, 0xFF)},
        {"highest positive", filled(0xFF, 0x7F)},
        {"lowest negative", filled(0x00, 0x80)},
    };
    std::vector<std::uint8_t> one(w, 0);
    one[0] = 1;
    edges.emplace_back("one", one);
    // These patterns are four bytes long whatever `width` is, and they are added only when
    // `floating` is set.
    if (floating) {
        edges.emplace_back("infinity", std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x7F});
        edges.emplace_back("minus infinity", std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0xFF});
        edges.emplace_back("largest", std::vector<std::uint8_t>{0xFF, 0xFF, 0x7F, 0x7F});
        edges.emplace_back("most negative", std::vector<std::uint8_t>{0xFF, 0xFF, 0x7F, 0xFF});
        edges.emplace_back("smallest", std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00});
    }
    return edges;
}

// Every value a channel's field can carry shows a text: the box is written
// for every frame and never goes on showing another frame's reading.
TEST_F(ValueFormatterTest, EveryValueOfEveryChannelsRangeHasAText) {
    for (const ChannelSpec& row : ChannelCatalogue::all()) {
        for (FrameSource source : {FrameSource::Kiss, FrameSource::ServerLog}) {
            for (const auto& [what, bytes] :
                 rawEdges(fieldWidth(row.type), row.type == FieldType::F32)) {
                std::vector<std::uint8_t> info(256, 0);
                // The field's bytes are copied into a zeroed 256-byte block at row.position - 18,
                // with every other byte left at zero.
                std::copy(bytes.begin(), bytes.end(), info.begin() + (row.position - 18));
                const double v = decodeChannel(row.number, info, source);
                SCOPED_TRACE("channel " + std::to_string(row.number) + ", " + what +
                             ", v = " + std::to_string(v) +
                             (source == FrameSource::ServerLog ? " (log)" : ""));
                const QString shown = FormatValue(row.style, v);
                // A zero in MinuteTimeOrBlank is the only case where an empty box is correct.
                if (row.style == DisplayStyle::MinuteTimeOrBlank && v == 0) {
                    EXPECT_EQ(shown, "");
                } else {
                    EXPECT_FALSE(shown.isEmpty());
                }
                // Channel 2 is also formatted as a Duration, and that text must not be empty
                // either.
                if (row.number == 2) {
                    EXPECT_FALSE(FormatValue(DisplayStyle::Duration, v).isEmpty());
                }
            }
        }
    }
    // The reading that showed an empty box: ADCS Uptime at its largest.
    std::vector<std::uint8_t> info(256, 0);
    // Four 0xFF bytes make the largest unsigned 32-bit count, 4294967295, which has to be shown
    // whole.
    std::fill_n(info.begin() + (ChannelCatalogue::channel(36).position - 18), 4, 0xFF);
    EXPECT_EQ(FormatValue(DisplayStyle::Integer, decodeChannel(36, info, FrameSource::Kiss)),
              "4294967295");
    // The same block is reused, so channel 36's bytes stay set; channel 88's maximum as a Duration
    // has to give 49710 days.
    std::fill_n(info.begin() + (ChannelCatalogue::channel(88).position - 18), 4, 0xFF);
    EXPECT_EQ(FormatValue(DisplayStyle::Duration, decodeChannel(88, info, FrameSource::Kiss)),
              "49710d 06:28:15");
}

TEST_F(ValueFormatterTest, BitTextPutsTheHighestBitFirst) {
    const struct {
        quint8 b;
        const char* expected;
    } cases[] = {
        {75, "01001011"}, {0, "00000000"}, {255, "11111111"}, {1, "00000001"}, {128, "10000000"},
    };
    // 75 is 64 + 8 + 2 + 1, so bits 6, 3, 1 and 0 are set, and with the highest bit first that
    // reads 01001011.
    for (const auto& c : cases) EXPECT_EQ(BitText(c.b), c.expected) << int{c.b};
}

TEST_F(ValueFormatterTest, RoundHalfEvenKeepsSignAndLargeValues) {
    EXPECT_EQ(roundHalfEven(2.5), 2.0);
    EXPECT_EQ(roundHalfEven(3.5), 4.0);
    EXPECT_EQ(roundHalfEven(-2.5), -2.0);
    // 0.49999999999999994 is the largest double below 0.5; adding 0.5 and taking the floor would
    // round the sum to 1.0, whereas the expected answer here is 0.
    EXPECT_EQ(roundHalfEven(0.49999999999999994), 0.0);
    // 2^52 + 1 is odd and already whole, so it must come back unchanged, and -0.5 must keep its
    // sign bit.
    EXPECT_EQ(roundHalfEven(4503599627370497.0), 4503599627370497.0);
    EXPECT_TRUE(std::signbit(roundHalfEven(-0.5)));
    EXPECT_TRUE(std::isnan(roundHalfEven(kNaN)));
}

}  // namespace
}  // namespace tarvik
