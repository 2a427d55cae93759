/*
 * Loads and saves the reception, submission and archive settings of the "receive", "submit" and
 * "archive" groups, and gives the default folder for recordings. Each load starts from the
 * struct's defaults and accepts a stored value only within its range, through wholeIn, numberIn
 * and yesNo, so a damaged key falls back instead of failing. Saves remove the optional keys
 * (station, recording folder, archive path) when they are unset, so the next load sees them as
 * absent and the defaults apply again.
 */
#include "program_settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <limits>

#include "frame_archive.h"
#include "setting_values.h"

namespace tarvik {
namespace {

// The keys as every earlier version wrote them: users' files must still load.
const QString kKind = QStringLiteral("receive/kind");
const QString kHost = QStringLiteral("receive/host");
const QString kPort = QStringLiteral("receive/port");
const QString kDevice = QStringLiteral("receive/device");
const QString kBaud = QStringLiteral("receive/baud");
const QString kStation = QStringLiteral("receive/station");
const QString kRecordingFolder = QStringLiteral("receive/recordingFolder");
const QString kEnabled = QStringLiteral("submit/enabled");
const QString kUrl = QStringLiteral("submit/url");
const QString kNorad = QStringLiteral("submit/norad");
const QString kCallsign = QStringLiteral("submit/callsign");
const QString kLatitude = QStringLiteral("submit/latitude");
const QString kLongitude = QStringLiteral("submit/longitude");
const QString kAddLiveFrames = QStringLiteral("archive/addLiveFrames");
const QString kArchivePath = QStringLiteral("archive/path");

// Upper bound for whole numbers that end up in a 32-bit int, the baud rate and the NORAD number.
constexpr qint64 kMaxInt = std::numeric_limits<qint32>::max();

const QString kSerial = QStringLiteral("serial");
const QString kTcp = QStringLiteral("tcp");

}  // namespace

// Computed on each call from the user's generic data location rather than stored, so it follows
// that location.
QString defaultRecordingFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarvik2/recordings");
}

QString ReceptionSettings::recordingFolderInUse() const {
    return recordingFolder.isEmpty() ? defaultRecordingFolder() : recordingFolder;
}

ReceptionSettings ReceptionSettings::load(const QSettings& settings) {
    ReceptionSettings r;
    KissSourceSettings& s = r.source;
    const KissSourceSettings defaults;
    // Only "serial" selects a serial port; any other or missing kind means TCP.
    s.kind = settings.value(kKind).toString() == kSerial ? KissSourceSettings::Kind::Serial
                                                         : KissSourceSettings::Kind::Tcp;
    s.host = settings.value(kHost).toString();
    // An empty or missing host takes the host of a default KissSourceSettings.
    if (s.host.isEmpty()) s.host = defaults.host;
    s.port = static_cast<quint16>(wholeIn(settings, kPort, 1, 65535, defaults.port));
    s.device = settings.value(kDevice).toString();
    s.baud = static_cast<qint32>(wholeIn(settings, kBaud, 1, kMaxInt, defaults.baud));
    // Checked with contains so that a stored empty name stays an empty name, apart from no name at
    // all (nullopt), for which the submission's callsign is proposed.
    if (settings.contains(kStation)) r.station = settings.value(kStation).toString();
    r.recordingFolder = settings.value(kRecordingFolder).toString();
    return r;
}

void ReceptionSettings::save(QSettings& settings) const {
    settings.setValue(kKind, source.kind == KissSourceSettings::Kind::Serial ? kSerial : kTcp);
    settings.setValue(kHost, source.host);
    settings.setValue(kPort, source.port);
    settings.setValue(kDevice, source.device);
    settings.setValue(kBaud, source.baud);
    // Removing the key when there is no station keeps load's contains check in step: the next load
    // gives nullopt again.
    if (station) {
        settings.setValue(kStation, *station);
    } else {
        settings.remove(kStation);
    }
    if (recordingFolder.isEmpty()) {
        settings.remove(kRecordingFolder);
    } else {
        settings.setValue(kRecordingFolder, recordingFolder);
    }
}

SubmissionSettings SubmissionSettings::load(const QSettings& settings) {
    SubmissionSettings result;
    SidsStation& s = result.station;
    s.enabled = yesNo(settings, kEnabled, false);
    s.url = settings.value(kUrl).toString();
    // A missing or bad number falls back to 0, which leaves noradId empty; save writes 0 for none,
    // so an absent ID survives a save and a load.
    if (const qint64 norad = wholeIn(settings, kNorad, 1, kMaxInt, 0); norad > 0) {
        s.noradId = static_cast<int>(norad);
    }
    s.callsign = settings.value(kCallsign).toString();
    // Coordinates that are unreadable or outside -90..90 and -180..180 load as 0.
    s.latitude = numberIn(settings, kLatitude, -90, 90, 0);
    s.longitude = numberIn(settings, kLongitude, -180, 180, 0);
    return result;
}

void SubmissionSettings::save(QSettings& settings) const {
    settings.setValue(kEnabled, station.enabled);
    settings.setValue(kUrl, station.url);
    settings.setValue(kNorad, station.noradId.value_or(0));
    settings.setValue(kCallsign, station.callsign);
    settings.setValue(kLatitude, station.latitude);
    settings.setValue(kLongitude, station.longitude);
}

QString ArchiveSettings::pathInUse() const {
    // The same choice as archivePathInUse, made from the loaded struct instead of the settings
    // object.
    return path.isEmpty() ? QString::fromStdString(defaultArchivePath().string()) : path;
}

ArchiveSettings ArchiveSettings::load(const QSettings& settings) {
    ArchiveSettings result;
    // Fallback true: live frames go to the archive unless the file says otherwise.
    result.addLiveFrames = yesNo(settings, kAddLiveFrames, true);
    result.path = settings.value(kArchivePath).toString();
    return result;
}

void ArchiveSettings::save(QSettings& settings) const {
    settings.setValue(kAddLiveFrames, addLiveFrames);
    if (path.isEmpty()) {
        settings.remove(kArchivePath);
    } else {
        settings.setValue(kArchivePath, path);
    }
}

}  // namespace tarvik
