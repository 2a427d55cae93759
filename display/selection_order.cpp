#include "selection_order.h"

#include <algorithm>

namespace tarvik {

QStringList sortedSelection(QStringList paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return paths;
}

}  // namespace tarvik
