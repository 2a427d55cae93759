// Reading one value of the settings file with its range: what a user or an
// earlier version left out of range loads as the fallback.
#pragma once

#include <QtGlobal>

class QSettings;
class QString;

namespace tarvik {

// A whole number in low..high, else `fallback`.
qint64 wholeIn(const QSettings& settings, const QString& key, qint64 low, qint64 high,
               qint64 fallback);
// A number in low..high, else `fallback`; "nan" and "inf" are not numbers here.
double numberIn(const QSettings& settings, const QString& key, double low, double high,
                double fallback);
// QSettings writes "true" and "false"; any other text is no answer, and a
// setting that sends data away is not switched on by one.
bool yesNo(const QSettings& settings, const QString& key, bool fallback);

}  // namespace tarvik
