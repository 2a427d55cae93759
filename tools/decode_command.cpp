#include "decode_command.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "channel_catalogue.h"
#include "csv_exporter.h"
#include "frame_texts.h"
#include "kiss_reader.h"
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

const char* groupName(RecordGroup group) {
    switch (group) {
        case RecordGroup::Beacon:
            return "beacon";
        case RecordGroup::Mem:
            return "mem";
        case RecordGroup::Adcs:
            break;
    }
    return "adcs";
}

nlohmann::ordered_json numberOrName(double v) {
    // JSON has no not-a-number or infinity; they are written as names.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Whole numbers as integers ("30", not "30.0"): the shortest text that reads
    // back as the same double. Negative zero keeps its sign as a double.
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    if (v == std::trunc(v) && std::fabs(v) <= kExactIntegers && !(v == 0 && std::signbit(v))) {
        return static_cast<std::int64_t>(v);
    }
    return v;
}

void writeRecords(const RecordStore& store, std::ostream& out) {
    for (RecordGroup group : kAllGroups) {
        for (std::size_t n = 1; n <= store.count(group); ++n) {
            const TelemetryRecord record = store.recordAt(group, n);
            nlohmann::ordered_json line;
            line["group"] = groupName(group);
            line["position"] = n;
            line["timestamp"] = latin1ToUtf8(record.timestamp);
            line["hex"] = record.hexDump;
            auto& values = line["values"] = nlohmann::ordered_json::array();
            for (double v : record.values) values.push_back(numberOrName(v));
            out << line.dump() << '\n';
        }
    }
    nlohmann::ordered_json last;
    last["bulletins"] = latin1ToUtf8(store.bulletins());
    out << last.dump() << '\n';
}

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

int runDecodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    CLI::App app{"Decodes TARVIK-2 KISS captures or server logs, writes the window's CSV or TLM "
                 "export, or the decoded records as JSON Lines.",
                 kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " 1.7");
    app.add_flag("--serverlog", options.serverLog, "Read the files as server logs");
    app.add_option("--csv", options.csvPath, "Write the CSV export to FILE")->type_name("FILE");
    app.add_option("--tlm", options.tlmPath, "Write the TLM snapshot to FILE")->type_name("FILE");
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

    // The window's order: full paths ascending, ignoring case.
    QStringList paths;
    for (const std::string& f : options.files) {
        paths << QFileInfo(QString::fromLocal8Bit(f.c_str())).absoluteFilePath();
    }
    paths = sortedSelection(paths);

    int status = 0;
    auto problem = [&](const QString& path, const std::string& reason) {
        err << kProgram << ": " << path.toLocal8Bit().constData() << ": " << reason << '\n';
        status = 1;
    };

    RecordStore store;
    ReadListener quiet;
    BoxTexts boxes;  // the value boxes an open command leaves: emptied, then frame 1 after each file
    const QLocale locale;
    for (const QString& path : paths) {
        const std::filesystem::path file = toFilesystemPath(path);
        const ReadResult read = options.serverLog ? readServerLogFile(file, store, quiet)
                                                  : readKissFile(file, store, quiet);
        if (!read.opened) problem(path, read.reason);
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
    if (json) writeRecords(store, out);

    if (!options.csvPath.empty()) {
        const QString target = QString::fromLocal8Bit(options.csvPath.c_str());
        const ExportResult result = CsvExporter::writeTo(store, target, locale);
        if (!result.written) problem(target, result.status.toLocal8Bit().toStdString());
    }
    if (!options.tlmPath.empty()) {
        showFrameTexts(store, static_cast<std::size_t>(options.position), boxes, locale);
        QStringList texts;
        for (const QString& t : boxes) texts << t;
        const QString target = QString::fromLocal8Bit(options.tlmPath.c_str());
        const ExportResult result = TlmExporter::writeTo(target, texts);
        if (!result.written) problem(target, result.status.toLocal8Bit().toStdString());
    }
    return status;
}

}  // namespace tarvik
