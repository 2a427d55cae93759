// Group "audio" of the program's settings file: the source "From audio…"
// offers first, as last chosen. A recording's start time is not kept: it
// belongs to that one recording, and the next has its own.
#pragma once

#include "audio_settings.h"

class QSettings;

namespace tarvik {

struct AudioSourceSettings {
    // kind "device", "udp" or "file" (anything else: a sound card); udpPort
    // 1..65535; rate 8000..192000; modem one of those offered; channel "left",
    // "right" or "both"; stereo true/false. Outside these, AudioSettings' defaults.
    AudioSettings source;

    static AudioSourceSettings load(const QSettings& settings);
    void save(QSettings& settings) const;

    bool operator==(const AudioSourceSettings&) const = default;
};

}  // namespace tarvik
