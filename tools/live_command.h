// tarvik2-decode on a live source: JSON Lines as frames arrive.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "feed_outputs.h"
#include "sids_frame.h"

namespace tarvik {

class LiveRecordOrbits;

struct LiveOptions {
    std::string tcp;     // HOST:PORT, or empty
    std::string serial;  // device, or empty
    int baud = 9600;
    // Audio through the soundmodem: a sound card, UDP audio or a recording.
    std::string audioDevice;  // ALSA capture device, or empty
    int audioUdpPort = 0;     // 0: none
    int audioRate = 48000;    // of a sound card or UDP audio
    std::string audioFile;    // a recording read to its end, or empty
    std::string startTime;    // "YYYY-MM-DD hh:mm:ss" UTC of the recording's start, or empty
    int modem = 1200;
    std::string channel = "left";
    bool verbose = false;     // the audio level of each frame on `err`
    std::string recordPath;   // empty: no recording
    std::string station;      // name in the recording's timestamp frames
    SidsStation submission;   // enabled when --submit was given
    std::string queueFolder;  // empty: the user's queue folder
    bool archive = true;      // every satellite frame into the archive (--no-archive: none)
    std::string archivePath;  // empty: the user's archive
    FeedOptions feeds;        // --influx: every record to the database too
};

// Receives until SIGINT or SIGTERM, or until `out` can take no more (a
// closed pipe); every record is a JSON line as it comes (flushed per line),
// every bulletin {"bulletin":"...","timestamp":"..."}. Changes of the
// connection's state go to `err`, one line each. Every satellite frame goes
// into the archive too; an archive that cannot take them is told on `err`
// once and reception goes on, with exit status 1 when frames were not added.
// Exit status as for files. A recording given as audio is read to its end
// and ends the run as a file does.
// With `orbits`, every output of a record (standard output, InfluxDB, MQTT)
// carries its orbit.
int runLive(const LiveOptions& options, std::ostream& out, std::ostream& err,
            LiveRecordOrbits* orbits = nullptr);

// The port software TNCs serve KISS on, taken when none is given.
inline constexpr unsigned short kDefaultKissPort = 8001;

// "HOST:PORT", "[v6]:PORT", or a host alone ("127.0.0.1", "tnc.local",
// "::1", "[::1]") for the default port; false when it is none of these.
bool splitHostPort(const std::string& text, std::string& host, unsigned short& port);

}  // namespace tarvik
