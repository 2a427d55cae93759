#include "decode_command.h"

#include <sys/stat.h>

#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "channel_catalogue.h"
#include "csv_exporter.h"
#include "frame_texts.h"
#include "json_lines.h"
#include "kiss_reader.h"
#include "output_buffer.h"
#include "selection_order.h"
#include "server_log_reader.h"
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
};

}  // namespace

std::string latin1ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {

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
    std::set<std::string> outputs;
    for (const std::string* target : {&options.csvPath, &options.tlmPath}) {
        if (target->empty()) continue;
        const std::string id = fileIdentity(*target);
        if (inputs.count(id) != 0) return *target + " is also an input file";
        if (!outputs.insert(id).second) return "--csv and --tlm name the same file " + *target;
    }
    return {};
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    CLI::App app{"Decodes TARVIK-2 KISS captures or server logs, writes the window's CSV or TLM "
                 "export, or the decoded records as JSON Lines.",
                 kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " 1.7");
    app.add_flag("--serverlog", options.serverLog, "Read the files as server logs");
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
    app.add_option("FILE", options.files, "Captures to read, in sorted order")->required();

    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them back to front
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {  // --help, --version
            app.exit(e, out, err);
            return 0;
        }
        err << kProgram << ": " << e.what() << "\n\n" << app.help();
        return 2;
    }

    if (const std::string clash = clashingOutput(options); !clash.empty()) {
        err << kProgram << ": " << clash << "\n\n" << app.help();
        return 2;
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

    RecordStore store;
    ReadListener quiet;
    BoxTexts boxes;  // the value boxes an open command leaves: emptied, then frame 1 after each file
    const QLocale locale;
    for (const std::filesystem::path& file : paths) {
        const ReadResult read = options.serverLog ? readServerLogFile(file, store, quiet)
                                                  : readKissFile(file, store, quiet);
        if (!read.opened) problem(file.native(), read.reason);
        showFrameTexts(store, 1, boxes, locale);
    }

    // The navigator ranges over the beacon list (channel 5 is selected).
    const std::size_t beacons = store.count(RecordGroup::Beacon);
    if (!options.tlmPath.empty() &&
        static_cast<std::size_t>(options.position) > std::max<std::size_t>(beacons, 1)) {
        err << kProgram << ": --position " << options.position << " lies beyond the " << beacons
            << " beacon records\n";
        return 2;
    }

    const bool json = options.json || (options.csvPath.empty() && options.tlmPath.empty());
    if (json) writeJsonLines(store, out);

    if (!options.csvPath.empty()) {
        const QString target = QString::fromLocal8Bit(options.csvPath.c_str());
        const ExportResult result = CsvExporter::writeTo(store, target, locale);
        if (!result.written) problem(options.csvPath, result.status.toLocal8Bit().toStdString());
    }
    if (!options.tlmPath.empty()) {
        showFrameTexts(store, static_cast<std::size_t>(options.position), boxes, locale);
        QStringList texts;
        for (const QString& t : boxes) texts << t;
        const QString target = QString::fromLocal8Bit(options.tlmPath.c_str());
        const ExportResult result = TlmExporter::writeTo(target, texts);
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
