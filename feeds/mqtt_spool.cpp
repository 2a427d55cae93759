#include "mqtt_spool.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "rename_without_replacing.h"

namespace tarvik {
namespace {

constexpr std::string_view kSuffix = ".msg";

std::string systemError() { return std::strerror(errno); }

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr const char* kLockName = ".sending.lock";
constexpr std::string_view kMorePrefix = "more-";

// The folder's sending lock, taken without waiting: its descriptor, or -1
// when another program holds it (or it cannot be made).
int takeLock(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

MqttSpool::MqttSpool(std::filesystem::path folder, std::size_t mostMessages)
    : root_(std::move(folder)), folder_(root_), most_(std::max<std::size_t>(mostMessages, 1)) {
    lock_ = takeLock(root_);
    // Another program sends from the folder: a sub-folder of our own.
    for (int n = 1; lock_ < 0 && n <= 1000; ++n) {
        const std::filesystem::path more = root_ / (std::string(kMorePrefix) + std::to_string(n));
        lock_ = takeLock(more);
        if (lock_ >= 0) folder_ = more;
    }
    if (lock_ < 0) {
        // No lock to be had (a folder we cannot write): adds report the reason.
        folder_ = root_;
    }
    takeInLeftovers();
    counted_ = waiting().size();
}

MqttSpool::~MqttSpool() {
    if (lock_ >= 0) ::close(lock_);
}

std::size_t MqttSpool::takeInLeftovers() {
    if (lock_ < 0 || folder_ != root_) return 0;
    std::size_t taken = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kMorePrefix, 0) != 0 || !entry.is_directory()) continue;
        const int held = takeLock(entry.path());
        if (held < 0) continue;  // its program still runs and sends them itself
        std::error_code listError;
        for (const auto& message : std::filesystem::directory_iterator(entry.path(), listError)) {
            const std::string file = message.path().filename().string();
            if (file.size() <= kSuffix.size() || file.front() == '.' ||
                file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
                continue;
            if (takeIn(message.path(), file)) ++taken;
        }
        ::close(held);
    }
    counted_ += taken;
    return taken;
}

bool MqttSpool::takeIn(const std::filesystem::path& from, const std::string& file) {
    if (renameWithoutReplacing(from.c_str(), (root_ / file).c_str())) return true;
    // Two spools of one program number alike: the same name may be here already.
    // A name of our own keeps the message's time, so its place in the order.
    const std::string time = file.substr(0, std::min(file.find('-'), std::size_t{20}));
    for (int attempt = 0; attempt < 100 && errno == EEXIST; ++attempt) {
        const std::string name =
            time + '-' + std::to_string(::getpid()) + "-taken-" + std::to_string(sequence_++) +
            std::string(kSuffix);
        if (renameWithoutReplacing(from.c_str(), (root_ / name).c_str())) return true;
    }
    return false;
}

std::filesystem::path MqttSpool::defaultFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = data && *data ? std::filesystem::path(data)
                                 : home        ? std::filesystem::path(home) / ".local/share"
                                               : std::filesystem::temp_directory_path();
    return base / "tarvik2" / "mqtt-spool";
}

std::vector<std::string> MqttSpool::waiting() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > kSuffix.size() &&
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0 &&
            name.front() != '.') {
            names.push_back(name);
        }
    }
    // The names begin with the time they were spooled.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> MqttSpool::add(const MqttMessage& message, std::string* error) {
    // Listed only when it may be full: other programs may have added or sent meanwhile.
    if (++counted_ >= most_) {
        std::vector<std::string> names = waiting();
        std::size_t i = 0;
        for (; i + most_ <= names.size(); ++i) {
            remove(names[i]);
            ++dropped_;
        }
        counted_ = names.size() - i + 1;
    }
    const std::string temp = (folder_ / (".new-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(sequence_++) + ".tmp"))
                                 .string();
    // The user's alone: messages may hold what only the broker's users should read.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = systemError();
        return std::nullopt;
    }
    const bool written = writeAll(fd, message.topic + '\n' + message.payload) && ::fsync(fd) == 0;
    const std::string writeError = systemError();
    ::close(fd);
    if (!written) {
        if (error) *error = writeError;
        ::unlink(temp.c_str());
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // A clock set back must not put new messages before older ones of this program.
        lastMs_ = std::max<std::int64_t>(lastMs_, now);
        char name[64];
        std::snprintf(name, sizeof name, "%013lld-%d-%09llu.msg", static_cast<long long>(lastMs_),
                      ::getpid(), static_cast<unsigned long long>(sequence_++));
        if (renameWithoutReplacing(temp.c_str(), (folder_ / name).c_str())) return std::string(name);
        if (errno != EEXIST) break;
    }
    if (error) *error = systemError();
    ::unlink(temp.c_str());
    return std::nullopt;
}

std::optional<MqttMessage> MqttSpool::read(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    const std::size_t end = content.find('\n');
    if (end == std::string::npos) return std::nullopt;
    return MqttMessage{content.substr(0, end), content.substr(end + 1)};
}

void MqttSpool::remove(const std::string& name) {
    std::error_code ec;
    if (std::filesystem::remove(folder_ / name, ec) && counted_ > 0) --counted_;
}

}  // namespace tarvik
