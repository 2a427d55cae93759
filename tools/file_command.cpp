#include "file_command.h"

#include <sys/stat.h>

#include <QLocale>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "archive_reading.h"
#include "channel_catalogue.h"
#include "csv_exporter.h"
#include "export_file.h"
#include "frame_outputs.h"
#include "frame_texts.h"
#include "input_format.h"
#include "json_lines.h"
#include "orbit_command.h"
#include "output_buffer.h"
#include "queue_sending.h"
#include "selection_order.h"
#include "sids_queue.h"
#include "tlm_exporter.h"

namespace tarvik {
namespace {

// Records and bulletins in the store.
std::size_t keptCount(const RecordStore& store) {
    std::size_t n = store.bulletinCount();
    for (RecordGroup group : kAllGroups) n += store.count(group);
    return n;
}

// What a path names: the file itself (device and inode) when it exists, so
// that links, "./" and "a/../" all name one file; else its full spelling.
std::string fileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }
    std::error_code ec;
    std::filesystem::path full = std::filesystem::weakly_canonical(fullPath(path), ec);
    return "path " + (ec ? fullPath(path) : full).native();
}

// An output that would replace an input, or two outputs into one file, is a
// mistake in the command line: the capture or the first export would be lost.
std::string clashingOutput(const DecodeOptions& options) {
    std::set<std::string> inputs;
    for (const std::string& f : options.files) inputs.insert(fileIdentity(f));
    if (!options.limitsPath.empty()) inputs.insert(fileIdentity(options.limitsPath));
    if (options.archive.fromArchive)
        inputs.insert(fileIdentity(archivePathOf(options.archive).string()));
    std::set<std::string> outputs;
    for (const std::string* target : {&options.csvPath, &options.tlmPath, &options.kissOut,
                                      &options.framesOut, &options.feeds.influxOut}) {
        if (target->empty()) continue;
        const std::string id = fileIdentity(*target);
        if (inputs.count(id) != 0) return *target + " is also an input file";
        if (!outputs.insert(id).second) return "two outputs name the same file " + *target;
    }
    return {};
}

}  // namespace

