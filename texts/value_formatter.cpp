#include "value_formatter.h"

#include <QList>
#include <QStringView>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace tarvik {
namespace {

constexpr int kSignificantDigits = 15;

// v rounded to 15 significant digits as d0.d1...d14 x 10^exponent. std::to_chars
// follows neither the C locale nor the floating-point rounding mode, unlike printf.
struct Decimal15 {
    bool negative = false;
    std::string digits;  // exactly 15 digits, the first non-zero unless v is 0
    int exponent = 0;
    bool isZero() const { return digits.find_first_not_of('0') == std::string::npos; }
};

Decimal15 toDecimal15(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific,
                                   kSignificantDigits - 1);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    Decimal15 d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] != '.') d.digits += text[i];
    }
    if (i < text.size()) {
        std::from_chars(text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0),
                        text.data() + text.size(), d.exponent);
    }
    return d;
}

std::optional<QString> nonFiniteText(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
    return std::nullopt;
}

QString numberText(double v, const QLocale& locale) {
    if (auto special = nonFiniteText(v)) return *special;
    const Decimal15 d = toDecimal15(v);
    if (d.isZero()) return QStringLiteral("0");
    std::string significant = d.digits;
    significant.erase(significant.find_last_not_of('0') + 1);

    QString text = d.negative ? QStringLiteral("-") : QString();
    if (d.exponent >= kSignificantDigits) {
        text += QString::fromLatin1(significant.substr(0, 1));
        if (significant.size() > 1) {
            text += locale.decimalPoint() + QString::fromLatin1(significant.substr(1));
        }
        return text + QStringLiteral("E+") + QString::number(d.exponent);
    }
    std::string integerPart;
    std::string fraction;
    if (d.exponent >= 0) {
        const auto intDigits = static_cast<std::size_t>(d.exponent) + 1;
        if (significant.size() <= intDigits) {
            integerPart = significant + std::string(intDigits - significant.size(), '0');
        } else {
            integerPart = significant.substr(0, intDigits);
            fraction = significant.substr(intDigits);
        }
    } else {
        integerPart = "0";
        fraction = std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + significant;
    }
    text += QString::fromLatin1(integerPart);
    if (!fraction.empty()) text += locale.decimalPoint() + QString::fromLatin1(fraction);
    return text;
}

// Adds one to a string of decimal digits.
void incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// A whole number r of any size: every digit while it fits 64 bits, the
// Number text beyond.
QString wholeNumberText(double r, const QLocale& locale) {
    if (auto special = nonFiniteText(r)) return *special;
    if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) {
        return QString::number(static_cast<qint64>(r));
    }
    return numberText(r, locale);
}

QString durationText(double v, const QLocale& locale) {
    const double r = roundHalfEven(v);
    // Far beyond any 32-bit count; keeps the day arithmetic within 64 bits.
    constexpr double kLargest = 4611686018427387904.0;  // 2^62
    if (!(r > -kLargest && r < kLargest)) return wholeNumberText(r, locale);
    return DurationText(static_cast<qint64>(r));
}

// --- Date-time text -------------------------------------------------------

// A date or time format of QLocale split into fields ("HH", "ss", "AP", "t")
// and literal text (unquoted), so that parts can be dropped or widened.
struct FormatToken {
    bool field = false;
    QString text;
};

QList<FormatToken> tokenizeFormat(const QString& format) {
    QList<FormatToken> tokens;
    auto addLiteral = [&tokens](QChar c) {
        if (tokens.isEmpty() || tokens.back().field) tokens.push_back({false, QString()});
        tokens.back().text += c;
    };
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i];
        if (c == u'\'') {
            if (i + 1 < n && format[i + 1] == u'\'') {  // '' outside quotes is one quote
                addLiteral(c);
                i += 2;
                continue;
            }
            for (++i; i < n; ++i) {
                if (format[i] == u'\'') {
                    if (i + 1 < n && format[i + 1] == u'\'') {
                        addLiteral(c);
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                addLiteral(format[i]);
            }
            continue;
        }
        if (QStringView(u"dMyhHmszt").contains(c)) {
            qsizetype j = i;
            while (j < n && format[j] == c) ++j;
            tokens.push_back({true, format.mid(i, j - i)});
            i = j;
            continue;
        }
        if (c == u'a' || c == u'A') {
            const qsizetype len =
                (i + 1 < n && (format[i + 1] == u'p' || format[i + 1] == u'P')) ? 2 : 1;
            tokens.push_back({true, format.mid(i, len)});
            i += len;
            continue;
        }
        addLiteral(c);
        ++i;
    }
    return tokens;
}

