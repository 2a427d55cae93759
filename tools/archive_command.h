// The archive from the command line: add files to it, or say what it holds.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "frame_archive.h"
#include "read_listener.h"
#include "read_result.h"
#include "record_store.h"

namespace tarvik {

struct ArchiveOptions {
    std::string path;                   // empty: the default archive
    std::vector<std::string> addFiles;  // files to add
    bool summary = false;               // print the summary as one JSON object
    std::string backup;                 // write a copy of the archive here
    std::string station;                // for receptions whose recording names none
    bool fromArchive = false;           // read the archive in place of input files
    std::string since;                  // "YYYY-MM-DD[ hh:mm:ss]" UTC, or empty
    std::string until;
};

// The archive the options name: --archive, else the user's.
std::filesystem::path archivePathOf(const ArchiveOptions& options);

// Reads the range's frames from the archive into the store, as the frames of
// an input file are read: a failed read says why (an archive missing or
// damaged), and what was read before stays decoded.
ReadResult readFromArchive(const std::filesystem::path& path, const ArchiveRange& range,
                           RecordStore& store, ReadListener& listener);

// Adds the files (one transaction each) and prints the line of what was read
// and added, then, if asked, the summary. Returns 0, or 1 when the archive or
// a file could not be read or added (after doing all it could).
int runArchive(const ArchiveOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvik
