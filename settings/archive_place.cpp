/*
 * Picks the archive file: the stored "archive/path" value when non-empty, else the archive
 * library's default path as a QString.
 */
#include "archive_place.h"

#include <QSettings>

#include "frame_archive.h"

namespace tarvik {

QString archivePathInUse(const QSettings& settings) {
    const QString chosen = settings.value(QStringLiteral("archive/path")).toString();
    if (!chosen.isEmpty()) return chosen;
    const std::filesystem::path place = defaultArchivePath();
    return QString::fromStdString(place.string());
}

}  // namespace tarvik
