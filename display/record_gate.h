// The one answer to "may this command run now?" for every command that reads,
// replaces or exports the window's records. A command that may not run gets
// the reason to show in the status line; no command keeps a flag of its own.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tarvik {

class RecordGate {
  public:
    // The commands that read, replace or export records.
    enum class Command { Open, WriteCsv, SaveCapture, Submit, StartReception, StopReception };
    // What can be under way while the event loop runs.
    enum class Activity { Reading, WritingCsv, Receiving };

    // Held while its activity is under way; released when it goes.
    class Hold {
      public:
        Hold() = default;
        Hold(Hold&& other) noexcept
            : counts_(std::move(other.counts_)), activity_(other.activity_) {}
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }
        void release();
        bool held() const { return counts_ != nullptr; }

      private:
        friend class RecordGate;
        using Counts = std::array<int, 3>;
        Hold(std::shared_ptr<Counts> counts, Activity activity)
            : counts_(std::move(counts)), activity_(activity) {}
        // Shared with the gate: a hold may outlive the window that owns the
        // gate (a child object goes after the window's members).
        std::shared_ptr<Counts> counts_;
        Activity activity_ = Activity::Reading;
    };

    // Asked when an open command comes during reception: true once the user
    // agreed and reception stopped.
    void setReceptionStopper(std::function<bool()> stopToOpen) {
        stopToOpen_ = std::move(stopToOpen);
    }

    // Nothing when `command` may run now; otherwise the reason for the status
    // line (empty when the user declined to stop reception). An open command
    // during reception asks the stopper first.
    std::optional<QString> ask(Command command);

    // `activity` is under way until the hold goes. Call only after ask() let
    // the command run.
    [[nodiscard]] Hold hold(Activity activity);
    bool underWay(Activity activity) const { return count(activity) > 0; }

  private:
    int count(Activity activity) const { return (*counts_)[static_cast<std::size_t>(activity)]; }

    std::shared_ptr<Hold::Counts> counts_ = std::make_shared<Hold::Counts>();
    std::function<bool()> stopToOpen_;
};

// Written to the status line when an open command is chosen during a read.
QString readingInProgressText();
// Written to the status line when an open command is chosen during an export.
QString exportInProgressText();
// Written to the status line when "Write CSV File" is chosen during a read,
// and during the writing of a CSV file.
QString csvWaitsForReadText();
QString csvWaitsForCsvText();
// Written when reception is to start during a read or the writing of a CSV file.
QString receptionWaitsText();
// Written when frames are to be saved or submitted during a read.
QString framesWaitForReadText();

}  // namespace tarvik
