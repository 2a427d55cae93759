/*
 * Writes the TLM snapshot as Latin-1 bytes. The text is a banner, a rule, an empty line and ten
 * lines that each put two catalogue channels' name, value text and unit side by side, every line
 * ending in CR LF. write derives the path from the input file, and both writeTo overloads lead to
 * writeTlm. writeTlm gets the path it saves to and, separately, the text its status messages name.
 */
#include "tlm_exporter.h"

#include <QByteArray>
#include <QFile>

#include "channel_catalogue.h"
#include "selection_order.h"

namespace tarvik {
namespace {

constexpr int kLastChannel = 19;  // channel 20 has no place in the snapshot
constexpr QLatin1StringView kLineEnd("\r\n");

// The text padded with spaces to `width`; a longer text stays whole.
QString padRight(const QString& text, qsizetype width) { return text.leftJustified(width, u' '); }

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Channels a and a + 1 side by side; valueTexts.value gives an empty text for an index past the
// list's end, so a short list leaves blank values.
QString pairLine(int a, const QStringList& valueTexts) {
    const int b = a + 1;
    const ChannelSpec& left = ChannelCatalogue::channel(a);
    const ChannelSpec& right = ChannelCatalogue::channel(b);
    return padRight(latin1(left.name), 32) + padRight(valueTexts.value(a), 10) +
           padRight(latin1(left.unit), 10) + QLatin1StringView(" |  ") +
           padRight(latin1(right.name), 32) + padRight(valueTexts.value(b), 10) +
           padRight(latin1(right.unit), 8);
}

}  // namespace

QString TlmExporter::bannerText() {
    return QStringLiteral("TARVIK-2 Telemetry Decoder   by the TARVIK-2 ground team");
}

ExportResult TlmExporter::write(const QString& inputPath, const QStringList& valueTexts) {
    if (inputPath.isEmpty()) return {false, noInputFileText()};
    return writeTo(exportPathFor(inputPath, u".tlm"), valueTexts);
}

namespace {

// `shown` is the path in the status texts.
ExportResult writeTlm(const std::filesystem::path& path, const QString& shown,
                      const QStringList& valueTexts) {
    QString text = TlmExporter::bannerText() + kLineEnd;
    text += QString(55, u'=') + kLineEnd;
    text += kLineEnd;
    // a runs 0, 2, …, 18, giving ten lines that pair channels 0–1 up to 18–19; with the three
    // heading lines the file has 13.
    for (int a = 0; a < kLastChannel; a += 2) text += pairLine(a, valueTexts) + kLineEnd;
    const QByteArray bytes = text.toLatin1();

    const QString failure = saveFileSafely(path, [&](QIODevice& file) {
        // Only a write of every byte counts as success; a short write reports the file's own error
        // text.
        return file.write(bytes) == bytes.size() ? QString() : file.errorString();
    });
    if (!failure.isEmpty()) return {false, exportFailedText(shown, failure)};
    return {true, writtenText(shown)};
}

}  // namespace

ExportResult TlmExporter::writeTo(const QString& path, const QStringList& valueTexts) {
    return writeTlm(toFilesystemPath(path), path, valueTexts);
}

ExportResult TlmExporter::writeTo(const std::filesystem::path& path,
                                  const QStringList& valueTexts) {
    // The decoded text serves only the status messages; the file is saved at path itself.
    return writeTlm(path, QFile::decodeName(path.c_str()), valueTexts);
}

}  // namespace tarvik
