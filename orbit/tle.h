// Two-line element sets: the mean elements of one satellite at an epoch, as
// the operators and the network publish them, read from the 2-line form or
// the 3-line form whose first line names the satellite.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvik::orbit {

struct Elements {
    std::string name;  // the name line of the 3-line form, trimmed; empty in the 2-line form
    int norad = 0;     // catalogue number (the letter form A0000..Z9999 read as 100000..339999)
    char classification = 'U';
    std::string designator;  // international designator, e.g. "17036AB", may be empty
    int epochYear = 0;       // four digits
    double epochDay = 0;     // day of the year, 1.0 = 1 January 0h UTC
    double epochJulianDay = 0;
    double epochUnixSeconds = 0;  // the epoch as seconds since 1970-01-01 UTC
    // Days since 1949-12-31 0h UTC, the epoch as the propagator counts it; taken
    // from the Julian day as the published verification output was made.
    double epochDays1950 = 0;
    double meanMotionDot = 0;   // first derivative of the mean motion / 2, rev/day²
    double meanMotionDdot = 0;  // second derivative / 6, rev/day³
    double bstar = 0;           // drag term, 1/earth radii
    double inclinationDeg = 0;
    double raanDeg = 0;  // right ascension of the ascending node
    double eccentricity = 0;
    double argPerigeeDeg = 0;
    double meanAnomalyDeg = 0;
    double meanMotion = 0;  // revolutions per day
    int elementNumber = 0;
    int revolution = 0;  // revolution number at the epoch
};

struct TleResult {
    bool ok = false;
    Elements elements;
    std::string error;  // names the line and its fault when !ok
};

// The modulo-10 checksum of the first 68 columns: digits count their value, '-' counts 1.
int tleChecksum(std::string_view line);

// One element set from its two lines. With checkChecksums off the last column
// is not compared (the propagator's verification set holds lines edited by hand).
TleResult parseTle(std::string_view line1, std::string_view line2, bool checkChecksums = true);

struct TleFileResult {
    bool ok = false;
    std::vector<Elements> entries;
    std::string error;  // "<file>: line N: ..." for the first bad line
};

// Every element set of a text (2-line and 3-line entries may be mixed; blank
// lines are skipped). `origin` names the text in the error.
TleFileResult parseTleText(std::string_view text, std::string_view origin);

// The same read from a file.
TleFileResult readTleFile(const std::string& path);

// The entry for a catalogue number, or the first when norad is 0. Null when none.
const Elements* selectEntry(const std::vector<Elements>& entries, int norad);

}  // namespace tarvik::orbit
