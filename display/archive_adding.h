// "Add to archive…" off the window's thread: the files are added one after
// the other, each in one transaction, on a thread of their own; what each
// gave reaches the window on its thread, as queued calls.
#pragma once

#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "file_adding.h"

class QObject;

namespace tarvik {

class ArchiveAdding {
  public:
    struct Reports {
        // After each file: how many are done, and what the file gave.
        std::function<void(int done, const FileAddResult& result)> fileAdded;
        // At the end; `failure` is why nothing could be added (an archive
        // that could not be opened or not written), else empty.
        std::function<void(const QString& failure)> finished;
    };

    // Starts at once. The reports run on `receiver`'s thread, and not at all
    // once it is gone.
    ArchiveAdding(QObject* receiver, std::filesystem::path archive,
                  std::vector<std::filesystem::path> files, std::string station, Reports reports);
    // Stops after the file being added and waits for it.
    ~ArchiveAdding();
    ArchiveAdding(const ArchiveAdding&) = delete;
    ArchiveAdding& operator=(const ArchiveAdding&) = delete;

    // No further file is started.
    void stop() { stopRequested_ = true; }

  private:
    void run(QObject* receiver, const std::filesystem::path& archive,
             const std::vector<std::filesystem::path>& files, const std::string& station,
             const Reports& reports);

    std::atomic<bool> stopRequested_ = false;
    std::thread thread_;
};

}  // namespace tarvik
