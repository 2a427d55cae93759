/*
 * Turns the command line into DecodeOptions and picks the task to run. CLI11 declares each option
 * with its value checks and the pairs that exclude or need each other. After parsing, the rules
 * spanning several options are checked in turn, and the first broken rule refuses with status 2.
 * Only then are derived fields filled: the archive station and range, the submission station, and
 * the live station, feeds and archive path. The task is chosen in a fixed order: archive work,
 * next passes, queued submission, queued feeds, files, live. A ParsedCommand with exitStatus set
 * means no task runs.
 */
#include "decode_options.h"

#include <CLI/CLI.hpp>
#include <tuple>

#include "archive_reading.h"
#include "tarvik_version.h"
#include "time_text.h"

namespace tarvik {

// JSON Lines are written when --json is given or when no other output is named. A bare list of
// FILEs writes JSON Lines; --csv alone does not.
bool writesJsonLines(const DecodeOptions& options) {
    return options.json ||
           (options.csvPath.empty() && options.tlmPath.empty() && options.feeds.influxOut.empty() &&
            options.feeds.influxUrl.empty() && options.feeds.mqttUrl.empty());
}

// Always returns 2, the usage status; the second line points the user to --help.
int usageError(std::ostream& err, const std::string& text) {
    err << kDecodeProgram << ": " << text << "\nTry '" << kDecodeProgram
        << " --help' for more information.\n";
    return 2;
}

ParsedCommand parseDecodeOptions(const std::vector<std::string>& args, DecodeOptions& options,
                                 std::ostream& out, std::ostream& err) {
    // The task in a refusal is never used, because the caller returns as soon as exitStatus is
    // set.
    const auto refused = [&](const std::string& text) {
        return ParsedCommand{DecodeTask::Files, usageError(err, text)};
    };
    CLI::App app{
        "Decodes TARVIK-2 KISS captures or server logs, writes the window's CSV or TLM "
        "export, or the decoded records as JSON Lines.",
        kDecodeProgram};
    // TARVIK_VERSION is joined to the preceding literal at compile time, so it must expand to a
    // string literal.
    app.set_version_flag("--version", std::string(kDecodeProgram) + " " TARVIK_VERSION);
    auto* serverLog =
        app.add_flag("--serverlog", options.serverLog,
                     "Read the files as server logs (short for --input-format serverlog)");
    // Excluding --serverlog keeps the two ways of naming the format from disagreeing.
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
        // A CLI11 validator accepts on an empty result and takes any other text as the error
        // message.
        return value.empty() ? std::string("FILE must not be empty") : std::string();
    };
    app.add_option("--csv", options.csvPath, "Write the CSV export to FILE")
        ->type_name("FILE")
        ->check(notEmpty);
    app.add_option("--tlm", options.tlmPath, "Write the TLM snapshot to FILE")
        ->type_name("FILE")
        ->check(notEmpty);
    // PositiveNumber refuses 0 and negatives, so positions start at 1.
    app.add_option("--position", options.position,
                   "Navigator position of the TLM snapshot (default 1)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    app.add_flag("--json", options.json,
                 "Write the records as JSON Lines (the default without --csv and --tlm)");
    auto* kissOut =
        app.add_option("--kiss-out", options.kissOut,
                       "Write every frame that became a record or a bulletin as a KISS capture")
            ->type_name("FILE")
            ->check(notEmpty);
    auto* framesOut =
        app.add_option(
               "--frames-out", options.framesOut,
               "Write the same frames as a frame file, one \"YYYY-MM-DD hh:mm:ss|HEX\" a line")
            ->type_name("FILE")
            ->check(notEmpty);
    // Dashboards: InfluxDB line protocol to a file or a server.
    std::vector<CLI::Option*> feedQueues;
    // Fills feedQueues with the queue flags, which are excluded from the input sources below. The
    // returned Influx file option is excluded from live sources alongside the other file outputs.
    auto* influxOut = addFeedOptions(app, options.feeds, &feedQueues);
    addOrbitOptions(app, options.orbit);
    auto* files = app.add_option("FILE", options.files, "Captures to read, in sorted order");
    auto* passes =
        app.add_flag("--passes", options.passes,
                     "Write one JSON line per pass (records more than --pass-gap minutes "
                     "apart start the next) in place of the records");
    // NonNegativeNumber lets a gap of 0 through; needs() refuses the option without --passes.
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
    auto* serial =
        app.add_option("--kiss-serial", options.live.serial, "Receive KISS from a serial port")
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
    // The range starts at 1 because a port of 0 means "not given", which the later audio tests
    // rely on.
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
    // Only the presence of --audio-file is enforced here; the time's format is checked after
    // parsing.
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
    // Frame files, KISS captures and the Influx file cannot be written while receiving over TCP or
    // serial.
    for (auto* fileOutput : {kissOut, framesOut, influxOut}) {
        fileOutput->excludes(tcp);
        fileOutput->excludes(serial);
    }
    tcp->excludes(serial);
    tcp->excludes(files);
    // Each audio source excludes the network and serial sources, FILEs and the three file outputs.
    // The lines after this loop make the three audio sources exclude each other, so at most one is
    // given.
    for (auto* audioSource : {audioDevice, audioUdp, audioFile}) {
        for (auto* other : {tcp, serial, files, kissOut, framesOut, influxOut})
            audioSource->excludes(other);
    }
    audioDevice->excludes(audioUdp);
    audioDevice->excludes(audioFile);
    audioUdp->excludes(audioFile);
    // A recording has its own sample rate, and UDP audio is mono, so these pairs are refused.
    audioFile->excludes(audioRate);
    audioUdp->excludes(channel);
    serial->excludes(files);
    record->excludes(files);

