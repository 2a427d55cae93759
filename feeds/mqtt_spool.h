// Messages for the broker waiting on disk, written before they are handed to
// the connection and removed when the broker acknowledged them. A broker that
// is away, or a program killed meanwhile, loses nothing: the next run
// publishes what waits (a message whose acknowledgement was lost goes again;
// its payload's id lets subscribers drop it).
// Messages are written in batches: each goes into the open batch file as it
// comes (a write, so a killed program loses none), and the batch is ended
// with one fsync and a rename after kBatchMessages messages or kBatchAge, so
// that a catch-up is not bound by the disk's flushes. A file goes when all of
// its messages were acknowledged. Files of one message each, as earlier
// versions wrote them, are read and sent too.
// The spool is bounded: past its size the oldest batches give way, counted.
// Each folder has one sender, so that no message goes out twice: the program
// that holds the folder's lock sends from it; another one at the same time
// takes a sub-folder of its own (more-1, more-2 …). Locks go with their
// program, also when it is killed; what a program left in a sub-folder is
// taken into the folder by the next holder of the folder's own lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

struct MqttMessage {
    std::string topic;
    std::string payload;
};

// A message's place in the spool: its file's number and its place in the file.
struct MqttMessageRef {
    std::uint64_t file = 0;
    std::uint32_t index = 0;
    auto operator<=>(const MqttMessageRef&) const = default;
};

struct MqttSpooledMessage {
    MqttMessageRef ref;
    MqttMessage message;
};

class MqttSpool {
  public:
    static constexpr std::size_t kDefaultMostMessages = 100000;
    static constexpr std::size_t kBatchMessages = 1000;
    static constexpr std::chrono::milliseconds kBatchAge{50};

    // The folder is created when missing; folder() may be a sub-folder of it.
    explicit MqttSpool(std::filesystem::path folder,
                       std::size_t mostMessages = kDefaultMostMessages);
    // Ends the open batch.
    ~MqttSpool();
    MqttSpool(const MqttSpool&) = delete;
    MqttSpool& operator=(const MqttSpool&) = delete;

    // The holder of the folder's own lock takes in what programs that have
    // ended left in sub-folders; the number of messages taken in.
    std::size_t takeInLeftovers();

    // Into the open batch: the message's place, or nothing (and the reason)
    // when it could not be stored.
    std::optional<MqttMessageRef> add(const MqttMessage& message, std::string* error = nullptr);
    // Ends the open batch when it is full or older than kBatchAge (`always`: in
    // any case): fsync and rename. False (and the reason) when that failed.
    bool endBatch(bool always, std::string* error = nullptr);

    // Messages not yet acknowledged, read from their files, oldest first.
    std::vector<MqttSpooledMessage> waitingMessages() const;
    std::size_t waitingCount() const;
    // The broker has it: its file goes once all of its messages are acknowledged.
    void acknowledge(const MqttMessageRef& ref);

    // Messages that gave way to newer ones since construction.
    std::size_t dropped() const;
    const std::filesystem::path& folder() const { return folder_; }
    // The spool's files in a folder, oldest first, and the messages they hold;
    // for looking at a spool another program sends from.
    static std::vector<std::string> filesIn(const std::filesystem::path& folder);
    static std::size_t messagesIn(const std::filesystem::path& folder);

    // The user's spool folder, beside the program's other data.
    static std::filesystem::path defaultFolder();

  private:
    struct File {
        std::string name;
        std::vector<bool> acknowledged;
        std::size_t waiting = 0;
        bool open = false;
    };
    // With the mutex held.
    void load(const std::string& name);
    bool takeIn(const std::filesystem::path& from, const std::string& file);
    bool endOpen(std::string* error);
    void removeFile(std::map<std::uint64_t, File>::iterator file);
    void dropOldest();

    std::filesystem::path root_;    // the folder asked for
    std::filesystem::path folder_;  // the one this program sends from
    int lock_ = -1;                 // held for the spool's life
    std::size_t most_;

    // Used by the adding thread and by the connection's.
    mutable std::mutex mutex_;
    std::map<std::uint64_t, File> files_;  // by number: the order they came in
    std::size_t waiting_ = 0;
    std::size_t dropped_ = 0;
    std::uint64_t nextFile_ = 0;
    std::uint64_t sequence_ = 0;
    std::int64_t lastMs_ = 0;
    // The open batch.
    int openFd_ = -1;
    std::uint64_t openFile_ = 0;
    std::uint64_t openSize_ = 0;
    std::chrono::steady_clock::time_point openedAt_;
};

}  // namespace tarvik
