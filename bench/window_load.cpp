// The window under load, driven through its own event loop as a user would:
// open a large file, look at the dump and bulletins, scroll the dump and the
// navigator, select channels of each group, toggle "B", write the CSV and TLM
// files. A 5 ms probe timer measures how long the event loop went without
// running; the longest such gap is the longest freeze the user would feel.
//   window_load --make <folder> [frames]    writes capture_<frames>.kss and log_<frames>_71523.log
//   window_load <file.kss | file.log>       runs the script on that file (exports land beside it)
//   window_load --compare-read <file> [rounds]   the window's read against the bare reader's
//   window_load --compare-archive <file.kss> [rounds]   the capture opened in the window against
//       the same frames opened from an archive made of it (<file>.archive.sqlite, made once)
// Peak memory: /usr/bin/time -v build-load/bench/window_load <file>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive_dialogs.h"
#include "file_adding.h"
#include "fixed_open_dialog.h"
#include "dump_view.h"
#include "export_binding.h"
#include "main_window.h"
#include "huge_page_start.h"
#include "kiss_reader.h"
#include "server_log_reader.h"
#include "qt_channel_chart.h"
#include "sample_capture.h"

namespace {

constexpr int kProbeMs = 5;
// Time left to the event loop after each step, for the repaint it causes.
constexpr int kSettleMs = 150;

// Counts the paints of a widget, to show that the steps were really drawn.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Step {
    std::string name;
    std::function<void()> run;
    double handlerMs = 0;
    double longestGapMs = 0;
    double peakMegabytes = 0;  // the process's peak resident memory after the step
};

// VmHWM of /proc/self/status in megabytes; 0 where there is no such file.
double peakResidentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return 0;
}

class Driver : public QObject {
public:
    explicit Driver(std::vector<Step> steps) : steps_(std::move(steps)) {
        clock_.start();
        probe_.setTimerType(Qt::PreciseTimer);
        probe_.setInterval(kProbeMs);
        connect(&probe_, &QTimer::timeout, this, [this] { tick(); });
    }

    void start() {
        lastTick_ = clock_.nsecsElapsed();
        probe_.start();
        QTimer::singleShot(kSettleMs, this, [this] { runNext(); });
    }

    const std::vector<Step>& steps() const { return steps_; }

private:
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        const double gapMs = static_cast<double>(now - lastTick_) / 1e6;
        lastTick_ = now;
        if (current_ < steps_.size() && gapMs > steps_[current_].longestGapMs) {
            steps_[current_].longestGapMs = gapMs;
        }
    }

    void runNext() {
        if (current_ < steps_.size()) steps_[current_].peakMegabytes = peakResidentMegabytes();
        if (next_ >= steps_.size()) {
            probe_.stop();
            QCoreApplication::quit();
            return;
        }
        current_ = next_++;
        QElapsedTimer handler;
        handler.start();
        steps_[current_].run();
        steps_[current_].handlerMs = static_cast<double>(handler.nsecsElapsed()) / 1e6;
        QTimer::singleShot(kSettleMs, this, [this] { runNext(); });
    }

    std::vector<Step> steps_;
    QElapsedTimer clock_;
    QTimer probe_;
    qint64 lastTick_ = 0;
    std::size_t current_ = static_cast<std::size_t>(-1);
    std::size_t next_ = 0;
};

