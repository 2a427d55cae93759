/*
 * Shows a soundmodem input level on a progress bar. The tooltip always carries levelText's
 * wording. A negative level empties the bar and reads "no level". Any other level is capped at
 * full scale and labelled by levelVerdict's word, or by its number when the verdict is none of the
 * three.
 */
#include "level_meter.h"

#include <QProgressBar>
#include <algorithm>

#include "audio_settings.h"

namespace tarvik {

void showLevelOn(QProgressBar& meter, int level) {
    meter.setToolTip(levelText(level));
    if (level < 0) {
        meter.setValue(0);
        meter.setFormat(QStringLiteral("no level"));
        return;
    }
    // The soundmodem's whole scale: full scale reads 200, the right level 50.
    meter.setMaximum(kFullScaleLevel);
    // A level above full scale fills the bar instead of passing its maximum.
    meter.setValue(std::min(level, kFullScaleLevel));
    switch (levelVerdict(level)) {
        case AudioLevel::Low:
            meter.setFormat(QStringLiteral("too low"));
            break;
        case AudioLevel::High:
            meter.setFormat(QStringLiteral("too high"));
            break;
        case AudioLevel::Clipping:
            meter.setFormat(QStringLiteral("clipping"));
            break;
        default:
            meter.setFormat(QStringLiteral("level %v"));
            break;
    }
}

}  // namespace tarvik