QString assembleFormat(const QList<FormatToken>& tokens) {
    QString format;
    QString literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty()) return;
        format += u'\'' + literal.replace(u'\'', QStringLiteral("''")) + u'\'';
        literal.clear();
    };
    for (const FormatToken& t : tokens) {
        if (t.field) {
            flushLiteral();
            format += t.text;
        } else {
            literal += t.text;
        }
    }
    flushLiteral();
    return format;
}

bool isFieldOf(const FormatToken& t, QChar letter) { return t.field && t.text.startsWith(letter); }

void trimTrailingSpace(QString& s) {
    qsizetype k = s.size();
    while (k > 0 && s[k - 1].isSpace()) --k;
    s.truncate(k);
}

// Drops the time-zone fields with the blank that sets them apart.
void removeTimeZone(QList<FormatToken>& tokens) {
    for (qsizetype i = 0; i < tokens.size();) {
        if (!isFieldOf(tokens[i], u't')) {
            ++i;
            continue;
        }
        bool trimmed = false;
        if (i > 0 && !tokens[i - 1].field) {
            const qsizetype before = tokens[i - 1].text.size();
            trimTrailingSpace(tokens[i - 1].text);
            trimmed = tokens[i - 1].text.size() < before;
        }
        if (!trimmed && i + 1 < tokens.size() && !tokens[i + 1].field) {
            QString& after = tokens[i + 1].text;
            qsizetype k = 0;
            while (k < after.size() && after[k].isSpace()) ++k;
            after.remove(0, k);
        }
        tokens.removeAt(i);
    }
}

// Drops the seconds. A pure separator in front of them (":" or ".") goes with
// them; where the fields carry unit suffixes instead ("mm分ss秒"), the minutes
// keep theirs and the seconds' own suffix goes.
void removeSeconds(QList<FormatToken>& tokens) {
    for (qsizetype i = 0; i < tokens.size();) {
        if (!isFieldOf(tokens[i], u's')) {
            ++i;
            continue;
        }
        if (i > 0 && !tokens[i - 1].field) {
            QString& before = tokens[i - 1].text;
            if (std::none_of(before.cbegin(), before.cend(),
                             [](QChar c) { return c.isLetter(); })) {
                before.clear();
            } else {
                trimTrailingSpace(before);
                if (i + 1 < tokens.size() && !tokens[i + 1].field) {
                    QString& after = tokens[i + 1].text;
                    qsizetype k = 0;
                    while (k < after.size() && !after[k].isSpace()) ++k;
                    after.remove(0, k);
                }
            }
        }
        tokens.removeAt(i);
    }
}

QString shortDateFormat(const QLocale& locale) {
    QList<FormatToken> tokens = tokenizeFormat(locale.dateFormat(QLocale::ShortFormat));
    for (FormatToken& t : tokens) {
        if (t.field && t.text == QStringLiteral("yy")) t.text = QStringLiteral("yyyy");
    }
    return assembleFormat(tokens);
}

QString timeFormat(const QLocale& locale, TimeDetail detail) {
    QList<FormatToken> tokens = tokenizeFormat(locale.timeFormat(QLocale::LongFormat));
    removeTimeZone(tokens);
    if (detail == TimeDetail::WithoutSeconds) removeSeconds(tokens);
    return assembleFormat(tokens);
}

QString epochDateTimeText(double v, TimeDetail detail, const QLocale& locale) {
    const QDateTime t = EpochText(v);
    // No calendar date to show: the count itself rather than an empty box.
    if (!t.isValid()) return numberText(v, locale);
    return DateTimeText(t, detail, locale);
}

}  // namespace

double roundHalfEven(double x) {
    // From 2^52 on every double is whole; below, a - floor(a) is exact.
    const double a = std::fabs(x);
    if (!(a < 4503599627370496.0)) return x;
    const double f = std::floor(a);
    const double d = a - f;
    double r = f;
    if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
    return std::copysign(r, x);
}

QString FixedTwoText(double v, const QLocale& locale) {
    if (auto special = nonFiniteText(v)) return *special;
    const Decimal15 d = toDecimal15(v);
    // The value is digits x 10^(exponent - 14); in hundredths digits x 10^(exponent - 12).
    const int shift = d.exponent - (kSignificantDigits - 3);
    std::string hundredths;
    if (shift >= 0) {
        hundredths = d.digits + std::string(static_cast<std::size_t>(shift), '0');
    } else if (-shift <= kSignificantDigits) {
        const auto keep = static_cast<std::size_t>(kSignificantDigits + shift);
        hundredths = d.digits.substr(0, keep);
        if (hundredths.empty()) hundredths.assign(1, '0');
        // A first dropped digit of 5 or more is at least half: away from zero.
        if (d.digits[keep] >= '5') incrementDigits(hundredths);
    } else {
        hundredths.assign(1, '0');  // below 0.001: rounds to zero
    }
    hundredths.erase(0, std::min(hundredths.find_first_not_of('0'), hundredths.size()));
    const bool zero = hundredths.empty();
    if (hundredths.size() < 3) hundredths.insert(0, 3 - hundredths.size(), '0');

    QString text = (d.negative && !zero) ? QStringLiteral("-") : QString();
    text += QString::fromLatin1(hundredths.substr(0, hundredths.size() - 2));
    text += locale.decimalPoint();
    text += QString::fromLatin1(hundredths.substr(hundredths.size() - 2));
    return text;
}

