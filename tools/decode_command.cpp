/*
 * Entry point of tarvik2-decode. It parses the arguments into DecodeOptions, runs the single task
 * the parser chose, and turns a failed flush of standard output into status 1. For a live task
 * with --orbit, the orbit computation is set up before the task runs and finished after it,
 * whatever the task returned.
 */
#include "decode_command.h"

#include <algorithm>

#include "archive_command.h"
#include "decode_options.h"
#include "file_command.h"
#include "live_command.h"
#include "output_buffer.h"
#include "queue_sending.h"
#include "sids_queue.h"

namespace tarvik {
namespace {

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    DecodeOptions options;
    const ParsedCommand command = parseDecodeOptions(args, options, out, err);
    // Help, version and usage errors have already settled the outcome, so nothing runs.
    if (command.exitStatus) return *command.exitStatus;
    // Upcoming passes need no records, so this returns before any satellite is opened or any input
    // is read.
    if (command.task == DecodeTask::NextPasses)
        return runNextPasses(options.orbit, options.range.since, out, err);
    // With --orbit, records received live get their orbit as they arrive;
    // records read from files get theirs in runFiles.
    std::optional<LiveRecordOrbits> liveOrbits;
    // Only a live task opens the satellite here. If it cannot be opened, the command fails with 1
    // before anything is received.
    if (options.orbit.recordOrbit && command.task == DecodeTask::Live) {
        std::optional<orbit::Sgp4> satellite = openSatellite(options.orbit, err);
        if (!satellite) return 1;
        liveOrbits.emplace(std::move(*satellite), options.orbit.station);
    }
    int status = 0;
    switch (command.task) {
        case DecodeTask::Archive:
            status = runArchive(options.archive, out, err);
            break;
        case DecodeTask::SubmitQueued: {
            SidsQueue queue(SidsQueue::defaultFolder());
            status = sendQueue(queue, options.submitTimeout, err);
            break;
        }
        case DecodeTask::FeedQueues:
            status = sendFeedQueues(
                options.feeds,
                options.live.station.empty() ? options.callsign : options.live.station, err);
            break;
        case DecodeTask::Live:
            // A null pointer tells runLive that records get no orbit.
            status = runLive(options.live, out, err, liveOrbits ? &*liveOrbits : nullptr);
            break;
        case DecodeTask::Files:
        case DecodeTask::NextPasses:
            status = runFiles(options, out, err);
            break;
    }
    // Runs after the live task even when it failed; for other tasks liveOrbits was never set.
    if (liveOrbits) liveOrbits->finish(err);
    return status;
}

}  // namespace

int runDecodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int status = run(args, out, err);
    // Output that never arrived is a failure, whatever else went well.
    if (!out.flush()) {
        err << kDecodeProgram << ": cannot write to standard output: " << writeFailureReason(out)
            << '\n';
        status = std::max(status, 1);
    }
    return status;
}

}  // namespace tarvik
