/*
 * Reads one setting through QSettings and keeps it only when it converts and lies in range. Any
 * missing, unparsable or out-of-range value gives the caller's fallback.
 */
#include "setting_values.h"

#include <QSettings>
#include <cmath>

namespace tarvik {

qint64 wholeIn(const QSettings& settings, const QString& key, qint64 low, qint64 high,
               qint64 fallback) {
    bool ok = false;
    const qint64 value = settings.value(key).toLongLong(&ok);
    // Both bounds are inclusive, and a missing key fails toLongLong, which also gives the
    // fallback.
    return ok && value >= low && value <= high ? value : fallback;
}

double numberIn(const QSettings& settings, const QString& key, double low, double high,
                double fallback) {
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    // isfinite rejects infinity even when a bound is infinite, and NaN fails it too.
    return ok && std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

bool yesNo(const QSettings& settings, const QString& key, bool fallback) {
    // Trimmed and lower-cased, so " TRUE " counts as true, while "yes" or an empty value gives the
    // fallback.
    const QString text = settings.value(key).toString().trimmed().toLower();
    if (text == u"true" || text == u"1") return true;
    if (text == u"false" || text == u"0") return false;
    return fallback;
}

}  // namespace tarvik
