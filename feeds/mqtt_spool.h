// Messages for the broker waiting on disk, one file each, written whole
// (temporary file, fsync, a rename that never replaces) before they are
// handed to the connection, and removed when the broker acknowledged them. A
// broker that is away, or a program killed meanwhile, loses nothing: the next
// run publishes what waits. The spool is bounded: past its size the oldest
// messages give way, counted.
// Each folder has one sender, so that no message goes out twice: the program
// that holds the folder's lock sends from it; another one at the same time
// takes a sub-folder of its own (more-1, more-2 …). Locks go with their
// program, also when it is killed; what a program left in a sub-folder is
// taken into the folder by the next holder of the folder's own lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

struct MqttMessage {
    std::string topic;
    std::string payload;
};

class MqttSpool {
  public:
    static constexpr std::size_t kDefaultMostMessages = 100000;

    // The folder is created when missing; folder() may be a sub-folder of it.
    explicit MqttSpool(std::filesystem::path folder,
                       std::size_t mostMessages = kDefaultMostMessages);
    ~MqttSpool();
    MqttSpool(const MqttSpool&) = delete;
    MqttSpool& operator=(const MqttSpool&) = delete;

    // The holder of the folder's own lock takes in what programs that have
    // ended left in sub-folders; the number of messages taken in.
    std::size_t takeInLeftovers();

    // The message's file name in the spool, or nothing (and the reason) when it could not be
    // stored.
    std::optional<std::string> add(const MqttMessage& message, std::string* error = nullptr);
    // Waiting messages' names, oldest first.
    std::vector<std::string> waiting() const;
    std::optional<MqttMessage> read(const std::string& name) const;
    void remove(const std::string& name);

    // Messages that gave way to newer ones since construction.
    std::size_t dropped() const { return dropped_; }
    const std::filesystem::path& folder() const { return folder_; }

    // The user's spool folder, beside the program's other data.
    static std::filesystem::path defaultFolder();

  private:
    // A leftover message moved into the folder, renamed when its name is taken.
    bool takeIn(const std::filesystem::path& from, const std::string& file);

    std::filesystem::path root_;    // the folder asked for
    std::filesystem::path folder_;  // the one this program sends from
    int lock_ = -1;                 // held for the spool's life
    std::size_t most_;
    // Counted by the adding thread and by the connection's, which removes.
    std::atomic<std::size_t> dropped_ = 0;
    std::atomic<std::size_t> counted_ =
        0;  // messages waiting at most, as far as this program knows
    std::int64_t lastMs_ = 0;
    // Used by the adding thread and, when taking in leftovers, by the connection's.
    std::atomic<std::uint64_t> sequence_ = 0;
};

}  // namespace tarvik
