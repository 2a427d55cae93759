#include "csv_exporter.h"

#include <QByteArray>
#include <QFile>

#include "channel_catalogue.h"
#include "selection_order.h"
#include "value_formatter.h"

namespace tarvik {
namespace {

constexpr char kSeparator = ';';
constexpr QByteArrayView kLineEnd("\r\n");

QByteArray headerLine() {
    QByteArray line;
    for (const ChannelSpec& row : ChannelCatalogue::all()) {
        // Names are Latin-1 bytes already, the file's code page.
        line.append(row.name.data(), static_cast<qsizetype>(row.name.size()));
        line.append(kSeparator);
    }
    line.append(kLineEnd);
    return line;
}

// `shown` is the path in the status texts.
ExportResult writeCsv(const RecordStore& store, const std::filesystem::path& path,
                      const QString& shown, const QLocale& locale,
                      const CsvExporter::Progress& progress) {
    const QString failure = saveFileSafely(path, [&](QIODevice& file) {
        if (file.write(headerLine()) < 0) return file.errorString();
        const std::size_t count = store.count(RecordGroup::Beacon);
        const QByteArray decimalPoint = locale.decimalPoint().toLatin1();
        // A beacon record holds 0 in every channel of the other groups, so the
        // end of each line, from the first MEM channel on, is the same text.
        const ChannelRange beacon = ChannelCatalogue::channelsOf(RecordGroup::Beacon);
        QByteArray tail;
        for (int c = beacon.last + 1; c < kChannelCount; ++c) {
            appendFixedTwoText(tail, 0.0, locale, decimalPoint);
            tail.append(kSeparator);
        }
        tail.append(kLineEnd);
        QByteArray line;
        for (std::size_t n = 1; n <= count; ++n) {
            line.clear();
            for (int c = beacon.first; c <= beacon.last; ++c) {
                appendFixedTwoText(line, store.valueAt(RecordGroup::Beacon, n, c), locale,
                                   decimalPoint);
                line.append(kSeparator);
            }
            line.append(tail);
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
    if (inputPath.isEmpty()) return {false, noInputFileText()};
    const QString path = exportPathFor(inputPath, u".csv");
    return writeCsv(store, toFilesystemPath(path), path, locale, progress);
}

ExportResult CsvExporter::writeTo(const RecordStore& store, const QString& path,
                                  const QLocale& locale) {
    return writeCsv(store, toFilesystemPath(path), path, locale, {});
}

ExportResult CsvExporter::writeTo(const RecordStore& store, const std::filesystem::path& path,
                                  const QLocale& locale) {
    return writeCsv(store, path, QFile::decodeName(path.c_str()), locale, {});
}

}  // namespace tarvik