int makeInputs(const std::filesystem::path& dir, std::size_t frames) {
    std::filesystem::create_directories(dir);
    tarvik::testing::PassOptions options;
    options.frames = frames;
    options.timestampEvery = 20;
    const auto bytes = tarvik::testing::syntheticCapture(options);
    const std::string count = std::to_string(frames);
    std::ofstream(dir / ("capture_" + count + ".kss"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::ofstream(dir / ("log_" + count + "_71523.log"), std::ios::binary)
        << tarvik::testing::syntheticServerLog(options);
    std::printf("wrote %s\n", dir.string().c_str());
    return 0;
}

void scrollDump(QAbstractScrollArea* dump, std::vector<Step>& steps, const std::string& what) {
    steps.push_back({"dump to middle " + what, [dump] {
        QScrollBar* bar = dump->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
    }});
    for (int i = 0; i < 3; ++i) {
        steps.push_back({"dump page down " + what, [dump] {
            dump->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }});
    }
    steps.push_back({"dump to end " + what, [dump] {
        dump->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    }});
    steps.push_back({"dump right " + what, [dump] {
        dump->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    }});
    steps.push_back({"dump to start " + what, [dump] {
        dump->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        dump->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    }});
}

std::vector<Step> script(tarvik::MainWindow& window, bool serverLog) {
    const tarvik::WindowWidgets& w = window.widgets();
    QAbstractScrollArea* dump = w.dump;
    QScrollBar* navigator = w.navigator;
    std::vector<Step> steps;
    steps.push_back({"show dump tab", [&w] { w.tabs->setCurrentIndex(4); }});
    steps.push_back({"open", [&window, serverLog] {
        if (serverLog) {
            window.openServerLogs();
        } else {
            window.openKissFiles();
        }
    }});
    // Channels of the beacon, MEM and ADCS lists, then the beacon list again.
    for (int channel : {6, 22, 33, 56, 5}) {
        const std::string name = "select " + std::to_string(channel);
        steps.push_back({name, [&w, channel] { w.channelOptions[static_cast<std::size_t>(channel)]->click(); }});
        scrollDump(dump, steps, "after " + name);
    }
    steps.push_back({"navigator step", [navigator] {
        navigator->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }});
    steps.push_back({"navigator page", [navigator] {
        navigator->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }});
    steps.push_back({"navigator to end", [navigator] {
        navigator->triggerAction(QAbstractSlider::SliderToMaximum);
    }});
    steps.push_back({"navigator to start", [navigator] {
        navigator->triggerAction(QAbstractSlider::SliderToMinimum);
    }});
    // Eight beacon channels in the chart, added one by one as Ctrl+click
    // does, then zoomed, panned, on the time axis, and one hidden.
    for (int channel : {6, 7, 8, 2, 4, 9, 10}) {
        steps.push_back({"chart adds " + std::to_string(channel),
                         [&window, channel] { window.toggleChartChannel(channel); }});
    }
    steps.push_back({"zoom 8 channels", [&w] {
        w.chart->zoomAround(w.chart->view().high * 0.4, 0.2);
    }});
    steps.push_back({"pan 8 channels", [&w] { w.chart->panByPixels(60); }});
    steps.push_back({"time axis, 8 channels", [&w] { w.utcBox->click(); }});
    steps.push_back({"hide a channel", [&w] { w.chart->setSeriesShown(3, false); }});
    steps.push_back({"record axis, 8 channels", [&w] { w.utcBox->click(); }});
    steps.push_back({"chart removes 9", [&window] { window.toggleChartChannel(9); }});
    steps.push_back({"select 33", [&w] { w.channelOptions[33]->click(); }});
    steps.push_back({"untick B", [&w] { w.barFormBox->click(); }});
    steps.push_back({"tick B", [&w] { w.barFormBox->click(); }});
    steps.push_back({"show bulletins tab", [&w] { w.tabs->setCurrentIndex(3); }});
    steps.push_back({"show beacon tab", [&w] { w.tabs->setCurrentIndex(0); }});
    steps.push_back({"Write CSV File", [&window] {
        window.writeCsvAction->trigger();
        std::printf("CSV: %s\n", window.statusText().toLocal8Bit().constData());
    }});
    steps.push_back({"Write TLM File", [&window] {
        window.writeTlmAction->trigger();
        std::printf("TLM: %s\n", window.statusText().toLocal8Bit().constData());
    }});
    steps.push_back({"show dump tab", [&w] { w.tabs->setCurrentIndex(4); }});
    steps.push_back({"select 33", [&w] { w.channelOptions[33]->click(); }});
    steps.push_back({"copy the whole dump", [&w] {
        w.dump->selectAll();
        w.dump->copy();
    }});
    // The dump still shows the old records while the same file is read again.
    steps.push_back({"open again", [&window, serverLog] {
        if (serverLog) {
            window.openServerLogs();
        } else {
            window.openKissFiles();
        }
    }});
    return steps;
}

// Reads `path` with the bare reader and through the window's open command,
// alternately, and prints both times and their ratio.
int compareWithBareReader(const QString& path, int rounds) {
    const bool serverLog = path.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive);
    const std::filesystem::path file = path.toStdString();
    const auto bareRead = [&] {
        QElapsedTimer clock;
        clock.start();
        tarvik::RecordStore store;
        tarvik::ReadListener quiet;
        if (serverLog) {
            tarvik::readServerLogFile(file, store, quiet);
        } else {
            tarvik::readKissFile(file, store, quiet);
        }
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    };
    const auto windowRead = [&] {
        tarvik::MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        window.openFiles({path});
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    };
    // Each round in the other order, so that neither always meets a warm cache.
    for (int round = 0; round < rounds; ++round) {
        double bare = 0;
        double inWindow = 0;
        if (round % 2 == 0) {
            bare = bareRead();
            inWindow = windowRead();
        } else {
            inWindow = windowRead();
            bare = bareRead();
        }
        std::printf("round %d: bare reader %.2f s, window %.2f s, ratio %.2f\n", round + 1, bare,
                    inWindow, inWindow / bare);
    }
    return 0;
}

// Answers "Open from archive…" with the whole archive, and notes when it
// was asked: the archive's days were listed by then.
class WholeArchive : public tarvik::ArchivePrompt {
public:
    explicit WholeArchive(std::function<void()> asked) : asked_(std::move(asked)) {}
    std::optional<tarvik::ArchiveChoice> choose(QWidget*,
                                                const std::vector<tarvik::ArchiveDay>&) override {
        if (asked_) asked_();
        tarvik::ArchiveChoice all;
        all.span = tarvik::ArchiveChoice::Span::All;
        return all;
    }

private:
    std::function<void()> asked_;
};

struct TimedOpen {
    double seconds = 0;
    double longestGapMs = 0;
    double longestGapEndMs = 0;  // when it ended, from the start of the open
    std::size_t beacons = 0;
    QString status;
    double listedSeconds = 0;  // from the archive: until its days were listed
};

// Runs `open` on a fresh window with a 5 ms probe timer on its event loop:
// the time it took and the longest the loop went without running.
TimedOpen timeOpen(const std::function<void(tarvik::MainWindow&, const QElapsedTimer&, TimedOpen&)>& open) {
    tarvik::MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    qint64 last = 0;
    double longest = 0;
    double longestEnd = 0;
    const auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = static_cast<double>(now - last) / 1e6;
        if (gap > longest) {
            longest = gap;
            longestEnd = static_cast<double>(now) / 1e6;
        }
        last = now;
    };
    QObject::connect(&probe, &QTimer::timeout, tick);
    clock.start();
    probe.start();
    TimedOpen timed;
    open(window, clock, timed);
    tick();
    timed.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    timed.longestGapMs = longest;
    timed.longestGapEndMs = longestEnd;
    timed.beacons = window.store().count(tarvik::RecordGroup::Beacon);
    timed.status = window.statusText();
    return timed;
}

