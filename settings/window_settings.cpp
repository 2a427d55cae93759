/*
 * Loads and saves the chart's UTC-axis choice and the pages share under group "window". Loading
 * goes through the range-checked helpers, so damaged values load as the defaults.
 */
#include "window_settings.h"

#include <QSettings>
#include <QString>

#include "setting_values.h"

namespace tarvik {
namespace {
const QString kUtcAxis = QStringLiteral("window/utcAxis");
const QString kPagesShare = QStringLiteral("window/pagesShare");
constexpr qint64 kMostShare = 4000;
}  // namespace

WindowSettings WindowSettings::load(const QSettings& settings) {
    WindowSettings result;
    result.utcAxis = yesNo(settings, kUtcAxis, false);
    // The range 0..kMostShare fits in int, so the cast loses nothing; 5000 or -1 loads as 0.
    result.pagesShare = static_cast<int>(wholeIn(settings, kPagesShare, 0, kMostShare, 0));
    return result;
}

void WindowSettings::save(QSettings& settings) const {
    settings.setValue(kUtcAxis, utcAxis);
    settings.setValue(kPagesShare, pagesShare);
}

}  // namespace tarvik
