/*
 * Carries out the archive work of the command: it resolves the archive path, reads a range of
 * frames into a record store, and adds files, writes a backup and prints a summary. runArchive
 * does those three steps in that order. Before it touches the archive, it checks that every named
 * file can be opened. It opens the archive for writing only when files are to be added. After one
 * file fails to add it goes on with the rest, so the totals cover the files that did add while the
 * status still reports the failure.
 */
#include "archive_command.h"

#include "archive_reading.h"
#include "file_adding.h"
#include "frame_archive.h"
#include "input_file.h"
#include "time_text.h"

namespace tarvik {
namespace {

constexpr const char* kProgram = "tarvik2-decode";

// A missing time becomes JSON null, so the summary of an empty archive reads
// "first":null,"last":null.
std::string jsonTime(const std::optional<std::int64_t>& seconds) {
    return seconds ? "\"" + utcTimestampText(*seconds) + "\"" : std::string("null");
}

}  // namespace

std::filesystem::path archivePathOf(const ArchiveOptions& options) {
    return options.path.empty() ? defaultArchivePath() : std::filesystem::path(options.path);
}

ReadResult readFromArchive(const std::filesystem::path& path, const ArchiveRange& range,
                           RecordStore& store, ReadListener& listener) {
    FrameArchive archive;
    // An archive that cannot be opened becomes a failed ReadResult carrying the reason, so callers
    // treat it like an unreadable input file.
    if (ArchiveResult opened = archive.open(path, ArchiveAccess::Read); !opened) {
        return failedRead(opened.error);
    }
    return readArchive(archive, range, store, listener);
}

int runArchive(const ArchiveOptions& options, std::ostream& out, std::ostream& err) {
    const std::filesystem::path path = archivePathOf(options);
    FrameArchive archive;
    const bool adding = !options.addFiles.empty();
    // A command line that names a file that cannot be read changes nothing.
    bool readable = true;
    // Every file is tried and each unreadable one reported before returning, so one run names them
    // all. The InputFile only tests the file and goes out of scope at the end of the if.
    for (const std::string& file : options.addFiles) {
        if (const InputFile input(file); !input.isOpen()) {
            err << kProgram << ": " << file << ": " << input.reason() << '\n';
            readable = false;
        }
    }
    if (!readable) return 1;
    // Plain read access when nothing is added, so a summary or a backup alone does not ask for
    // write access.
    if (ArchiveResult opened =
            archive.open(path, adding ? ArchiveAccess::ReadWrite : ArchiveAccess::Read);
        !opened) {
        err << kProgram << ": " << opened.error << '\n';
        return 1;
    }
    int status = 0;
    if (adding) {
        // Checked once before the first file, so a refusal adds nothing at all.
        if (ArchiveResult possible = archive.canAdd(); !possible) {
            err << kProgram << ": " << possible.error << '\n';
            return 1;
        }
        AddCounts total;
        for (const std::string& file : options.addFiles) {
            const FileAddResult added = addFileToArchive(archive, file, options.station);
            // A failed file sets status 1, but the remaining files are still added and counted.
            if (!added) {
                err << kProgram << ": " << added.error << '\n';
                status = 1;
                continue;
            }
            total.read += added.counts.read;
            total.added += added.counts.added;
            total.known += added.counts.known;
            total.repeated += added.counts.repeated;
        }
        // The totals line is printed even when some files failed.
        out << addCountsText(total) << '\n';
    }
    // The backup comes after adding, so the copy holds the frames just added. A failed backup
    // returns 1 at once and skips the summary.
    if (!options.backup.empty()) {
        if (ArchiveResult copied = archive.backupTo(options.backup); !copied) {
            err << kProgram << ": " << copied.error << '\n';
            return 1;
        }
    }
    if (options.summary) {
        // A damaged archive is said, not summed up as if whole; one too
        // large to be read whole quickly is summed up unchecked.
        std::error_code ec;
        // When the size cannot be read (ec set), the full check is skipped just as for an archive
        // above kCheckedBytes.
        if (const auto size = std::filesystem::file_size(path, ec);
            !ec && size <= FrameArchive::kCheckedBytes) {
            if (ArchiveResult whole = archive.check(); !whole) {
                err << kProgram << ": " << whole.error << '\n';
                return 1;
            }
        }
        ArchiveSummary summary;
        if (ArchiveResult read = archive.summary(summary); !read) {
            err << kProgram << ": " << read.error << '\n';
            return 1;
        }
        out << "{\"frames\":" << summary.frames << ",\"receptions\":" << summary.receptions
            << ",\"days\":" << summary.days << ",\"stations\":" << summary.stations
            << ",\"first\":" << jsonTime(summary.firstTime)
            << ",\"last\":" << jsonTime(summary.lastTime) << "}\n";
    }
    // Still 1 when a file failed to add, even though the backup and summary succeeded.
    return status;
}

}  // namespace tarvik
