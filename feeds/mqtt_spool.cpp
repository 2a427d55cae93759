#include "mqtt_spool.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "rename_without_replacing.h"

namespace tarvik {
namespace {

// A file of one message ("topic\npayload"), as earlier versions wrote them.
constexpr std::string_view kSingle = ".msg";
// A batch: kBatchHead, then per message "<topic bytes> <payload bytes>\n",
// the topic, the payload and '\n'. ".open" while messages are added to it.
constexpr std::string_view kBatch = ".batch";
constexpr std::string_view kOpen = ".open";
constexpr std::string_view kBatchHead = "tarvik2 mqtt spool 1\n";

constexpr const char* kLockName = ".sending.lock";
constexpr std::string_view kMorePrefix = "more-";

std::string systemError() { return std::strerror(errno); }

bool endsWith(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool isSpoolFile(std::string_view name) {
    return !name.empty() && name.front() != '.' &&
           (endsWith(name, kSingle) || endsWith(name, kBatch) || endsWith(name, kOpen));
}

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

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The messages of a spool file; a batch's last message cut short (a write the
// disk did not finish) ends it.
std::vector<MqttMessage> parse(std::string_view name, const std::string& content) {
    std::vector<MqttMessage> messages;
    if (endsWith(name, kSingle)) {
        const std::size_t end = content.find('\n');
        if (end != std::string::npos)
            messages.push_back({content.substr(0, end), content.substr(end + 1)});
        return messages;
    }
    if (content.compare(0, kBatchHead.size(), kBatchHead) != 0) return messages;
    std::size_t at = kBatchHead.size();
    while (at < content.size()) {
        const std::size_t lineEnd = content.find('\n', at);
        if (lineEnd == std::string::npos) break;
        std::size_t topicSize = 0;
        std::size_t payloadSize = 0;
        const char* const end = content.data() + lineEnd;
        auto r = std::from_chars(content.data() + at, end, topicSize);
        if (r.ec != std::errc() || r.ptr == end || *r.ptr != ' ') break;
        r = std::from_chars(r.ptr + 1, end, payloadSize);
        if (r.ec != std::errc() || r.ptr != end) break;
        const std::size_t body = lineEnd + 1;
        if (topicSize > content.size() || payloadSize > content.size() ||
            body + topicSize + payloadSize + 1 > content.size() ||
            content[body + topicSize + payloadSize] != '\n')
            break;
        messages.push_back(
            {content.substr(body, topicSize), content.substr(body + topicSize, payloadSize)});
        at = body + topicSize + payloadSize + 1;
    }
    return messages;
}

// The folder's sending lock, taken without waiting: its descriptor, or -1
// when another program holds it (or it cannot be made).
int takeLock(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
    {
        std::lock_guard lock(mutex_);
        // What this folder holds, also an open batch of a program killed while
        // it was adding (we hold the lock: nobody adds to it any more).
        for (const std::string& name : filesIn(folder_)) load(name);
    }
    takeInLeftovers();
}

MqttSpool::~MqttSpool() {
    {
        std::lock_guard lock(mutex_);
        endOpen(nullptr);
    }
    if (lock_ >= 0) ::close(lock_);
}

void MqttSpool::load(const std::string& name) {
    const std::vector<MqttMessage> messages = parse(name, readWhole(folder_ / name));
    File file;
    file.name = name;
    file.acknowledged.assign(messages.size(), false);
    file.waiting = messages.size();
    waiting_ += messages.size();
    files_.emplace(nextFile_++, std::move(file));
}

std::size_t MqttSpool::takeInLeftovers() {
    if (lock_ < 0 || folder_ != root_) return 0;
    std::lock_guard lock(mutex_);
    const std::size_t before = waiting_;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kMorePrefix, 0) != 0 || !entry.is_directory()) continue;
        const int held = takeLock(entry.path());
        if (held < 0) continue;  // its program still runs and sends them itself
        for (const std::string& file : filesIn(entry.path())) takeIn(entry.path() / file, file);
        ::close(held);
    }
    return waiting_ - before;
}

bool MqttSpool::takeIn(const std::filesystem::path& from, const std::string& file) {
    if (renameWithoutReplacing(from.c_str(), (root_ / file).c_str())) {
        load(file);
        return true;
    }
    // Two spools of one program number alike: the same name may be here already.
    // A name of our own keeps the file's time, so its place in the order.
    const std::string time = file.substr(0, std::min(file.find('-'), std::size_t{20}));
    const std::string suffix = file.substr(file.rfind('.'));
    for (int attempt = 0; attempt < 100 && errno == EEXIST; ++attempt) {
        const std::string name = time + '-' + std::to_string(::getpid()) + "-taken-" +
                                 std::to_string(sequence_++) + suffix;
        if (renameWithoutReplacing(from.c_str(), (root_ / name).c_str())) {
            load(name);
            return true;
        }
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

std::vector<std::string> MqttSpool::filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (isSpoolFile(name)) names.push_back(std::move(name));
    }
    // The names begin with the time they were made.
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t MqttSpool::messagesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const std::string& name : filesIn(folder))
        count += parse(name, readWhole(folder / name)).size();
    return count;
}

