#include "decode_command.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <QFile>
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
#include <tuple>

#include "analysis_lines.h"
#include "archive_command.h"
#include "archive_reading.h"
#include "channel_catalogue.h"
#include "csv_exporter.h"
#include "export_file.h"
#include "feed_outputs.h"
#include "frame_outputs.h"
#include "frame_texts.h"
#include "input_format.h"
#include "json_lines.h"
#include "live_command.h"
#include "output_buffer.h"
#include "queue_sending.h"
#include "selection_order.h"
#include "sids_queue.h"
#include "tarvik_version.h"
#include "time_text.h"
#include "tlm_exporter.h"

namespace tarvik {
namespace {

constexpr const char* kProgram = "tarvik2-decode";

struct Options {
    bool serverLog = false;
    bool json = false;
    std::string csvPath;
    std::string tlmPath;
    long long position = 1;
    std::vector<std::string> files;
    LiveOptions live;
    std::string inputFormat = "kiss";
    std::string kissOut;
    std::string framesOut;
    double submitTimeout = 60;
    bool submitQueued = false;
    std::string submitUrl;
    std::string callsign;
    long long norad = 0;
    double latitude = 0;
    double longitude = 0;
    ArchiveOptions archive;
    FeedOptions feeds;
    bool passes = false;
    double passGapMinutes = kDefaultPassGapMinutes;
    std::string limitsPath;
};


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
std::string clashingOutput(const Options& options) {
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

// A usage error: its one line and where to read more. Returns the exit status.
int usageError(std::ostream& err, const std::string& text) {
    err << kProgram << ": " << text << "\nTry '" << kProgram << " --help' for more information.\n";
    return 2;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    CLI::App app{"Decodes TARVIK-2 KISS captures or server logs, writes the window's CSV or TLM "
                 "export, or the decoded records as JSON Lines.",
                 kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " " TARVIK_VERSION);
    auto* serverLog = app.add_flag("--serverlog", options.serverLog,
                                   "Read the files as server logs (short for --input-format serverlog)");
    auto* inputFormat =
        app.add_option(
               "--input-format", options.inputFormat,
               "kiss, serverlog, frames (one \"YYYY-MM-DD hh:mm:ss|HEX\" frame a line) or auto "
               "(told by each file's content); default kiss")
            ->type_name("FORMAT")
            ->check(CLI::IsMember({"kiss", "serverlog", "frames", "auto"}))
            ->excludes(serverLog);
    // An empty FILE is most often an unset shell variable: refused, never taken as "not given".
    const auto notEmpty = [](const std::string& value) {
        return value.empty() ? std::string("FILE must not be empty") : std::string();
    };
    app.add_option("--csv", options.csvPath, "Write the CSV export to FILE")->type_name("FILE")->check(notEmpty);
    app.add_option("--tlm", options.tlmPath, "Write the TLM snapshot to FILE")->type_name("FILE")->check(notEmpty);
    app.add_option("--position", options.position, "Navigator position of the TLM snapshot (default 1)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    app.add_flag("--json", options.json, "Write the records as JSON Lines (the default without --csv and --tlm)");
    auto* kissOut = app.add_option("--kiss-out", options.kissOut,
                                   "Write every frame that became a record or a bulletin as a KISS capture")
                        ->type_name("FILE")
                        ->check(notEmpty);
    auto* framesOut = app.add_option("--frames-out", options.framesOut,
                                     "Write the same frames as a frame file, one \"YYYY-MM-DD hh:mm:ss|HEX\" a line")
                          ->type_name("FILE")
                          ->check(notEmpty);
    // Dashboards: InfluxDB line protocol to a file or a server.
    auto* influxOut = addFeedOptions(app, options.feeds);
    auto* files = app.add_option("FILE", options.files, "Captures to read, in sorted order");
    auto* passes =
        app.add_flag("--passes", options.passes,
                     "Write one JSON line per pass (records more than --pass-gap minutes "
                     "apart start the next) in place of the records");
    app.add_option("--pass-gap", options.passGapMinutes,
                   "With --passes: the gap in minutes that starts a new pass (default 10)")
        ->type_name("MINUTES")
        ->check(CLI::NonNegativeNumber)
        ->needs(passes);
    auto* limitsOption =
        app.add_option("--limits", options.limitsPath,
                       "Read channel limits from FILE (INI: [channel name], red_low=, yellow_low=, "
                       "yellow_high=, red_high=) and write a JSON line at each change of a "
                       "channel's band")
            ->type_name("FILE")
            ->check(notEmpty);

    // Live sources: a TNC's KISS stream, decoded as it arrives.
    auto* tcp =
        app.add_option("--kiss-tcp", options.live.tcp,
                       "Receive KISS from a TNC's TCP port (software TNCs serve 127.0.0.1:8001, "
                       "the port taken when none is given)")
            ->type_name("HOST[:PORT]")
            ->check(notEmpty);
    auto* serial = app.add_option("--kiss-serial", options.live.serial, "Receive KISS from a serial port")
                       ->type_name("DEVICE")
                       ->check(notEmpty);
    app.add_option("--baud", options.live.baud, "Baud rate of the serial port (default 9600)")
        ->type_name("N")
        ->check(CLI::PositiveNumber)
        ->needs(serial);
    // Audio: the soundmodem run by the tool for a sound card, SDR audio or a recording.
    auto* audioDevice =
        app.add_option("--audio-device", options.live.audioDevice,
                       "Receive from a sound card through direwolf (an ALSA capture device such as "
                       "\"default\" or \"plughw:1,0\"; arecord -L lists them)")
            ->type_name("DEV")
            ->check(notEmpty);
    auto* audioUdp =
        app.add_option("--audio-udp", options.live.audioUdpPort,
                       "Receive the audio an SDR program sends to this UDP port (16-bit mono "
                       "samples; SDR programs use 7355)")
            ->type_name("PORT")
            ->check(CLI::Range(1, 65535));
    auto* audioRate =
        app.add_option("--audio-rate", options.live.audioRate,
                       "Samples a second of the sound card or the UDP audio (default 48000)")
            ->type_name("HZ")
            ->check(CLI::Range(8000, 192000));
    auto* audioFile =
        app.add_option("--audio-file", options.live.audioFile,
                       "Decode a recording (WAV, FLAC, OGG) through direwolf, to its end and "
                       "as fast as it goes")
            ->type_name("FILE")
            ->check(notEmpty);
    app.add_option("--start-time", options.live.startTime,
                   "With --audio-file: the UTC time the recording starts "
                   "(\"YYYY-MM-DD hh:mm:ss\"); by default from the file's name where an "
                   "SDR program wrote it, else the frames carry no time")
        ->type_name("TIME")
        ->needs(audioFile);
    auto* modem =
        app.add_option("--modem", options.live.modem,
                       "With audio: the modem's bits a second, 1200 (AFSK, the default), 300, "
                       "2400, 4800, 9600 (G3RUH) or 19200")
            ->type_name("BD")
            ->check(CLI::IsMember({300, 1200, 2400, 4800, 9600, 19200}));
    auto* channel =
        app.add_option("--channel", options.live.channel,
                       "With a stereo sound card or recording: left (the default), right or both")
            ->type_name("CH")
            ->check(CLI::IsMember({"left", "right", "both"}));
    app.add_flag("-v,--verbose", options.live.verbose,
                 "With audio: the audio level of each frame on stderr");
    auto* record = app.add_option("--record", options.live.recordPath,
                                  "Record the received stream as a KISS capture (a new FILE)")
                       ->type_name("FILE")
                       ->check(notEmpty);
    app.add_option("--station", options.live.station,
                   "Station name in the recording's timestamp frames, the archive and the "
                   "dashboard feeds (default: "
                   "--callsign); with --archive-add, the station of frames whose file names none; "
                   "with --from-archive, only frames this station received")
        ->type_name("NAME");
    for (auto* fileOutput : {kissOut, framesOut, influxOut}) {
        fileOutput->excludes(tcp);
        fileOutput->excludes(serial);
    }
    tcp->excludes(serial);
    tcp->excludes(files);
    for (auto* audioSource : {audioDevice, audioUdp, audioFile}) {
        for (auto* other : {tcp, serial, files, kissOut, framesOut, influxOut})
            audioSource->excludes(other);
    }
    audioDevice->excludes(audioUdp);
    audioDevice->excludes(audioFile);
    audioUdp->excludes(audioFile);
    audioFile->excludes(audioRate);
    audioUdp->excludes(channel);
    serial->excludes(files);
    record->excludes(files);
    serial->excludes(files);
    record->excludes(files);

    // Frame submission to a telemetry server of the ground-station network.
    auto* submit = app.add_option("--submit", options.submitUrl,
                                  "Submit every frame of the satellite to this telemetry server (SiDS)")
                       ->type_name("URL")
                       ->check(notEmpty);
    auto* norad = app.add_option("--norad", options.norad, "NORAD catalogue number of the satellite")
                      ->type_name("N")
                      ->check(CLI::PositiveNumber);
    auto* callsign = app.add_option("--callsign", options.callsign, "The station's callsign")
                         ->type_name("CALL");
    auto* latitude = app.add_option("--latitude", options.latitude, "The station's latitude, north positive")
                         ->type_name("DEG")
                         ->check(CLI::Range(-90.0, 90.0));
    auto* longitude = app.add_option("--longitude", options.longitude, "The station's longitude, east positive")
                          ->type_name("DEG")
                          ->check(CLI::Range(-180.0, 180.0));
    for (auto* needed : {norad, callsign, latitude, longitude}) submit->needs(needed);
    auto* queued = app.add_flag("--submit-queued", options.submitQueued,
                                "Submit the frames waiting in the submission queue (left by earlier runs or "
                                "the window) and read no file");
    for (auto* source : {files, tcp, serial, submit}) queued->excludes(source);
    auto* submitTimeout = app.add_option("--submit-timeout", options.submitTimeout,
                                         "With files or --submit-queued: seconds to wait until every frame "
                                         "is submitted (default 60)")
                              ->type_name("S")
                              ->check(CLI::NonNegativeNumber);

    // The station's archive of frames and receptions.
    auto* archivePath = app.add_option("--archive", options.archive.path,
                                       "The archive to add to, sum up, read or receive into (default "
                                       "~/.local/share/tarvik2/archive.sqlite)")
                            ->type_name("PATH")
                            ->check(notEmpty);
    auto* archiveAdd = app.add_option("--archive-add", options.archive.addFiles,
                                      "Add the frames of these captures, server logs or frame "
                                      "files to the archive")
                           ->type_name("FILE")
                           ->check(notEmpty);
    auto* archiveSummary =
        app.add_flag("--archive-summary", options.archive.summary,
                     "Write what the archive holds as one JSON object (frames, receptions, days, "
                     "stations, first and last time)");
    auto* archiveBackup =
        app.add_option("--archive-backup", options.archive.backup,
                       "Write a copy of the archive as it stands to FILE (replaced only when "
                       "the copy is whole), while other programs may go on adding")
            ->type_name("FILE")
            ->check(notEmpty);
    for (auto* archiveUse : {archiveAdd, archiveSummary, archiveBackup}) {
        for (auto* other : {files, tcp, serial, submit, queued, kissOut, framesOut, influxOut}) {
            archiveUse->excludes(other);
        }
    }
    auto* fromArchive = app.add_flag("--from-archive", options.archive.fromArchive,
                                     "Read the archive's frames (of --since to --until, of "
                                     "--station) in place of input files, for every output");
    app.add_option("--since", options.archive.since,
                   "With --from-archive: frames from this UTC time on "
                   "(\"YYYY-MM-DD[ hh:mm:ss]\")")
        ->type_name("TIME")
        ->needs(fromArchive);
    app.add_option("--until", options.archive.until,
                   "With --from-archive: frames up to this UTC time (a date alone: its whole day)")
        ->type_name("TIME")
        ->needs(fromArchive);
    for (auto* other : {files, tcp, serial, record, submit, queued, archiveAdd, archiveSummary,
                        archiveBackup, serverLog, inputFormat}) {
        fromArchive->excludes(other);
    }
    bool noArchiveGiven = false;
    auto* noArchive =
        app.add_flag("--no-archive", noArchiveGiven, "Receiving live: add no frame to the archive");
    noArchive->excludes(archivePath);
    for (auto* other : {files, fromArchive, archiveAdd, archiveSummary, archiveBackup, queued}) {
        noArchive->excludes(other);
    }

    // Passes and limits read what files or the archive gave.
    for (auto* analysis : {passes, limitsOption}) {
        for (auto* other : {tcp, serial, queued, archiveAdd, archiveSummary, archiveBackup}) {
            analysis->excludes(other);
        }
    }

    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them back to front
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {  // --help, --version
            app.exit(e, out, err);
            return 0;
        }
        return usageError(err, e.what());
    }

    if (submitTimeout->count() > 0 && options.submitUrl.empty() && !options.submitQueued) {
        return usageError(err, "--submit-timeout needs --submit or --submit-queued");
    }
    const bool audio = !options.live.audioDevice.empty() || options.live.audioUdpPort != 0 ||
                       !options.live.audioFile.empty();
    const bool live = !options.live.tcp.empty() || !options.live.serial.empty() || audio;
    if (!audio) {
        for (auto* audioOption : {audioRate, modem, channel}) {
            if (audioOption->count() > 0) {
                return usageError(err, audioOption->get_name() +
                                           " needs --audio-device, --audio-udp or --audio-file");
            }
        }
    }
    if (!options.live.startTime.empty() && !utcSecondsOfDateTime(options.live.startTime)) {
        return usageError(err, "--start-time needs a UTC time \"YYYY-MM-DD hh:mm:ss\", not \"" +
                                   options.live.startTime + "\"");
    }
    if (archivePath->count() > 0 && options.archive.addFiles.empty() && !options.archive.summary &&
        options.archive.backup.empty() && !options.archive.fromArchive && !live) {
        return usageError(err,
                          "--archive needs --archive-add, --archive-summary, --archive-backup, "
                          "--from-archive, --kiss-tcp or --kiss-serial");
    }
    if (const std::string wrong = feedUsageError(options.feeds); !wrong.empty())
        return usageError(err, wrong);
    if ((!options.feeds.influxUrl.empty() || !options.feeds.mqttUrl.empty()) &&
        options.live.station.empty() && options.callsign.empty()) {
        return usageError(
            err, "--influx and --mqtt need --station CALL (the station of the points and topics)");
    }
    if (noArchiveGiven && !live) {
        return usageError(err, "--no-archive needs --kiss-tcp or --kiss-serial");
    }
    options.live.archive = !noArchiveGiven;
    ArchiveRange range;
    range.station = options.live.station;
    for (auto [text, end, name] : {std::tuple{&options.archive.since, false, "--since"},
                                   std::tuple{&options.archive.until, true, "--until"}}) {
        if (text->empty()) continue;
        const std::optional<std::int64_t> time = archiveTimeOf(*text, end);
        if (!time) {
            return usageError(err, std::string(name) +
                                       " needs a UTC time \"YYYY-MM-DD\" or \"YYYY-MM-DD "
                                       "hh:mm:ss\", not \"" +
                                       *text + "\"");
        }
        (end ? range.until : range.since) = time;
    }
    if (!options.archive.addFiles.empty() || options.archive.summary ||
        !options.archive.backup.empty()) {
        options.archive.station = options.live.station;
        return runArchive(options.archive, out, err);
    }
    if (options.submitQueued) {
        SidsQueue queue(SidsQueue::defaultFolder());
        return sendQueue(queue, options.submitTimeout, err);
    }
    if (!live && options.files.empty() && !options.archive.fromArchive) {
        return usageError(err,
                          "FILE, --from-archive, --kiss-tcp, --kiss-serial or "
                          "--submit-queued is required");
    }
    if (!options.submitUrl.empty()) {
        SidsStation& station = options.live.submission;
        station.enabled = true;
        station.url = QString::fromStdString(options.submitUrl);
        station.noradId = static_cast<int>(options.norad);
        station.callsign = QString::fromStdString(options.callsign);
        station.latitude = options.latitude;
        station.longitude = options.longitude;
    }
    if (live) {
        if (options.live.station.empty()) options.live.station = options.callsign;
        options.live.feeds = options.feeds;
        options.live.archivePath = archivePathOf(options.archive).string();
        std::string host;
        unsigned short port = 0;
        if (!options.live.tcp.empty() && !splitHostPort(options.live.tcp, host, port)) {
            return usageError(err, "--kiss-tcp needs HOST or HOST:PORT, not " + options.live.tcp);
        }
        return runLive(options.live, out, err);
    }

    if (const std::string clash = clashingOutput(options); !clash.empty()) {
        return usageError(err, clash);
    }

    // The window's order: full paths ascending, ignoring case. The paths stay
    // the system's bytes from the command line to open(): a name need not be
    // valid text in any encoding.
    std::vector<std::filesystem::path> paths;
    for (const std::string& f : options.files) paths.push_back(fullPath(f));
    paths = sortedSelection(std::move(paths));

    int status = 0;
    auto problem = [&](const std::string& path, const std::string& reason) {
        err << kProgram << ": " << path << ": " << reason << '\n';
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
    if (options.live.submission.enabled) queue = std::make_unique<SidsQueue>(SidsQueue::defaultFolder());
    FrameOutputs frames(!options.kissOut.empty(), !options.framesOut.empty(), queue.get(),
                        options.live.submission);
    if (options.passes) frames.noteStations();
    BoxTexts boxes;  // the value boxes an open command leaves: emptied, then frame 1 after each file
    const QLocale locale;
    const std::string format = options.serverLog ? "serverlog" : options.inputFormat;
    for (const std::filesystem::path& file : paths) {
        const InputFormat chosen = format == "auto" ? detectFileFormat(file) : *inputFormatFromName(format);
        frames.setSubmittable(chosen != InputFormat::ServerLog);
        const std::size_t before = keptCount(store);
        const ReadResult read = readInputFile(chosen, file, store, frames);
        if (!read.opened) {
            problem(file.native(), read.reason);
        } else if (keptCount(store) == before) {
            // Most often the wrong format or the wrong file; not a failure of the tool.
            err << kProgram << ": " << kNoFrameText << file.native() << '\n';
        }
        // A damaged input says so, and does not pass for a short one.
        if (read.dropped.any()) {
            err << kProgram << ": " << file.native() << ": " << droppedText(read.dropped) << '\n';
        }
        showFrameTexts(store, 1, boxes, locale);
    }
    if (options.archive.fromArchive) {
        // The archive in place of input files: the same store, listener and
        // messages as for a file; the archive's own errors name it.
        const std::filesystem::path archive = archivePathOf(options.archive);
        const ReadResult read = readFromArchive(archive, range, store, frames);
        if (!read.opened) {
            err << kProgram << ": " << read.reason << '\n';
            status = 1;
        } else if (keptCount(store) == 0) {
            err << kProgram << ": " << kNoFrameText << "archive " << archive.native() << '\n';
        }
        if (read.dropped.any()) {
            err << kProgram << ": archive " << archive.native() << ": " << droppedText(read.dropped)
                << '\n';
        }
        showFrameTexts(store, 1, boxes, locale);
    }
    if (!frames.queueError().empty()) problem(SidsQueue::defaultFolder().toStdString(), frames.queueError());
    if (frames.known() > 0) {
        err << kProgram << ": " << frames.known() << " frames already queued or submitted, not queued again\n";
    }

    // The navigator ranges over the beacon list (channel 5 is selected).
    const std::size_t beacons = store.count(RecordGroup::Beacon);
    if (!options.tlmPath.empty() &&
        static_cast<std::size_t>(options.position) > std::max<std::size_t>(beacons, 1)) {
        return usageError(err, "--position " + std::to_string(options.position) +
                                   " lies beyond the " + std::to_string(beacons) +
                                   " beacon records");
    }

    const bool json = options.json || (options.csvPath.empty() && options.tlmPath.empty() &&
                                       options.feeds.influxOut.empty());
    if (options.passes) {
        const auto gap = static_cast<std::int64_t>(std::llround(options.passGapMinutes * 60));
        writePassLines(store, PassIndex::find(store, gap, frames.stationSightings()), out);
    } else if (json) {
        writeJsonLines(store, out);
    }
    if (limits) writeLimitLines(store, *limits, out);

    // Outputs are named by the system's bytes, as inputs are: the file the
    // clash check looked at is the file written.
    if (!options.csvPath.empty()) {
        const ExportResult result =
            CsvExporter::writeTo(store, std::filesystem::path(options.csvPath), locale);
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
            err << kProgram << ": " << options.framesOut << ": " << frames.framesWithoutTime()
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
            writeInfluxFile(options.feeds.influxOut, store, station, source, err);
        if (!failure.empty()) problem(options.feeds.influxOut, failure);
    }
    if (!options.feeds.influxUrl.empty()) {
        status = std::max(status, sendToInflux(options.feeds, store, station, source, err));
    }
    if (!options.feeds.mqttUrl.empty()) {
        status = std::max(status, publishToMqtt(options.feeds, store, station, err));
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

}  // namespace

int runDecodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int status = run(args, out, err);
    // Output that never arrived is a failure, whatever else went well.
    if (!out.flush()) {
        err << kProgram << ": cannot write to standard output: " << writeFailureReason(out) << '\n';
        status = std::max(status, 1);
    }
    return status;
}

}  // namespace tarvik
