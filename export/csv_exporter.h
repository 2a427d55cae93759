// "Write CSV File": every beacon record as one line of semicolon-separated
// values, in a file named after the current input file.
#pragma once

#include <QLocale>
#include <QString>
#include <filesystem>
#include <functional>

#include "export_file.h"
#include "record_orbit.h"
#include "record_store.h"

namespace tarvik {

// The file: a header line of the 105 channel names as the catalogue spells
// them (trailing spaces kept), then one line per beacon record with every
// channel's stored value as "0.00" text in the locale's decimal separator.
// Every field, the last one included, is followed by ";"; every line ends in
// CR LF. Only beacon records are written; MEM and ADCS records never are.
// With the records' orbits, seven columns follow the channels: "lat", "lon",
// "alt km", "azimuth", "elevation", "range km" (decimal degrees and
// kilometres in the same decimal form) and "sunlit" (1 or 0), all empty for
// a record without an orbit.
class CsvExporter {
public:
    // Writes the beacon list of `store` to exportPathFor(inputPath, ".csv").
    // With an empty inputPath nothing is written and the status is "no input file".
    // Changes nothing but the file.
    static ExportResult write(const RecordStore& store, const QString& inputPath,
                              const QLocale& locale = QLocale());
    // The same file at a path of the caller's choosing.
    static ExportResult writeTo(const RecordStore& store, const QString& path,
                                const QLocale& locale = QLocale());
    // ... named by the system's bytes, which need not be valid text.
    static ExportResult writeTo(const RecordStore& store, const std::filesystem::path& path,
                                const QLocale& locale = QLocale(),
                                const RecordOrbits* orbits = nullptr);

    // Called between lines, every kLinesPerProgress lines, so that a window can
    // stay responsive while a long file is written; the records must not change.
    using Progress = std::function<void()>;
    static constexpr std::size_t kLinesPerProgress = 2048;
    static ExportResult write(const RecordStore& store, const QString& inputPath,
                              const QLocale& locale, const Progress& progress);
};

}  // namespace tarvik
