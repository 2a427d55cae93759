/*
 * Orders a selection of file paths case-insensitively with a stable sort, both as Qt strings and
 * as filesystem paths, and turns paths into absolute ones or into the file system's own encoding.
 * The path-vector overload sorts on text decoded from the native bytes but hands back the original
 * path objects, so the bytes that get opened are not re-encoded.
 */
#include "selection_order.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace tarvik {

namespace {

bool comesBefore(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

QStringList sortedSelection(QStringList paths) {
    std::stable_sort(paths.begin(), paths.end(), comesBefore);
    return paths;
}

std::vector<std::filesystem::path> sortedSelection(std::vector<std::filesystem::path> paths) {
    std::vector<std::pair<QString, std::filesystem::path>> keyed;
    keyed.reserve(paths.size());
    // Each key is the native name decoded as Qt decodes file names; the path itself is moved in
    // unchanged beside it.
    for (auto& p : paths) keyed.emplace_back(QFile::decodeName(QByteArray::fromStdString(p.native())), std::move(p));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return comesBefore(a.first, b.first); });
    paths.clear();
    for (auto& k : keyed) paths.push_back(std::move(k.second));
    return paths;
}

QStringList fullPaths(const QStringList& paths) {
    QStringList full;
    for (const QString& p : paths) full << QFileInfo(p).absoluteFilePath();
    return full;
}

std::filesystem::path fullPath(const std::filesystem::path& path) {
    std::error_code ec;
    // If the absolute path cannot be formed, the path stays as given and is only normalised.
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    full = full.lexically_normal();
    // "dir/" names the folder as "dir" does.
    if (!full.has_filename() && full.has_parent_path() && full != full.root_path()) full = full.parent_path();
    return full;
}

// On Windows the path is built from wide characters; elsewhere the name is encoded as Qt encodes
// file names.
std::filesystem::path toFilesystemPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace tarvik
