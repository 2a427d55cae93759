// Messages for the broker waiting on disk, one file each, written whole
// (temporary file, fsync, a rename that never replaces) before they are
// handed to the connection, and removed when the broker acknowledged them. A
// broker that is away, or a program killed meanwhile, loses nothing: the next
// run publishes what waits. Several programs may add to one spool at once.
// The spool is bounded: past its size the oldest messages give way, counted.
#pragma once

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

    // The folder is created when missing.
    explicit MqttSpool(std::filesystem::path folder,
                       std::size_t mostMessages = kDefaultMostMessages);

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
    std::filesystem::path folder_;
    std::size_t most_;
    std::size_t dropped_ = 0;
    std::size_t counted_ = 0;  // messages waiting at most, as far as this program knows
    std::int64_t lastMs_ = 0;
    std::uint64_t sequence_ = 0;
};

}  // namespace tarvik
