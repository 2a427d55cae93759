/*
 * Names the families the window's pixel layout is measured for and builds its fonts. Each font
 * asks for its layout family first, then wider fall-backs in order. Helpers strip a foundry suffix
 * so that installed and resolved family names compare with the requested ones.
 */
#include "window_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>
#include <QStringList>

namespace tarvik {

QString layoutFamily() { return QStringLiteral("Nimbus Sans"); }

QString layoutNarrowFamily() { return QStringLiteral("Nimbus Sans Narrow"); }

QString layoutFixedPitchFamily() { return QStringLiteral("Nimbus Mono PS"); }

QString bareFamily(const QString& family) {
    // A family offered by several foundries is listed as "Family [foundry]".
    const qsizetype bracket = family.indexOf(QStringLiteral(" ["));
    // A name without " [" comes back whole.
    return bracket < 0 ? family : family.left(bracket);
}

bool fontFamilyInstalled(const QString& family) {
    const QStringList families = QFontDatabase::families();
    // The match is case-insensitive and on bare names, so a copy of the family from any foundry
    // counts.
    return std::any_of(families.begin(), families.end(), [&](const QString& listed) {
        return bareFamily(listed).compare(family, Qt::CaseInsensitive) == 0;
    });
}

// QFontInfo reports the family actually matched, which may be a fall-back rather than the first
// family asked for.
QString resolvedFamily(const QFont& font) { return bareFamily(QFontInfo(font).family()); }

QFont dialogFont() {
    // The fall-backs run wider: captions may then overrun their rows.
    QFont font;
    font.setFamilies({layoutFamily(), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    return font;
}

QFont captionFont() {
    // It takes the same family list as the dialog face, so a caption falls back the same way.
    QFont font = dialogFont();
    font.setPointSizeF(9.75);
    font.setBold(true);
    return font;
}

QFont narrowFont() {
    QFont font;
    font.setFamilies({layoutNarrowFamily(), QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("Arial Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    font.setPointSize(8);
    return font;
}

QFont fixedPitchFont() {
    QFont font;
    font.setFamilies({layoutFixedPitchFamily(), QStringLiteral("Courier New"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    return font;
}

}  // namespace tarvik