    // Frame submission to a telemetry server of the ground-station network.
    auto* submit =
        app.add_option("--submit", options.submitUrl,
                       "Submit every frame of the satellite to this telemetry server (SiDS)")
            ->type_name("URL")
            ->check(notEmpty);
    auto* norad =
        app.add_option("--norad", options.norad, "NORAD catalogue number of the satellite")
            ->type_name("N")
            ->check(CLI::PositiveNumber);
    auto* callsign =
        app.add_option("--callsign", options.callsign, "The station's callsign")->type_name("CALL");
    auto* latitude =
        app.add_option("--latitude", options.latitude, "The station's latitude, north positive")
            ->type_name("DEG")
            ->check(CLI::Range(-90.0, 90.0));
    auto* longitude =
        app.add_option("--longitude", options.longitude, "The station's longitude, east positive")
            ->type_name("DEG")
            ->check(CLI::Range(-180.0, 180.0));
    // All four station fields are required, because they are copied into the SiDS station once
    // parsing succeeds.
    for (auto* needed : {norad, callsign, latitude, longitude}) submit->needs(needed);
    auto* queued =
        app.add_flag("--submit-queued", options.submitQueued,
                     "Submit the frames waiting in the submission queue (left by earlier runs or "
                     "the window) and read no file");
    // Queued submission reads no input, so every source of new frames is excluded, and likewise
    // for each feed queue flag.
    for (auto* source : {files, tcp, serial, submit}) queued->excludes(source);
    for (auto* feedQueue : feedQueues) {
        for (auto* source : {files, tcp, serial, submit, queued}) feedQueue->excludes(source);
    }
    auto* submitTimeout =
        app.add_option("--submit-timeout", options.submitTimeout,
                       "With files or --submit-queued: seconds to wait until every frame "
                       "is submitted (default 60)")
            ->type_name("S")
            ->check(CLI::NonNegativeNumber);

    // The station's archive of frames and receptions.
    auto* archivePath =
        app.add_option("--archive", options.archive.path,
                       "The archive to add to, sum up, read or receive into (default "
                       "~/.local/share/tarvik2/archive.sqlite)")
            ->type_name("PATH")
            ->check(notEmpty);
    // A flag, the files being the command's FILEs: an option right after it
    // is never taken for a file.
    bool archiveAddGiven = false;
    // The FILEs given with this flag are moved into the archive's add list after parsing.
    auto* archiveAdd = app.add_flag("--archive-add", archiveAddGiven,
                                    "Add the frames of the FILEs (captures, server logs or frame "
                                    "files) to the archive");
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
    // Adding, summarising or backing up the archive cannot be combined with live sources,
    // submission or frame-writing outputs.
    for (auto* archiveUse : {archiveAdd, archiveSummary, archiveBackup}) {
        for (auto* other : {tcp, serial, submit, queued, kissOut, framesOut, influxOut}) {
            archiveUse->excludes(other);
        }
    }
    auto* fromArchive = app.add_flag("--from-archive", options.archive.fromArchive,
                                     "Read the archive's frames (of --since to --until, of "
                                     "--station) in place of input files, for every output");
    auto* since = app.add_option("--since", options.archive.since,
                                 "With --from-archive: frames from this UTC time on "
                                 "(\"YYYY-MM-DD[ hh:mm:ss]\"); with --next-passes: passes from "
                                 "then on")
                      ->type_name("TIME");
    app.add_option("--until", options.archive.until,
                   "With --from-archive: frames up to this UTC time (a date alone: its whole day)")
        ->type_name("TIME")
        ->needs(fromArchive);
    // --from-archive replaces input files, so it excludes every other source, recording,
    // submission, the other archive commands and the input-format options.
    for (auto* other : {files, tcp, serial, record, submit, queued, archiveAdd, archiveSummary,
                        archiveBackup, serverLog, inputFormat}) {
        fromArchive->excludes(other);
    }
    bool noArchiveGiven = false;
    auto* noArchive =
        app.add_flag("--no-archive", noArchiveGiven, "Receiving live: add no frame to the archive");
    // --no-archive only affects live reception; its need for a live source is checked after
    // parsing.
    noArchive->excludes(archivePath);
    for (auto* other : {files, fromArchive, archiveAdd, archiveSummary, archiveBackup, queued}) {
        noArchive->excludes(other);
    }