std::optional<MqttMessageRef> MqttSpool::add(const MqttMessage& message, std::string* error) {
    std::lock_guard lock(mutex_);
    const auto fail = [&](const std::string& why) -> std::optional<MqttMessageRef> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (openFd_ >= 0 && (files_.at(openFile_).acknowledged.size() >= kBatchMessages ||
                         std::chrono::steady_clock::now() - openedAt_ >= kBatchAge)) {
        std::string why;
        if (!endOpen(&why)) return fail(why);
    }
    if (waiting_ >= most_) dropOldest();
    if (openFd_ < 0) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // A clock set back must not put new messages before older ones of this program.
        lastMs_ = std::max<std::int64_t>(lastMs_, now);
        char name[64];
        std::snprintf(name, sizeof name, "%013lld-%d-%09llu", static_cast<long long>(lastMs_),
                      ::getpid(), static_cast<unsigned long long>(sequence_++));
        const std::string openName = std::string(name) + std::string(kOpen);
        // The user's alone: messages may hold what only the broker's users should read.
        const int fd = ::open((folder_ / openName).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0600);
        if (fd < 0) return fail(systemError());
        if (!writeAll(fd, std::string(kBatchHead))) {
            const std::string why = systemError();
            ::close(fd);
            ::unlink((folder_ / openName).c_str());
            return fail(why);
        }
        openFd_ = fd;
        openFile_ = nextFile_++;
        openSize_ = kBatchHead.size();
        openedAt_ = std::chrono::steady_clock::now();
        File file;
        file.name = openName;
        file.open = true;
        files_.emplace(openFile_, std::move(file));
    }
    std::string entry = std::to_string(message.topic.size()) + ' ' +
                        std::to_string(message.payload.size()) + '\n';
    entry.reserve(entry.size() + message.topic.size() + message.payload.size() + 1);
    entry += message.topic;
    entry += message.payload;
    entry += '\n';
    // One write: a killed program leaves the message whole in the file (the
    // system writes it out); only a machine that stops can lose the batch's tail.
    if (!writeAll(openFd_, entry)) {
        const std::string why = systemError();
        // A message written in part is cut off again, so that the next one follows the whole ones.
        if (::ftruncate(openFd_, static_cast<off_t>(openSize_)) != 0) endOpen(nullptr);
        return fail(why);
    }
    openSize_ += entry.size();
    File& file = files_.at(openFile_);
    file.acknowledged.push_back(false);
    ++file.waiting;
    ++waiting_;
    return MqttMessageRef{openFile_, static_cast<std::uint32_t>(file.acknowledged.size() - 1)};
}

bool MqttSpool::endBatch(bool always, std::string* error) {
    std::lock_guard lock(mutex_);
    if (openFd_ < 0) return true;
    if (!always && files_.at(openFile_).acknowledged.size() < kBatchMessages &&
        std::chrono::steady_clock::now() - openedAt_ < kBatchAge)
        return true;
    return endOpen(error);
}

bool MqttSpool::endOpen(std::string* error) {
    if (openFd_ < 0) return true;
    const auto found = files_.find(openFile_);
    const int fd = openFd_;
    openFd_ = -1;
    if (found == files_.end()) {  // given way meanwhile
        ::close(fd);
        return true;
    }
    File& file = found->second;
    file.open = false;
    if (file.waiting == 0) {  // all acknowledged already: nothing to keep
        ::close(fd);
        removeFile(found);
        return true;
    }
    const bool synced = ::fsync(fd) == 0;
    const std::string why = systemError();
    ::close(fd);
    const std::string name =
        file.name.substr(0, file.name.size() - kOpen.size()) + std::string(kBatch);
    if (synced &&
        renameWithoutReplacing((folder_ / file.name).c_str(), (folder_ / name).c_str())) {
        file.name = name;
        return true;
    }
    // Kept under its open name: read and sent as a batch all the same.
    if (error) *error = synced ? systemError() : why;
    return false;
}

void MqttSpool::removeFile(std::map<std::uint64_t, File>::iterator file) {
    ::unlink((folder_ / file->second.name).c_str());
    waiting_ -= file->second.waiting;
    files_.erase(file);
}

void MqttSpool::dropOldest() {
    while (waiting_ >= most_ && !files_.empty()) {
        const std::uint64_t oldest = files_.begin()->first;
        if (oldest == openFile_ && openFd_ >= 0) endOpen(nullptr);
        const auto found = files_.find(oldest);
        if (found == files_.end()) continue;
        dropped_ += found->second.waiting;
        removeFile(found);
    }
}

std::vector<MqttSpooledMessage> MqttSpool::waitingMessages() const {
    std::lock_guard lock(mutex_);
    std::vector<MqttSpooledMessage> out;
    out.reserve(waiting_);
    for (const auto& [number, file] : files_) {
        if (file.waiting == 0) continue;
        std::vector<MqttMessage> messages = parse(file.name, readWhole(folder_ / file.name));
        for (std::size_t i = 0; i < messages.size() && i < file.acknowledged.size(); ++i) {
            if (file.acknowledged[i]) continue;
            out.push_back({MqttMessageRef{number, static_cast<std::uint32_t>(i)},
                           std::move(messages[i])});
        }
    }
    return out;
}

std::size_t MqttSpool::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

std::size_t MqttSpool::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void MqttSpool::acknowledge(const MqttMessageRef& ref) {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(ref.file);
    if (found == files_.end()) return;  // given way meanwhile
    File& file = found->second;
    if (ref.index >= file.acknowledged.size() || file.acknowledged[ref.index]) return;
    file.acknowledged[ref.index] = true;
    --file.waiting;
    --waiting_;
    if (file.waiting == 0 && !file.open) removeFile(found);
}

}  // namespace tarvik
