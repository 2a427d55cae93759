// Element sets: both line forms, the epoch, the catalogue number's letter
// form, and one table of faults, each told with its line and field.
#include "tle.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace tarvik::orbit {
namespace {

// The lines' checksum digits are given as written; the tests pass them through `edited`, which
// recomputes the digit at column 69.
const std::string kLine1 = "1 25544U 98067A   26345.51041667  .00016717  00000-0  30306-3 0  9995";
const std::string kLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.49815321 44444";

// The line with column `column` (1-based) replaced and its checksum made right again.
std::string edited(std::string line, std::size_t column, std::string_view text) {
    // Columns are 1-based, and exactly text.size() characters are overwritten, so the line keeps
    // its length; `edited(kLine1, 19, "56")` replaces the two epoch-year columns 19-20.
    line.replace(column - 1, text.size(), text);
    // Index 68 is column 69, the checksum digit; it is recomputed after every edit, so only the
    // edited field can be at fault.
    line[68] = static_cast<char>('0' + tleChecksum(line));
    return line;
}

TEST(TleReading, ReadsEveryFieldAndTheEpoch) {
    const TleResult r = parseTle(edited(kLine1, 69, "0"), edited(kLine2, 69, "0"));
    ASSERT_TRUE(r.ok) << r.error;
    const Elements& e = r.elements;
    EXPECT_EQ(e.norad, 25544);
    EXPECT_EQ(e.classification, 'U');
    EXPECT_EQ(e.designator, "98067A");
    EXPECT_EQ(e.epochYear, 2026);
    EXPECT_DOUBLE_EQ(e.epochDay, 345.51041667);
    EXPECT_DOUBLE_EQ(e.meanMotionDot, 0.00016717);
    EXPECT_DOUBLE_EQ(e.meanMotionDdot, 0.0);
    EXPECT_NEAR(e.bstar, 0.30306e-3, 1e-15);
    EXPECT_DOUBLE_EQ(e.inclinationDeg, 51.6416);
    EXPECT_DOUBLE_EQ(e.raanDeg, 247.4627);
    EXPECT_NEAR(e.eccentricity, 0.0006703, 1e-15);
    EXPECT_DOUBLE_EQ(e.argPerigeeDeg, 130.536);
    EXPECT_DOUBLE_EQ(e.meanAnomalyDeg, 325.0288);
    EXPECT_DOUBLE_EQ(e.meanMotion, 15.49815321);
    // The last field of each line ends in the checksum: "9995" gives element number 999, and "
    // 44444" gives revolution 4444.
    EXPECT_EQ(e.elementNumber, 999);
    EXPECT_EQ(e.revolution, 4444);
    // Day 345.51041667 of 2026 is 11 December, 12:15:00.000 UTC.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 11;
    t.tm_hour = 12;
    t.tm_min = 15;
    EXPECT_NEAR(e.epochUnixSeconds, static_cast<double>(timegm(&t)), 1e-3);
    // The Julian day of 11 December 2026 at 0h is 2461385.5; adding the fraction 0.51041667 gives
    // 2461386.01041667.
    EXPECT_NEAR(e.epochJulianDay, 2461386.01041667, 1e-8);
}

TEST(TleReading, EpochsBeforeFiftySevenAreOfThisCenturyAndDragTermsTakeTheirExponent) {
    // 1957 starts the catalogue: "56" is 2056, "57" is 1957.
    TleResult r = parseTle(edited(kLine1, 19, "56"), edited(kLine2, 69, "0"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.elements.epochYear, 2056);
    r = parseTle(edited(kLine1, 19, "57"), edited(kLine2, 69, "0"));
    EXPECT_EQ(r.elements.epochYear, 1957);
    // Columns 45-52 hold the second derivative and 54-61 the drag term, each written with an
    // implied leading point: "-12345-5" is -0.12345e-5.
    r = parseTle(edited(edited(kLine1, 45, "-12345-5"), 54, "-13525-3"), edited(kLine2, 69, "0"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NEAR(r.elements.meanMotionDdot, -0.12345e-5, 1e-18);
    EXPECT_NEAR(r.elements.bstar, -0.13525e-3, 1e-18);
}

TEST(TleReading, ThreeLineAndTwoLineEntriesAndTheEntryOfACatalogueNumber) {
    // The text mixes CRLF and LF endings, a blank line, an unnamed pair, and a "0 "-prefixed name
    // that must come back without its prefix.
    const std::string text = "ISS (ZARYA)\r\n" + edited(kLine1, 69, "0") + "\r\n" +
                             edited(kLine2, 69, "0") + "\r\n\r\n" +
                             edited(edited(kLine1, 3, "A1234"), 69, "0") + "\n" +
                             edited(edited(kLine2, 3, "A1234"), 69, "0") + "\n" + "0 TARVIK-2\n" +
                             edited(edited(kLine1, 3, "99901"), 69, "0") + "\n" +
                             edited(edited(kLine2, 3, "99901"), 69, "0");
    const TleFileResult file = parseTleText(text, "elements.txt");
    ASSERT_TRUE(file.ok) << file.error;
    ASSERT_EQ(file.entries.size(), 3u);
    EXPECT_EQ(file.entries[0].name, "ISS (ZARYA)");
    EXPECT_EQ(file.entries[1].name, "");
    // The letter stands for the leading digits: A is 10, so A1234 is 10 × 10000 + 1234 = 101234.
    EXPECT_EQ(file.entries[1].norad, 101234);  // A = 10, the letter form of six-digit numbers
    EXPECT_EQ(file.entries[2].name, "TARVIK-2");
    // Catalogue number 0 selects the first entry; an absent number gives nullptr.
    EXPECT_EQ(selectEntry(file.entries, 0), &file.entries[0]);
    EXPECT_EQ(selectEntry(file.entries, 99901), &file.entries[2]);
    EXPECT_EQ(selectEntry(file.entries, 12345), nullptr);
}

TEST(TleReading, EachFaultIsToldWithItsLineAndField) {
    const std::string l1 = edited(kLine1, 69, "0");
    const std::string l2 = edited(kLine2, 69, "0");
    std::string badSum1 = l1;
    // Adding 1 modulo 10 always gives a wrong digit, even when the right one is 9.
    badSum1[68] = static_cast<char>('0' + (tleChecksum(l1) + 1) % 10);
    struct Case {
        const char* fault;
        std::string line1, line2;
        const char* expected;
    } cases[] = {
        {"checksum", badSum1, l2, "line 1: checksum is "},
        {"checksum column not a digit", l1, l2.substr(0, 68) + "x", "line 2: checksum is "},
        {"short line", l1.substr(0, 60), l2, "line 1: 60 columns, an element line has 69"},
        {"lines swapped", l2, l1, "line 1: does not start with \"1 \""},
        {"catalogue numbers differ", l1, edited(l2, 3, "25545"),
         "line 2: catalogue number 25545 differs from line 1's 25544"},
        {"catalogue number", edited(l1, 3, "2x544"), edited(l2, 3, "2x544"),
         "line 1: catalogue number (columns 3-7) is not a catalogue number: \"2x544\""},
        {"epoch day", edited(l1, 21, "345.5x041667"), l2,
         "line 1: epoch day (columns 21-32) is not a number: \"345.5x041667\""},
        {"epoch day out of the year", edited(l1, 21, "400.51041667"), l2,
         "line 1: epoch day (columns 21-32) is not a day of the year"},
        {"drag exponent", edited(l1, 54, " 30306x3"), l2,
         "line 1: drag term (columns 54-61) is not a number with an exponent"},
        {"inclination", edited(l1, 69, "0"), edited(l2, 9, "191.6416"),
         "line 2: inclination (columns 9-16) is not from 0 to 180 degrees"},
        {"eccentricity with a point", l1, edited(l2, 27, ".006703"),
         "line 2: eccentricity (columns 27-33) is not seven digits"},
        // An exponent would make it 1 or more: no orbit at all.
        {"eccentricity with an exponent", l1, edited(l2, 27, "1e5    "),
         "line 2: eccentricity (columns 27-33) is not seven digits"},
        {"mean motion", l1, edited(l2, 53, "15.4x815321"),
         "line 2: mean motion (columns 53-63) is not a number: \"15.4x815321\""},
        {"mean motion zero", l1, edited(l2, 53, " 0.00000000"),
         "line 2: mean motion (columns 53-63) is not above 0 revolutions a day"},
    };
    for (const Case& c : cases) {
        const TleResult r = parseTle(c.line1, c.line2);
        EXPECT_FALSE(r.ok) << c.fault;
        // rfind at position 0 is a prefix test, so a message may go on after the expected text,
        // for example with the checksum it found.
        EXPECT_EQ(r.error.rfind(c.expected, 0), 0u) << c.fault << ": " << r.error;
    }
}

TEST(TleReading, AFileNamesItselfAndTheLineOfTheFault) {
    const std::string l1 = edited(kLine1, 69, "0");
    const std::string l2 = edited(kLine2, 69, "0");
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {"NAME\n" + l1 + "\n" + l2.substr(0, 68) + "9\n",
         "stations.tle: line 3: line 2: checksum is "},
        {"\n\nNAME\n" + l1 + "\n", "stations.tle: line 4: an element set ends early"},
        {l1 + "\n" + l2 + "\nNAME ONLY\n", "stations.tle: line 3: a name line without"},
        {"\n\n", "stations.tle: no element set"},
        {"A\nB\n" + l1 + "\n" + l2 + "\n", "stations.tle: line 2: line 1: does not start"},
    };
    for (const Case& c : cases) {
        const TleFileResult r = parseTleText(c.text, "stations.tle");
        EXPECT_FALSE(r.ok) << c.expected;
        // Any fault yields no entries at all, even when entries before it were read correctly.
        EXPECT_TRUE(r.entries.empty());
        EXPECT_EQ(r.error.rfind(c.expected, 0), 0u) << r.error;
    }
    const TleFileResult missing = readTleFile("/nonexistent/elements.tle");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "/nonexistent/elements.tle: cannot be read");
}

}  // namespace
}  // namespace tarvik::orbit