    // Passes and limits read what files or the archive gave.
    for (auto* analysis : {passes, limitsOption}) {
        for (auto* other : {tcp, serial, audioDevice, audioUdp, audioFile, queued, archiveAdd,
                            archiveSummary, archiveBackup}) {
            analysis->excludes(other);
        }
    }

    // CLI11 takes them back to front.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or version text to out, and the command ends with status 0
        // without running.
        if (e.get_exit_code() == 0) {  // --help, --version
            app.exit(e, out, err);
            return {DecodeTask::Files, 0};
        }
        // Every other parse error prints CLI11's message with the --help hint and ends with status
        // 2.
        return {DecodeTask::Files, usageError(err, e.what())};
    }

    // --since serves two options, so a needs() cannot express its rule; it is checked here
    // instead.
    if (since->count() > 0 && !options.archive.fromArchive && options.orbit.nextPasses == 0)
        return refused("--since requires --from-archive or --next-passes");
    // Set when anything reads or handles records: files, live sources, the archive, or queued
    // submissions and feeds. checkOrbitOptions uses it to judge whether the orbit options have
    // records to act on.
    const bool readsRecords = !options.files.empty() || !options.live.tcp.empty() ||
                              !options.live.serial.empty() || !options.live.audioDevice.empty() ||
                              options.live.audioUdpPort != 0 || !options.live.audioFile.empty() ||
                              options.archive.fromArchive || !options.archive.addFiles.empty() ||
                              options.archive.summary || !options.archive.backup.empty() ||
                              options.submitQueued || options.feeds.influxQueued ||
                              options.feeds.mqttQueued;
    // An empty text means the orbit options agree. The station position counts as given only when
    // both latitude and longitude were given.
    if (const std::string wrong = checkOrbitOptions(
            options.orbit, options.latitude, options.longitude,
            latitude->count() > 0 && longitude->count() > 0, options.norad, readsRecords,
            writesJsonLines(options) || !options.csvPath.empty() ||
                !options.feeds.influxOut.empty() || !options.feeds.influxUrl.empty() ||
                !options.feeds.mqttUrl.empty(),
            options.passes);
        !wrong.empty())
        return refused(wrong);
    // count() tells a --submit-timeout written on the command line apart from its default value.
    if (submitTimeout->count() > 0 && options.submitUrl.empty() && !options.submitQueued) {
        return refused("--submit-timeout needs --submit or --submit-queued");
    }
    const bool audio = !options.live.audioDevice.empty() || options.live.audioUdpPort != 0 ||
                       !options.live.audioFile.empty();
    const bool live = !options.live.tcp.empty() || !options.live.serial.empty() || audio;
    // Each of these options needs one of three audio sources, which a single needs() cannot
    // express, so they are refused here.
    if (!audio) {
        for (auto* audioOption : {audioRate, modem, channel}) {
            if (audioOption->count() > 0) {
                return refused(audioOption->get_name() +
                               " needs --audio-device, --audio-udp or --audio-file");
            }
        }
    }
    // An empty start time is allowed; the help says the time is then taken from the file name
    // where an SDR program wrote it.
    if (!options.live.startTime.empty() && !utcSecondsOfDateTime(options.live.startTime)) {
        return refused("--start-time needs a UTC time \"YYYY-MM-DD hh:mm:ss\", not \"" +
                       options.live.startTime + "\"");
    }
    if (archiveAddGiven) {
        if (options.files.empty()) return refused("--archive-add needs at least one FILE");
        // Cleared after the move because a moved-from vector is left valid but unspecified. An
        // empty files list keeps the Files task from also reading the added files.
        options.archive.addFiles = std::move(options.files);
        options.files.clear();
    } else if (!options.files.empty() &&
               (options.archive.summary || !options.archive.backup.empty())) {
        return refused("FILE needs --archive-add with --archive-summary or --archive-backup");
    }
    // --archive alone, with nothing that reads or writes the archive, is refused instead of
    // silently ignored.
    if (archivePath->count() > 0 && options.archive.addFiles.empty() && !options.archive.summary &&
        options.archive.backup.empty() && !options.archive.fromArchive && !live) {
        return refused(
            "--archive needs --archive-add, --archive-summary, --archive-backup, "
            "--from-archive, --kiss-tcp, --kiss-serial or audio");
    }
    if (const std::string wrong = feedUsageError(options.feeds); !wrong.empty())
        return refused(wrong);
    // Points and topics need a station name, taken from --station or else from --callsign.
    if ((!options.feeds.influxUrl.empty() || !options.feeds.mqttUrl.empty()) &&
        options.live.station.empty() && options.callsign.empty()) {
        return refused(
            "--influx and --mqtt need --station CALL (the station of the points and topics)");
    }
    if (noArchiveGiven && !live) {
        return refused("--no-archive needs --kiss-tcp, --kiss-serial or audio");
    }
    // Live reception archives its frames unless --no-archive was given.
    options.live.archive = !noArchiveGiven;
    ArchiveRange& range = options.range;
    range.station = options.live.station;
    // end is false for --since and true for --until, so a date alone in --until covers that whole
    // day. A text that does not parse refuses with the option's name.
    for (auto [text, end, name] : {std::tuple{&options.archive.since, false, "--since"},
                                   std::tuple{&options.archive.until, true, "--until"}}) {
        if (text->empty()) continue;
        const std::optional<std::int64_t> time = archiveTimeOf(*text, end);
        if (!time) {
            return refused(std::string(name) +
                           " needs a UTC time \"YYYY-MM-DD\" or \"YYYY-MM-DD "
                           "hh:mm:ss\", not \"" +
                           *text + "\"");
        }
        (end ? range.until : range.since) = time;
    }
    // Archive work takes precedence over every other task; its station names receptions whose
    // recording names none.
    if (!options.archive.addFiles.empty() || options.archive.summary ||
        !options.archive.backup.empty()) {
        options.archive.station = options.live.station;
        return {DecodeTask::Archive, std::nullopt};
    }
    if (options.orbit.nextPasses > 0) return {DecodeTask::NextPasses, std::nullopt};
    if (options.submitQueued) return {DecodeTask::SubmitQueued, std::nullopt};
    if (options.feeds.influxQueued || options.feeds.mqttQueued)
        return {DecodeTask::FeedQueues, std::nullopt};
    if (!live && options.files.empty() && !options.archive.fromArchive) {
        return refused(
            "FILE, --from-archive, --kiss-tcp, --kiss-serial, --audio-device, --audio-udp, "
            "--audio-file, --submit-queued, --influx-queued or --mqtt-queued is required");
    }
    // Latitude, longitude, NORAD number and callsign are present here, since --submit needs all
    // four.
    if (!options.submitUrl.empty()) {
        SidsStation& station = options.live.submission;
        station.enabled = true;
        station.url = QString::fromStdString(options.submitUrl);
        station.noradId = static_cast<int>(options.norad);
        station.callsign = QString::fromStdString(options.callsign);
        station.latitude = options.latitude;
        station.longitude = options.longitude;
    }
    // Files and --from-archive runs stop here, so live-only fields are filled only for live
    // reception.
    if (!live) return {DecodeTask::Files, std::nullopt};
    // The live station defaults to the callsign, which may itself be empty.
    if (options.live.station.empty()) options.live.station = options.callsign;
    options.live.feeds = options.feeds;
    // Resolved even with --no-archive, where live.archive is already false.
    options.live.archivePath = archivePathOf(options.archive).string();
    std::string host;
    unsigned short port = 0;
    // host and port serve only to check the text; options.live.tcp keeps the text as given.
    if (!options.live.tcp.empty() && !splitHostPort(options.live.tcp, host, port)) {
        return refused("--kiss-tcp needs HOST or HOST:PORT, not " + options.live.tcp);
    }
    return {DecodeTask::Live, std::nullopt};
}

}  // namespace tarvik
