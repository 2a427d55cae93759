// A store filled from a fuzzed capture, written as CSV and as a TLM snapshot:
// one CSV line per beacon record, thirteen TLM lines, nothing else written.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "csv_exporter.h"
#include "frame_texts.h"
#include "kiss_reader.h"
#include "tlm_exporter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The directory is made once per process and named by its pid, so parallel fuzzing processes
    // keep apart; each run then overwrites out.csv and out.tlm.
    static const QString dir = [] {
        const QString d = QDir::temp().filePath(QStringLiteral("tarvik_fuzz_exports_%1").arg(getpid()));
        QDir().mkpath(d);
        return d;
    }();
    tarvik::RecordStore store;
    tarvik::ReadListener quiet;
    tarvik::readKissBytes({data, size}, store, quiet);

    // An odd size exports with the German locale and an even size with English, so both get
    // exercised.
    const QLocale locale(size % 2 ? QLocale::German : QLocale::English);
    const QString csv = dir + QStringLiteral("/out.csv");
    if (!tarvik::CsvExporter::writeTo(store, csv, locale).written) __builtin_trap();
    QFile csvFile(csv);
    if (!csvFile.open(QIODevice::ReadOnly)) __builtin_trap();
    // Only CRLF endings are counted: three beacon records must give four lines, one more than the
    // records.
    const auto lines = static_cast<std::size_t>(csvFile.readAll().count("\r\n"));
    if (lines != store.count(tarvik::RecordGroup::Beacon) + 1) __builtin_trap();

    tarvik::BoxTexts boxes;
    tarvik::showFrameTexts(store, 1, boxes, locale);
    // The second call picks frame 1 to 7 from the size (size 10 gives 4), and the TLM file must
    // still hold exactly thirteen lines.
    tarvik::showFrameTexts(store, size % 7 + 1, boxes, locale);
    QStringList texts;
    for (const QString& t : boxes) texts << t;
    const QString tlm = dir + QStringLiteral("/out.tlm");
    if (!tarvik::TlmExporter::writeTo(tlm, texts).written) __builtin_trap();
    QFile tlmFile(tlm);
    if (!tlmFile.open(QIODevice::ReadOnly) || tlmFile.readAll().count("\r\n") != 13) __builtin_trap();
    return 0;
}
