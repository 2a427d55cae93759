// One frame as the Simple Downlink Share Convention submits it: the form
// fields of an HTTP POST to a telemetry server.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarvik {

// The station's part of every submission. Submission stays off until it is
// switched on and a NORAD catalogue number is set.
struct SidsStation {
    bool enabled = false;
    QString url;
    std::optional<int> noradId;  // no default: it names the satellite
    QString callsign;
    double latitude = 0;   // decimal degrees, north positive
    double longitude = 0;  // decimal degrees, east positive

    bool ready() const { return enabled && noradId && !url.isEmpty() && !callsign.isEmpty(); }

    bool operator==(const SidsStation&) const = default;
};

// "2017-03-04T10:15:00.000Z" from a reception time in the readers' form
// ("2017-03-04 10:15:00 UTC"); nothing for any other text, since a frame
// without a reception time must not be submitted.
std::optional<QString> sidsTimestamp(std::string_view readersTimestamp);

// "4.3631E", "52.0116N": degrees as the convention writes them.
QString sidsLongitude(double degrees);
QString sidsLatitude(double degrees);

// The form-encoded body: noradID, source, timestamp, frame (upper-case hex),
// locator=longLat, longitude, latitude, version.
QByteArray sidsForm(const SidsStation& station, const QString& timestamp,
                    std::span<const std::uint8_t> frame);

}  // namespace tarvik
