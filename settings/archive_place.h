// Where the station's archive is kept: the folder the user chose in the
// program's settings file, else the archive library's default place.
#pragma once

#include <QString>

class QSettings;

namespace tarvik {

// Key "archive/path": the archive file the user chose; an empty or missing
// value means defaultArchivePath().
QString archivePathInUse(const QSettings& settings);

}  // namespace tarvik
