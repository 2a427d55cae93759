#include "record_gate.h"

namespace tarvik {

RecordGate::Hold& RecordGate::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        counts_ = std::move(other.counts_);
        activity_ = other.activity_;
    }
    return *this;
}

void RecordGate::Hold::release() {
    if (counts_) --(*counts_)[static_cast<std::size_t>(activity_)];
    counts_.reset();
}

RecordGate::Hold RecordGate::hold(Activity activity) {
    ++(*counts_)[static_cast<std::size_t>(activity)];
    return Hold(counts_, activity);
}

std::optional<QString> RecordGate::ask(Command command) {
    const bool reading = underWay(Activity::Reading);
    const bool writing = underWay(Activity::WritingCsv);
    const bool receiving = underWay(Activity::Receiving);
    switch (command) {
        case Command::Open:
            // A second command from within a read's yield would empty the
            // lists under the running reader; an export writes from them.
            if (reading) return readingInProgressText();
            if (writing) return exportInProgressText();
            // Files read while frames arrive would mix the live records
            // into the file's.
            if (receiving && !(stopToOpen_ && stopToOpen_())) return QString();
            return std::nullopt;
        case Command::WriteCsv:
            // During a read the records and the file name are not yet those
            // of the whole selection; a second CSV file from within the
            // first's event-loop runs would write the same file twice at once.
            if (reading) return csvWaitsForReadText();
            if (writing) return csvWaitsForCsvText();
            return std::nullopt;
        case Command::SaveCapture:
        case Command::Submit:
            // They read the selection's files again: not before it is whole.
            if (reading) return framesWaitForReadText();
            return std::nullopt;
        case Command::StartReception:
            // Reception starts by emptying the lists.
            if (receiving) return QString();
            if (reading || writing) return receptionWaitsText();
            return std::nullopt;
        case Command::StopReception:
            // Live records go to a store of the stream's own and reach the
            // window's on its thread: stopping never races with a reader.
            if (!receiving) return QString();
            return std::nullopt;
    }
    return std::nullopt;
}

QString exportInProgressText() {
    return QStringLiteral("An export is still being written; open the next files when it is done.");
}

QString readingInProgressText() {
    return QStringLiteral("A file is still being read; open the next files when it is done.");
}

QString csvWaitsForReadText() {
    return QStringLiteral("A file is still being read; write the CSV file when it is done.");
}

QString csvWaitsForCsvText() {
    return QStringLiteral("A CSV file is still being written; write the next when it is done.");
}

QString receptionWaitsText() {
    return QStringLiteral("A file is still being read or written; connect when it is done.");
}

QString framesWaitForReadText() {
    return QStringLiteral("A file is still being read; save or submit its frames when it is done.");
}

}  // namespace tarvik
