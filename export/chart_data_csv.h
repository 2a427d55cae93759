// "Save chart data as CSV…": the records and channels a chart shows, a line
// a record with its number, its time and each channel's value. Numbers are
// written as "Write CSV File" writes them ("0.00" in the locale's decimal
// separator), every field followed by ";", every line ending in CR LF, names
// as Latin-1.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

#include "export_file.h"

namespace tarvik {

struct ChartData {
    QStringList channels;                     // column headings, "name (unit)"
    std::vector<std::size_t> records;         // record numbers from 1
    QStringList times;                        // each record's timestamp, empty for none
    std::vector<std::vector<double>> values;  // values[channel][i] of records[i]
};

// Writes `data` to `path` through a temporary file renamed into place.
ExportResult writeChartData(const ChartData& data, const QString& path,
                            const QLocale& locale = QLocale());

}  // namespace tarvik
