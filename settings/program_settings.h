// The program's own settings file (QSettings, the user's scope): the last
// reception and the submission settings. Each struct owns its keys, defaults
// and ranges; a value that is missing, unreadable or out of range loads as
// its default, so a hand-edited or damaged file never stops the program.
#pragma once

#include <QString>
#include <optional>

#include "kiss_source.h"
#include "sids_frame.h"

class QSettings;

namespace tarvik {

// Where recordings go unless a folder was chosen: "tarvik2/recordings" in the
// user's data folder.
QString defaultRecordingFolder();

// Group "receive": the source last connected to, the station name written into
// recordings, and the folder chosen for recordings.
struct ReceptionSettings {
    // kind "tcp" or "serial" (anything else: TCP); host (empty: the default);
    // port 1..65535; device; baud > 0. Outside these, KissSourceSettings' defaults.
    KissSourceSettings source;
    // The station name last given, empty too; none before the first reception,
    // when the submission's callsign is proposed instead.
    std::optional<QString> station;
    // The folder chosen for recordings; empty: none chosen (or an empty one
    // stored), and recordings go to the default folder.
    QString recordingFolder;

    // The folder chosen, else defaultRecordingFolder().
    QString recordingFolderInUse() const;

    static ReceptionSettings load(const QSettings& settings);
    // Writes every key, except that no station and no folder remove theirs.
    void save(QSettings& settings) const;

    bool operator==(const ReceptionSettings&) const = default;
};

// Group "archive": whether frames received live go into the station's
// archive (on unless switched off: "addLiveFrames" true/false, anything else
// on), and which archive ("path"; empty: the user's).
struct ArchiveSettings {
    bool addLiveFrames = true;
    QString path;

    // The archive chosen, else the user's (defaultArchivePath()).
    QString pathInUse() const;

    static ArchiveSettings load(const QSettings& settings);
    // Writes both keys, except that no path removes its key.
    void save(QSettings& settings) const;

    bool operator==(const ArchiveSettings&) const = default;
};

// Group "submit": where and as whom received frames are submitted.
struct SubmissionSettings {
    // enabled "true"/"false" (else off); NORAD number > 0, stored as 0 when
    // none; latitude -90..90 and longitude -180..180 (else 0).
    SidsStation station;

    static SubmissionSettings load(const QSettings& settings);
    void save(QSettings& settings) const;

    bool operator==(const SubmissionSettings&) const = default;
};

}  // namespace tarvik
