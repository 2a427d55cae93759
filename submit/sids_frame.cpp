/*
 * Builds the parts of one submission. A reception time is rewritten in ISO form with milliseconds
 * and Z, coordinates become unsigned degrees with a hemisphere letter, and sidsForm joins station,
 * timestamp and frame bytes into one percent-encoded form body.
 */
#include "sids_frame.h"

#include <QUrl>
#include <cmath>

#include "tarvik_version.h"
#include "time_text.h"

namespace tarvik {
namespace {

QString degrees(double value, char positive, char negative) {
    // Six decimals, then zeros are chopped: 4.3631 gives "4.363100", then "4.3631", and 52 gives
    // "52.0".
    QString text = QString::number(std::fabs(value), 'f', 6);
    // Trailing zeros say nothing; one decimal stays.
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0"))) text.chop(1);
    // The sign goes into the letter: -4.3631 with 'E' and 'W' gives "4.3631W".
    return text + QLatin1Char(value < 0 ? negative : positive);
}

void addField(QByteArray& body, const char* name, const QString& value) {
    // The '&' goes only between fields, so the first field has none.
    if (!body.isEmpty()) body += '&';
    body += name;
    body += '=';
    // Percent-encoding keeps an '&' or '=' inside a callsign from splitting the field.
    body += QUrl::toPercentEncoding(value);
}

}  // namespace

std::optional<QString> sidsTimestamp(std::string_view t) {
    if (!isReadersTime(t)) return std::nullopt;
    // Once isReadersTime accepts t, the first ten characters are taken as the date and the eight
    // from index 11 as the time.
    return QString::fromLatin1(t.data(), 10) + QLatin1Char('T') +
           QString::fromLatin1(t.data() + 11, 8) + QLatin1String(".000Z");
}

QString sidsLongitude(double d) { return degrees(d, 'E', 'W'); }
QString sidsLatitude(double d) { return degrees(d, 'N', 'S'); }

QByteArray sidsForm(const SidsStation& station, const QString& timestamp,
                    std::span<const std::uint8_t> frame) {
    const QByteArray raw(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    QByteArray body;
    // An unset noradId is written as 0.
    addField(body, "noradID", QString::number(station.noradId.value_or(0)));
    addField(body, "source", station.callsign);
    addField(body, "timestamp", timestamp);
    // Upper-case hex, two digits per byte: bytes 0x0a 0xff give "0AFF".
    addField(body, "frame", QString::fromLatin1(raw.toHex().toUpper()));
    addField(body, "locator", QStringLiteral("longLat"));
    addField(body, "longitude", sidsLongitude(station.longitude));
    addField(body, "latitude", sidsLatitude(station.latitude));
    addField(body, "version", QStringLiteral(TARVIK_VERSION));
    return body;
}

}  // namespace tarvik
