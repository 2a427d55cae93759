// The disk side of live reception: the submission queue's entries and the
// MQTT spool's messages are written here, one job after another, never on
// the thread that shows frames (an fsync and a rename per frame would hold a
// window's event loop). Jobs run in the order handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tarvik {

class OutputThread {
  public:
    using Job = std::function<void()>;

    OutputThread();
    // Runs what waits, then ends the thread.
    ~OutputThread();
    OutputThread(const OutputThread&) = delete;
    OutputThread& operator=(const OutputThread&) = delete;

    void post(Job job);
    // Jobs handed over and not yet done.
    std::size_t waiting() const;
    // Blocks until every job handed over so far is done.
    void drain();

  private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool running_ = false;  // a job is out of the list, being done
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarvik
