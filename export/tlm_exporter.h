// "Write TLM File": a fixed-width snapshot of the beacon values the window
// shows at this moment, in a file named after the current input file.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

#include "export_file.h"

namespace tarvik {

// The file has 13 lines, each ending in CR LF: the banner, a rule of 55 "=",
// an empty line, then channels 0 to 19 two to a line. A pair line is
//   name a (32) value a (10) unit a (10) " |  " name b (32) value b (10) unit b (8)
// each field padded with spaces to its width and never cut, so a longer text
// shifts the rest of its line.
class TlmExporter {
public:
    // The first line of the file.
    static QString bannerText();

    // Writes exportPathFor(inputPath, ".tlm") from `valueTexts`, the texts of the
    // value boxes indexed by channel number (as they stand; a missing entry
    // counts as an empty box). Names and units come from the channel catalogue.
    // With an empty inputPath nothing is written and the status is "no input file".
    static ExportResult write(const QString& inputPath, const QStringList& valueTexts);
    // The same file at a path of the caller's choosing.
    static ExportResult writeTo(const QString& path, const QStringList& valueTexts);
    // ... named by the system's bytes, which need not be valid text.
    static ExportResult writeTo(const std::filesystem::path& path, const QStringList& valueTexts);
};

}  // namespace tarvik
