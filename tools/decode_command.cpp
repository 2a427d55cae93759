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
    if (command.exitStatus) return *command.exitStatus;
    switch (command.task) {
        case DecodeTask::Archive:
            return runArchive(options.archive, out, err);
        case DecodeTask::SubmitQueued: {
            SidsQueue queue(SidsQueue::defaultFolder());
            return sendQueue(queue, options.submitTimeout, err);
        }
        case DecodeTask::Live:
            return runLive(options.live, out, err);
        case DecodeTask::Files:
            break;
    }
    return runFiles(options, out, err);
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