// The capture opened in the window against the same frames opened from an
// archive, alternating which goes first.
int compareWithArchive(const QString& path, int rounds) {
    const std::filesystem::path capture = path.toStdString();
    const std::filesystem::path archivePath = capture.string() + ".archive.sqlite";
    if (!std::filesystem::exists(archivePath)) {
        QElapsedTimer clock;
        clock.start();
        tarvik::FrameArchive archive;
        const tarvik::ArchiveResult opened =
            archive.open(archivePath, tarvik::ArchiveAccess::ReadWrite);
        const tarvik::FileAddResult added =
            opened ? tarvik::addFileToArchive(archive, capture, "") : tarvik::FileAddResult{};
        if (!opened || !added) {
            std::fprintf(stderr, "cannot make the archive: %s%s\n", opened.error.c_str(),
                         added.error.c_str());
            return 1;
        }
        std::printf("made %s in %.1f s: %s\n", archivePath.string().c_str(),
                    static_cast<double>(clock.nsecsElapsed()) / 1e9,
                    tarvik::addCountsText(added.counts).c_str());
    }
    const QString archive = QString::fromStdString(archivePath.string());
    const auto fromFile = [&] {
        return timeOpen([&](tarvik::MainWindow& window, const QElapsedTimer&, TimedOpen&) {
            window.openFiles({path});
        });
    };
    const auto fromArchive = [&] {
        return timeOpen([&](tarvik::MainWindow& window, const QElapsedTimer& clock, TimedOpen& timed) {
            window.setArchiveSettings([archive] { return archive; }, {});
            window.setArchivePrompt(std::make_unique<WholeArchive>([&clock, &timed] {
                timed.listedSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            }));
            window.openFromArchive();
        });
    };
    for (int round = 0; round < rounds; ++round) {
        TimedOpen file;
        TimedOpen archived;
        if (round % 2 == 0) {
            file = fromFile();
            archived = fromArchive();
        } else {
            archived = fromArchive();
            file = fromFile();
        }
        std::printf(
            "round %d: file %.2f s (longest gap %.0f ms, ending at %.0f ms, %zu beacons), "
            "archive %.2f s (longest gap %.0f ms, ending at %.0f ms, %zu beacons), ratio %.2f\n",
            round + 1, file.seconds, file.longestGapMs, file.longestGapEndMs, file.beacons,
            archived.seconds, archived.longestGapMs, archived.longestGapEndMs, archived.beacons,
            archived.seconds / file.seconds);
        // The archive's days are listed for its dialog before the user chooses.
        const double reading = archived.seconds - archived.listedSeconds;
        std::printf("  archive: days listed in %.2f s, then read in %.2f s: ratio %.2f\n",
                    archived.listedSeconds, reading, reading / file.seconds);
        if (round == 0) std::printf("  archive: %s\n", archived.status.toLocal8Bit().constData());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program starts.
    tarvik::startWithHugePages(argv);
    if (argc >= 3 && std::string(argv[1]) == "--make") {
        return makeInputs(argv[2], argc > 3 ? std::stoul(argv[3]) : 1'000'000);
    }
    if (argc >= 3 && std::string(argv[1]) == "--compare-read") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return compareWithBareReader(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::stoi(argv[3]) : 3);
    }
    if (argc >= 3 && std::string(argv[1]) == "--compare-archive") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return compareWithArchive(QString::fromLocal8Bit(argv[2]),
                                  argc > 3 ? std::stoi(argv[3]) : 3);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_load <file.kss|file.log> | --make <folder> [frames]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool serverLog = path.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive);

    tarvik::MainWindow window;
    QTemporaryDir programDirectory;  // no conf.ini: the defaults
    tarvik::bindExports(window, {.programDirectory = programDirectory.path()});
    window.setOpenDialog(std::make_unique<tarvik::testing::FixedOpenDialog>(path));
    PaintCounter dumpPaints;
    PaintCounter chartPaints;
    window.widgets().dump->viewport()->installEventFilter(&dumpPaints);
    window.widgets().chart->viewport()->installEventFilter(&chartPaints);
    window.show();

    Driver driver(script(window, serverLog));
    driver.start();
    QElapsedTimer total;
    total.start();
    app.exec();

    const Step* worst = nullptr;
    std::printf("%-34s %12s %14s %8s\n", "step", "handler ms", "longest gap ms", "peak MB");
    for (const Step& step : driver.steps()) {
        std::printf("%-34s %12.1f %14.1f %8.0f\n", step.name.c_str(), step.handlerMs,
                    step.longestGapMs, step.peakMegabytes);
        if (worst == nullptr || step.longestGapMs > worst->longestGapMs) worst = &step;
    }
    std::printf("records: %zu beacon, %zu MEM, %zu ADCS\n",
                window.store().count(tarvik::RecordGroup::Beacon),
                window.store().count(tarvik::RecordGroup::Mem),
                window.store().count(tarvik::RecordGroup::Adcs));
    std::printf("paints: dump %d, chart %d; whole script %.1f s\n", dumpPaints.paints,
                chartPaints.paints, static_cast<double>(total.elapsed()) / 1e3);
    if (worst != nullptr) {
        std::printf("longest freeze: %.1f ms (probe every %d ms) during \"%s\"\n",
                    worst->longestGapMs, kProbeMs, worst->name.c_str());
    }
    return 0;
}
