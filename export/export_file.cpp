#include "export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "selection_order.h"

namespace tarvik {

QString noInputFileText() { return QStringLiteral("no input file"); }

qsizetype fileNameStart(QStringView path) {
    qsizetype last = path.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    last = std::max(last, path.lastIndexOf(u'\\'));
#endif
    return last + 1;
}

QString exportPathFor(const QString& inputPath, QStringView extension) {
    const qsizetype dot = inputPath.indexOf(u'.', fileNameStart(inputPath));
    QString path = dot < 0 ? inputPath : inputPath.left(dot);
    path += extension;
    return path;
}

namespace {

QString systemText(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes through an open descriptor; the reason of a failure, or empty.
QString fillDescriptor(int fd, const std::function<QString(QIODevice&)>& fill) {
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return file.errorString();
    if (QString reason = fill(file); !reason.isEmpty()) return reason;
    // Buffered bytes may fail only now (a full device, a closed pipe).
    if (!file.flush()) return file.errorString();
    if (file.error() != QFileDevice::NoError) return file.errorString();
    return {};
}

// A target that exists and is not a regular file (after following links): a
// FIFO, a terminal, /dev/stdout, a device. Such a target cannot be replaced
// by a renamed file without losing what it is (a reader waiting on a FIFO, a
// device node), so it is written directly.
QString writeDirectly(const std::filesystem::path& path,
                      const std::function<QString(QIODevice&)>& fill) {
    const int fd = openRetrying(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return systemText(errno);
    QString reason = fillDescriptor(fd, fill);
    if (::close(fd) != 0 && reason.isEmpty() && errno != EINTR) reason = systemText(errno);
    return reason;
}

// A new file beside `target` that nobody else names, created with the modes
// new files get here.
int createTemporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        temporary = folder / (".tarvik2-" + std::to_string(::getpid()) + "-" +
                              std::to_string(random()) + ".tmp");
        const int fd = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
    }
}

}  // namespace

QString saveFileSafely(const QString& path, const std::function<QString(QIODevice&)>& fill) {
    return saveFileSafely(toFilesystemPath(path), fill);
}

QString saveFileSafely(const std::filesystem::path& path,
                       const std::function<QString(QIODevice&)>& fill) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return systemText(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) return writeDirectly(path, fill);
    // A link is followed: the file it names is replaced, the link stays.
    std::error_code ec;
    const std::filesystem::path target = exists ? std::filesystem::canonical(path, ec) : path;
    if (ec) return QString::fromStdString(ec.message());
    std::filesystem::path temporary;
    const int fd = createTemporary(target, temporary);
    if (fd < 0) return systemText(errno);
    QString reason = fillDescriptor(fd, fill);
    // A replaced file keeps its permissions.
    if (reason.isEmpty() && exists && ::fchmod(fd, st.st_mode & 07777) != 0)
        reason = systemText(errno);
    if (reason.isEmpty() && ::fsync(fd) != 0) reason = systemText(errno);
    if (::close(fd) != 0 && reason.isEmpty() && errno != EINTR) reason = systemText(errno);
    if (reason.isEmpty() && ::rename(temporary.c_str(), target.c_str()) != 0)
        reason = systemText(errno);
    if (!reason.isEmpty()) ::unlink(temporary.c_str());
    return reason;
}

QString writtenText(const QString& path) { return path + QStringLiteral(" has been written"); }

QString exportFailedText(const QString& path, const QString& reason) {
    return QStringLiteral("export failed: ") + path + QStringLiteral(" (") + reason +
           QStringLiteral(")");
}

}  // namespace tarvik
