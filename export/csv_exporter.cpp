/*
 * Builds the beacon CSV export. headerLine takes the names from ChannelCatalogue, plus the orbit
 * column names when orbits are given. writeCsv then writes lines for beacon records 1 to count
 * through saveFileSafely. Channels past the beacon range get one precomputed tail of zero texts.
 * The public overloads differ only in how the path is found and shown. Only the filesystem-path
 * writeTo passes orbits, and only the four-argument write passes a progress callback.
 */
#include "csv_exporter.h"

#include <QByteArray>
#include <QFile>
#include <charconv>
#include <cmath>

#include "channel_catalogue.h"
#include "selection_order.h"
#include "value_formatter.h"

namespace tarvik {
namespace {

constexpr char kSeparator = ';';
constexpr QByteArrayView kLineEnd("\r\n");

// The order here must match the cells appendOrbitCells writes. The count also sets how many empty
// cells a record without an orbit gets.
constexpr const char* kOrbitColumns[] = {"lat",       "lon",      "alt km", "azimuth",
                                         "elevation", "range km", "sunlit"};

QByteArray headerLine(bool orbitColumns) {
    QByteArray line;
    for (const ChannelSpec& row : ChannelCatalogue::all()) {
        // Names are Latin-1 bytes already, the file's code page.
        line.append(row.name.data(), static_cast<qsizetype>(row.name.size()));
        line.append(kSeparator);
    }
    if (orbitColumns) {
        for (const char* name : kOrbitColumns) {
            line.append(name);
            line.append(kSeparator);
        }
    }
    line.append(kLineEnd);
    return line;
}

// One orbit cell: a fixed number of decimals with the file's decimal separator.
void appendOrbitCell(QByteArray& line, double v, int decimals, const QByteArray& decimalPoint) {
    char text[64];
    // NaN fails the < 1e15 test as well, so NaN, infinities and huge values are treated as errors.
    // Their cell stays empty, but the separator after it is still appended.
    const auto [end, error] =
        std::fabs(v) < 1e15
            ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals)
            : std::to_chars_result{text, std::errc::value_too_large};
    if (error == std::errc()) {
        // Each '.' is swapped for the locale's separator; with ',' and 4 decimals, 51.5 becomes
        // "51,5000".
        for (const char* c = text; c != end; ++c) {
            if (*c == '.')
                line.append(decimalPoint);
            else
                line.append(*c);
        }
    }
    line.append(kSeparator);
}

// The orbit columns of one record; only separators without an orbit.
void appendOrbitCells(QByteArray& line, const RecordOrbit* orbit, const QByteArray& decimalPoint) {
    if (orbit == nullptr) {
        // One separator per orbit column, so the line keeps the same field count as lines with an
        // orbit.
        line.append(QByteArray(static_cast<qsizetype>(std::size(kOrbitColumns)), kSeparator));
        return;
    }
    appendOrbitCell(line, orbit->latitudeDeg, 4, decimalPoint);
    appendOrbitCell(line, orbit->longitudeDeg, 4, decimalPoint);
    appendOrbitCell(line, orbit->altitudeKm, 3, decimalPoint);
    appendOrbitCell(line, orbit->azimuthDeg, 2, decimalPoint);
    appendOrbitCell(line, orbit->elevationDeg, 2, decimalPoint);
    appendOrbitCell(line, orbit->rangeKm, 3, decimalPoint);
    line.append(orbit->sunlit ? '1' : '0');
    line.append(kSeparator);
}

// `shown` is the path in the status texts.
ExportResult writeCsv(const RecordStore& store, const std::filesystem::path& path,
                      const QString& shown, const QLocale& locale,
                      const CsvExporter::Progress& progress, const RecordOrbits* orbits = nullptr) {
    const QString failure = saveFileSafely(path, [&](QIODevice& file) {
        if (file.write(headerLine(orbits != nullptr)) < 0) return file.errorString();
        const std::size_t count = store.count(RecordGroup::Beacon);
        const QByteArray decimalPoint = locale.decimalPoint().toLatin1();
        // A beacon record holds 0 in every channel of the other groups, so the
        // end of each line, from the first MEM channel on, is the same text.
        const ChannelRange beacon = ChannelCatalogue::channelsOf(RecordGroup::Beacon);
        // Built once and appended to every line, so only the beacon channels are formatted per
        // record.
        QByteArray tail;
        for (int c = beacon.last + 1; c < kChannelCount; ++c) {
            appendFixedTwoText(tail, 0.0, locale, decimalPoint);
            tail.append(kSeparator);
        }
        // With orbits, the line end must come after the orbit cells, so it is left out of the
        // tail.
        if (!orbits) tail.append(kLineEnd);
        QByteArray line;
        // Records are numbered from 1; a count of 0 writes the header alone.
        for (std::size_t n = 1; n <= count; ++n) {
            line.clear();
            for (int c = beacon.first; c <= beacon.last; ++c) {
                appendFixedTwoText(line, store.valueAt(RecordGroup::Beacon, n, c), locale,
                                   decimalPoint);
                line.append(kSeparator);
            }
            line.append(tail);
            if (orbits) {
                appendOrbitCells(line, orbits->at(RecordGroup::Beacon, n), decimalPoint);
                line.append(kLineEnd);
            }
            if (file.write(line) < 0) return file.errorString();
            if (progress && n % CsvExporter::kLinesPerProgress == 0) progress();
        }
        return QString();
    });
    if (!failure.isEmpty()) return {false, exportFailedText(shown, failure)};
    return {true, writtenText(shown)};
}

}  // namespace

ExportResult CsvExporter::write(const RecordStore& store, const QString& inputPath,
                                const QLocale& locale) {
    return write(store, inputPath, locale, {});
}

ExportResult CsvExporter::write(const RecordStore& store, const QString& inputPath,
                                const QLocale& locale, const Progress& progress) {
    // Without an input file nothing is written and no file name can be derived.
    if (inputPath.isEmpty()) return {false, noInputFileText()};
    const QString path = exportPathFor(inputPath, u".csv");
    // The same QString is both turned into the file's path and shown in the status texts.
    return writeCsv(store, toFilesystemPath(path), path, locale, progress);
}

ExportResult CsvExporter::writeTo(const RecordStore& store, const QString& path,
                                  const QLocale& locale) {
    return writeCsv(store, toFilesystemPath(path), path, locale, {});
}

ExportResult CsvExporter::writeTo(const RecordStore& store, const std::filesystem::path& path,
                                  const QLocale& locale, const RecordOrbits* orbits) {
    // decodeName is used only for the status text; the file itself is opened by the path's own
    // bytes.
    return writeCsv(store, path, QFile::decodeName(path.c_str()), locale, {}, orbits);
}

}  // namespace tarvik
