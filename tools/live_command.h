// tarvik2-decode on a live source: JSON Lines as frames arrive.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "sids_frame.h"

namespace tarvik {

struct LiveOptions {
    std::string tcp;     // HOST:PORT, or empty
    std::string serial;  // device, or empty
    int baud = 9600;
    std::string recordPath;  // empty: no recording
    std::string station;     // name in the recording's timestamp frames
    SidsStation submission;  // enabled when --submit was given
    std::string queueFolder;  // empty: the user's queue folder
};

// Receives until SIGINT or SIGTERM; every record is a JSON line as it comes
// (flushed per line), every bulletin {"bulletin":"...","timestamp":"..."}.
// Connection states go to `err`. Exit status as for files.
int runLive(const LiveOptions& options, std::ostream& out, std::ostream& err);

// "HOST:PORT" or "[v6]:PORT"; false when it is not of that form.
bool splitHostPort(const std::string& text, std::string& host, unsigned short& port);

}  // namespace tarvik
