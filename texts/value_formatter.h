// The texts that the value boxes show for channel values: the nine display
// styles, the duration text, the satellite's epoch time and the state-byte bits.
// QtCore only, so the exports can use the same texts without a window.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include "channel_catalogue.h"

namespace tarvik {

// The text of value v in the given style. Every value has a text, so a box
// never goes on showing another frame's reading: an Integer or Duration count
// beyond the signed 32-bit range is written in full (an unsigned 32-bit
// uptime of 4294967295 is "4294967295" and "49710d 06:28:15"), an enumerated
// value without a name shows its number, and a date beyond the years 1..9999
// shows the count of seconds as a Number.
//
// Number and Fixed2 show a not-a-number as "NaN" and infinities as "Inf" and
// "-Inf"; a value that rounds to zero never carries a minus sign ("0", "0.00").
// Number switches to an exponent form ("1E+15", "1.5E+20") only from 10^15 on.
QString FormatValue(DisplayStyle style, double v, const QLocale& locale = QLocale());

// v with exactly two decimals, an exact half rounded away from zero, after a
// first rounding to 15 significant digits (so 1.005 gives 1.01); at least one
// integer digit, the locale's decimal separator, no grouping. This is the
// Fixed2 text and also the "0.00" form of the CSV export.
QString FixedTwoText(double v, const QLocale& locale = QLocale());

// FixedTwoText appended as Latin-1 bytes, `decimalPoint` being the locale's
// separator. Whole cents (the whole numbers and halves of the beacon channels)
// are written straight from their integer, so a file of many lines stays quick.
void appendFixedTwoText(QByteArray& out, double v, const QLocale& locale,
                        const QByteArray& decimalPoint);

// "<days>d hh:mm:ss"; the days are rounded down, so -1 gives "-1d 23:59:59".
QString DurationText(qint64 s);

// The calendar time v seconds after 1900-01-01 00:00:00, to the nearest minute
// (seconds always 0). An exact half minute goes to the even minute count, like
// every other whole-number rounding of the program. Invalid for not-a-number,
// infinities and times outside the years 1..9999. The result is in UTC only so
// that no daylight-saving gap can move it; it stands for a plain calendar time.
QDateTime EpochText(double v);

enum class TimeDetail { WithSeconds, WithoutSeconds };

// The locale's short date, then, unless the time is exactly midnight, a blank
// and the locale's long time without its time-zone part. WithoutSeconds drops
// the seconds and the separator before them, keeping any AM/PM designator.
// A two-digit year of the locale's short date is shown with four digits: the
// satellite's times start in 1900 and would otherwise read like 2000.
// Empty for an invalid date-time.
QString DateTimeText(const QDateTime& t, TimeDetail detail, const QLocale& locale = QLocale());

// Eight characters "0"/"1", the most significant bit first: 75 gives "01001011".
QString BitText(quint8 b);

// x rounded to a whole number, an exact half to the even neighbour, whatever
// the floating-point rounding mode; not-a-number and infinities come back as given.
double roundHalfEven(double x);

}  // namespace tarvik
