/*
 * Writes a ChartData as semicolon-separated lines through saveFileSafely: a heading line of
 * "record;time;" and each channel name, then one line per entry of records with its number, its
 * timestamp and every column's value formatted by appendFixedTwoText. A reason returned from the
 * fill, or from the save itself, becomes a failed ExportResult.
 */
#include "chart_data_csv.h"

#include <QByteArray>

#include "value_formatter.h"

namespace tarvik {

ExportResult writeChartData(const ChartData& data, const QString& path, const QLocale& locale) {
    constexpr char kSeparator = ';';
    const QByteArray lineEnd("\r\n");
    const QString failure = saveFileSafely(path, [&](QIODevice& file) {
        QByteArray line("record;time;");
        for (const QString& channel : data.channels) {
            line.append(channel.toLatin1());
            line.append(kSeparator);
        }
        line.append(lineEnd);
        // Returning the error text ends the fill at once; that text becomes the status reason.
        if (file.write(line) < 0) return file.errorString();
        const QByteArray decimalPoint = locale.decimalPoint().toLatin1();
        for (std::size_t i = 0; i < data.records.size(); ++i) {
            line.clear();
            line.append(QByteArray::number(static_cast<qulonglong>(data.records[i])));
            line.append(kSeparator);
            // When times is shorter than records, the time field stays empty but its separator is
            // still written.
            if (static_cast<qsizetype>(i) < data.times.size())
                line.append(data.times[i].toLatin1());
            line.append(kSeparator);
            for (const std::vector<double>& column : data.values) {
                // A column shorter than records writes 0.0 for the missing entries, so every line
                // keeps one field per channel.
                appendFixedTwoText(line, i < column.size() ? column[i] : 0.0, locale, decimalPoint);
                line.append(kSeparator);
            }
            line.append(lineEnd);
            if (file.write(line) < 0) return file.errorString();
        }
        return QString();
    });
    if (!failure.isEmpty()) return {false, exportFailedText(path, failure)};
    return {true, writtenText(path)};
}

}  // namespace tarvik