void appendFixedTwoText(QByteArray& out, double v, const QLocale& locale,
                        const QByteArray& decimalPoint) {
    const double cents = v * 100;
    // Where v * 100 is a whole number below 2^53, v lies within a rounding error
    // of that many cents, so the two-decimal text is exactly those cents.
    if (std::isfinite(cents) && cents == std::trunc(cents) &&
        std::fabs(cents) < 9007199254740992.0) {
        auto whole = static_cast<long long>(cents);
        if (whole < 0) {
            out.append('-');
            whole = -whole;
        }
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, whole / 100).ptr;
        out.append(digits, static_cast<qsizetype>(end - digits));
        out.append(decimalPoint);
        out.append(static_cast<char>('0' + whole % 100 / 10));
        out.append(static_cast<char>('0' + whole % 10));
        return;
    }
    out.append(FixedTwoText(v, locale).toLatin1());
}

QString DurationText(qint64 s) {
    const qint64 seconds = s;
    qint64 days = seconds / 86400;
    if (seconds % 86400 < 0) --days;  // round down, not towards zero
    const qint64 r = seconds - 86400 * days;
    const qint64 hours = r / 3600;
    const qint64 minutes = (r - 3600 * hours) / 60;
    const qint64 secs = r - 3600 * hours - 60 * minutes;
    return QStringLiteral("%1d %2:%3:%4")
        .arg(days)
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}

QDateTime EpochText(double v) {
    const double m = roundHalfEven(v / 60.0);
    // Far beyond the years 1..9999; keeps the conversion to an integer defined.
    if (!(std::fabs(m) <= 1e13)) return {};
    const auto minutes = static_cast<qint64>(m);
    qint64 days = minutes / 1440;
    if (minutes % 1440 < 0) --days;
    const auto minuteOfDay = static_cast<int>(minutes - 1440 * days);
    const QDate date = QDate(1900, 1, 1).addDays(days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) return {};
    return QDateTime(date, QTime(minuteOfDay / 60, minuteOfDay % 60), Qt::UTC);
}

QString DateTimeText(const QDateTime& t, TimeDetail detail, const QLocale& locale) {
    if (!t.isValid()) return {};
    QString text = locale.toString(t.date(), shortDateFormat(locale));
    if (t.time() == QTime(0, 0)) return text;
    return text + u' ' + locale.toString(t.time(), timeFormat(locale, detail));
}

QString BitText(quint8 b) {
    QString text;
    for (int bit = 7; bit >= 0; --bit) text += ((b >> bit) & 1) ? u'1' : u'0';
    return text;
}

QString FormatValue(DisplayStyle style, double v, const QLocale& locale) {
    // Every value gets a text. Where the rules of the boxes once wrote
    // nothing (a count beyond 32 bits, a mode or flag without a name), the box
    // went on showing the last frame's reading, which the user took for this
    // frame's; now it shows what was received.
    switch (style) {
        case DisplayStyle::Number:
            return numberText(v, locale);
        case DisplayStyle::Integer:
            return wholeNumberText(roundHalfEven(v), locale);
        case DisplayStyle::Fixed2:
            return FixedTwoText(v, locale);
        case DisplayStyle::Duration:
            return durationText(v, locale);
        case DisplayStyle::MinuteTimeOrBlank:
            if (v == 0) return QString();
            return epochDateTimeText(v, TimeDetail::WithoutSeconds, locale);
        case DisplayStyle::DateTime:
            return epochDateTimeText(v, TimeDetail::WithSeconds, locale);
        case DisplayStyle::AdcsModeName:
            if (v == 6) return QStringLiteral("LOW");
            break;
        case DisplayStyle::EclipseName:
            if (v == 0) return QStringLiteral("SUN");
            if (v == 1) return QStringLiteral("ECL");
            break;
        case DisplayStyle::TorquerName:
            if (v == 0) return QStringLiteral("OFF");
            if (v == 1) return QStringLiteral("FORW");
            if (v == 2) return QStringLiteral("REV");
            break;
    }
    // A value without a name: its number.
    return numberText(v, locale);
}

}  // namespace tarvik