int runFiles(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
    const ArchiveRange& range = options.range;
    if (const std::string clash = clashingOutput(options); !clash.empty()) {
        return usageError(err, clash);
    }

    // The window's order: full paths ascending, ignoring case. The paths stay
    // the system's bytes from the command line to open(): a name need not be
    // valid text in any encoding.
    std::vector<std::filesystem::path> paths;
    for (const std::string& f : options.files) paths.push_back(fullPath(f));
    paths = sortedSelection(std::move(paths));

    // The element set before the long work: a fault in it is told first.
    std::optional<orbit::Sgp4> satellite;
    if (options.orbit.recordOrbit) {
        satellite = openSatellite(options.orbit, err);
        if (!satellite) return 1;
    }

    int status = 0;
    auto problem = [&](const std::string& path, const std::string& reason) {
        err << kDecodeProgram << ": " << path << ": " << reason << '\n';
        status = 1;
    };

    // The limits first: a file that cannot be read is told before the long work.
    std::optional<LimitTable> limits;
    if (!options.limitsPath.empty()) {
        std::ifstream file(options.limitsPath, std::ios::binary);
        std::string text;
        if (file.is_open()) {
            text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        if (!file.is_open() || file.bad()) {
            problem(options.limitsPath, std::string("cannot be read: ") + std::strerror(errno));
        } else {
            LimitsFile parsed = parseLimits(text);
            for (const LimitsProblem& p : parsed.problems) {
                problem(options.limitsPath, "line " + std::to_string(p.line) + ": " + p.text);
            }
            limits = parsed.limits;
        }
    }

    RecordStore store;
    std::unique_ptr<SidsQueue> queue;
    if (options.live.submission.enabled)
        queue = std::make_unique<SidsQueue>(SidsQueue::defaultFolder());
    FrameOutputs frames(!options.kissOut.empty(), !options.framesOut.empty(), queue.get(),
                        options.live.submission);
    if (options.passes) frames.noteStations();
    BoxTexts
        boxes;  // the value boxes an open command leaves: emptied, then frame 1 after each file
    const QLocale locale;
    const std::string format = options.serverLog ? "serverlog" : options.inputFormat;
    for (const std::filesystem::path& file : paths) {
        const InputFormat chosen =
            format == "auto" ? detectFileFormat(file) : *inputFormatFromName(format);
        frames.setSubmittable(chosen != InputFormat::ServerLog);
        const std::size_t before = keptCount(store);
        const ReadResult read = readInputFile(chosen, file, store, frames);
        if (!read.opened) {
            problem(file.native(), read.reason);
        } else if (keptCount(store) == before) {
            // Most often the wrong format or the wrong file; not a failure of the tool.
            err << kDecodeProgram << ": " << kNoFrameText << file.native() << '\n';
        }
        // A damaged input says so, and does not pass for a short one.
        if (read.dropped.any()) {
            err << kDecodeProgram << ": " << file.native() << ": " << droppedText(read.dropped)
                << '\n';
        }
        showFrameTexts(store, 1, boxes, locale);
    }
    if (options.archive.fromArchive) {
        // The archive in place of input files: the same store, listener and
        // messages as for a file; the archive's own errors name it.
        const std::filesystem::path archive = archivePathOf(options.archive);
        const ReadResult read = readFromArchive(archive, range, store, frames);
        if (!read.opened) {
            err << kDecodeProgram << ": " << read.reason << '\n';
            status = 1;
        } else if (keptCount(store) == 0) {
            err << kDecodeProgram << ": " << kNoFrameText << "archive " << archive.native() << '\n';
        }
        if (read.dropped.any()) {
            err << kDecodeProgram << ": archive " << archive.native() << ": "
                << droppedText(read.dropped) << '\n';
        }
        showFrameTexts(store, 1, boxes, locale);
    }
    if (!frames.queueError().empty())
        problem(SidsQueue::defaultFolder().toStdString(), frames.queueError());
    if (frames.known() > 0) {
        err << kDecodeProgram << ": " << frames.known()
            << " frames already queued or submitted, not queued again\n";
    }

    // The navigator ranges over the beacon list (channel 5 is selected).
    const std::size_t beacons = store.count(RecordGroup::Beacon);
    if (!options.tlmPath.empty() &&
        static_cast<std::size_t>(options.position) > std::max<std::size_t>(beacons, 1)) {
        return usageError(err, "--position " + std::to_string(options.position) +
                                   " lies beyond the " + std::to_string(beacons) +
                                   " beacon records");
    }

    // Each record's orbit, once for all outputs.
    std::optional<RecordOrbits> orbitTable;
    if (satellite) orbitTable = recordOrbitsOf(*satellite, options.orbit.station, store, err);
    const RecordOrbits* const recordOrbits = orbitTable ? &*orbitTable : nullptr;

    const bool json = writesJsonLines(options);
    if (options.passes) {
        const auto gap = static_cast<std::int64_t>(std::llround(options.passGapMinutes * 60));
        const PassIndex passes = PassIndex::find(store, gap, frames.stationSightings());
        PassOrbits orbits;
        if (!options.orbit.tlePath.empty() && !orbits.open(options.orbit, err)) return 1;
        writePassLines(store, passes, out, [&](std::size_t p) {
            return options.orbit.tlePath.empty() ? std::string() : orbits.fields(store, passes, p);
        });
    } else if (json) {
        writeJsonLines(store, out, recordOrbits);
    }
    if (limits) writeLimitLines(store, *limits, out);

    // Outputs are named by the system's bytes, as inputs are: the file the
    // clash check looked at is the file written.
    if (!options.csvPath.empty()) {
        const ExportResult result = CsvExporter::writeTo(
            store, std::filesystem::path(options.csvPath), locale, recordOrbits);
        if (!result.written) problem(options.csvPath, result.status.toLocal8Bit().toStdString());
    }
    const auto saveBytes = [&](const std::string& path, const std::string& bytes) {
        const QString failure = saveFileSafely(std::filesystem::path(path), [&](QIODevice& file) {
            const auto size = static_cast<qint64>(bytes.size());
            return file.write(bytes.data(), size) == size ? QString() : file.errorString();
        });
        if (!failure.isEmpty()) problem(path, failure.toLocal8Bit().toStdString());
    };
    if (!options.kissOut.empty()) saveBytes(options.kissOut, frames.kissCapture());
    if (!options.framesOut.empty()) {
        saveBytes(options.framesOut, frames.frameFile());
        if (frames.framesWithoutTime() > 0) {
            err << kDecodeProgram << ": " << options.framesOut << ": " << frames.framesWithoutTime()
                << " frames without a time left out\n";
        }
    }
    // Dashboards: the station names the points and topics.
    const std::string station =
        options.live.station.empty() ? options.callsign : options.live.station;
    const PointSource source =
        options.archive.fromArchive ? PointSource::Archive : PointSource::File;
    if (!options.feeds.influxOut.empty()) {
        const std::string failure =
            writeInfluxFile(options.feeds.influxOut, store, station, source, err, recordOrbits);
        if (!failure.empty()) problem(options.feeds.influxOut, failure);
    }
    if (!options.feeds.influxUrl.empty()) {
        status = std::max(status,
                          sendToInflux(options.feeds, store, station, source, err, recordOrbits));
    }
    if (!options.feeds.mqttUrl.empty()) {
        status = std::max(status, publishToMqtt(options.feeds, store, station, err, recordOrbits));
    }
    if (queue) status = std::max(status, sendQueue(*queue, options.submitTimeout, err));
    if (!options.tlmPath.empty()) {
        showFrameTexts(store, static_cast<std::size_t>(options.position), boxes, locale);
        QStringList texts;
        for (const QString& t : boxes) texts << t;
        const ExportResult result =
            TlmExporter::writeTo(std::filesystem::path(options.tlmPath), texts);
        if (!result.written) problem(options.tlmPath, result.status.toLocal8Bit().toStdString());
    }
    return status;
}

}  // namespace tarvik
