// The order in which a selection of files is read.
#pragma once

#include <QStringList>

namespace tarvik {

// Full paths in ascending order, letter case ignored (b.kss after A.kss);
// paths that differ only in case keep the order they came in.
QStringList sortedSelection(QStringList paths);

}  // namespace tarvik
