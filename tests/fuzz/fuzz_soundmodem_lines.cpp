// Any output of the soundmodem, line by line as audio reception reads it: a
// level or a KISS port is only ever a number the line holds, a level is never
// negative and a port is one a client can connect to.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "audio_settings.h"

namespace {

// The numbers written in the line, as written without leading zeros.
QList<QString> numbersIn(const QString& line) {
    QList<QString> numbers;
    for (qsizetype i = 0; i < line.size();) {
        if (line[i] < QLatin1Char('0') || line[i] > QLatin1Char('9')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < line.size() && line[end] >= QLatin1Char('0') && line[end] <= QLatin1Char('9'))
            ++end;
        QString digits = line.mid(i, end - i);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
        numbers << digits;
        i = end;
    }
    return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray output(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& bytes : output.split('\n')) {
        const QString line = QString::fromLocal8Bit(bytes).trimmed();
        if (line.isEmpty()) continue;
        const QList<QString> numbers = numbersIn(line);
        for (int channel = 0; channel < 2; ++channel) {
            if (const auto level = tarvik::levelOfOutputLine(line, channel)) {
                if (*level < 0 || !numbers.contains(QString::number(*level))) __builtin_trap();
                (void)tarvik::levelText(*level);
            }
        }
        if (const auto port = tarvik::kissPortOfOutputLine(line)) {
            if (*port == 0 || !numbers.contains(QString::number(*port))) __builtin_trap();
        }
    }
    return 0;
}
