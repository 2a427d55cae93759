// The archive from the command line: add files to it, or say what it holds.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarvik {

struct ArchiveOptions {
    std::string path;                   // empty: the default archive
    std::vector<std::string> addFiles;  // files to add
    bool summary = false;               // print the summary as one JSON object
    std::string station;                // for receptions whose recording names none
};

// Adds the files (one transaction each) and prints the line of what was read
// and added, then, if asked, the summary. Returns 0, or 1 when the archive or
// a file could not be read or added (after doing all it could).
int runArchive(const ArchiveOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvik
