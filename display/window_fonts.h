// The faces the window's pixel layout is measured for. The layout's rows are
// only 121 pixels wide for a caption: another sans-serif face of the same
// point size runs wider, so the window asks for the installed family first.
#pragma once

#include <QFont>
#include <QString>

namespace tarvik {

// The family the layout is built for, and its narrow and fixed-pitch kin
// (all three from the Debian package fonts-urw-base35).
QString layoutFamily();
QString layoutNarrowFamily();
QString layoutFixedPitchFamily();

// "Nimbus Sans" of "Nimbus Sans [urw]": the family without its foundry.
QString bareFamily(const QString& family);
// True when `family` is known to the font database (no substitute counts).
bool fontFamilyInstalled(const QString& family);
// The family that `font` resolves to on this machine, without its foundry.
QString resolvedFamily(const QFont& font);

// The standard dialog face at 8 point.
QFont dialogFont();
// The bold 9.75-point caption face of the chart frame and the timestamp.
QFont captionFont();
// A narrow sans-serif face at 8 point for texts that need room.
QFont narrowFont();
// The fixed-pitch face of the dump.
QFont fixedPitchFont();

}  // namespace tarvik
