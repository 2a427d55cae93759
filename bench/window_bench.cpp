// The window with beacon lists of 10,000 and 100,000 records, drawn off screen:
// an open command until channel 5 is shown and its chart painted, against the
// decoding core alone on the same file; a navigator step; a channel selection
// (dump and chart); and the "B" check box. On a list of 1,000,000 beacons:
// a zoom step (wheel) and a pan step (drag) of the chart with its repaint, on
// the record axis (0) and the time axis (1), with one channel or eight (second
// argument), and the cursor readout following the mouse; and a change of
// channels with eight charted (ChartChannelChange).
//   build-rel/bench/window_bench [--benchmark_filter=Chart] [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QChart>
#include <QScrollBar>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "fixed_open_dialog.h"
#include "main_window.h"
#include "frame_builder.h"
#include "kiss_reader.h"
#include "qt_channel_chart.h"

namespace {

namespace fs = std::filesystem;
using tarvik::RecordGroup;
using tarvik::testing::Bytes;

// A capture of `beacons` beacon frames with varying values and a timestamp
// frame before every tenth.
fs::path beaconCapture(std::int64_t beacons) {
    static std::map<std::int64_t, fs::path> made;  // one file per size for the whole run
    auto found = made.find(beacons);
    if (found != made.end()) return found->second;
    Bytes bytes;
    for (std::int64_t i = 0; i < beacons; ++i) {
        if (i % 10 == 0) {
            const int seconds = static_cast<int>(i / 10);
            char stamp[40];
            std::snprintf(stamp, sizeof stamp, "2017-03-04 %02d:%02d:%02d UTC", seconds / 3600 % 24,
                          seconds / 60 % 60, seconds % 60);
            tarvik::testing::append(bytes, tarvik::testing::kissTimestamp(stamp));
        }
        tarvik::ChannelValues v{};
        v[2] = static_cast<double>(1000 + i);
        v[4] = 75;
        v[5] = static_cast<double>(40 + i % 60);
        v[6] = static_cast<double>(90 - i % 50);
        v[7] = static_cast<double>(8000 + i % 300);
        v[8] = static_cast<double>(i % 500) - 250;
        tarvik::testing::append(
            bytes, tarvik::testing::kissEncode(tarvik::testing::packetFrame(RecordGroup::Beacon, v)));
    }
    const fs::path path = fs::temp_directory_path() /
                          ("tarvik_window_bench_" + std::to_string(beacons) + ".kss");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    made.emplace(beacons, path);
    return path;
}

std::unique_ptr<tarvik::MainWindow> shownWindow(std::int64_t beacons) {
    auto window = std::make_unique<tarvik::MainWindow>();
    window->setOpenDialog(
        std::make_unique<tarvik::testing::FixedOpenDialog>(QString::fromStdString(beaconCapture(beacons).string())));
    window->show();
    QApplication::processEvents();
    return window;
}

// Paints the chart as the screen would after the command.
void paintChart(tarvik::MainWindow& window) {
    benchmark::DoNotOptimize(window.widgets().chart->grab());
}

void DecodingCore(benchmark::State& state) {
    const fs::path path = beaconCapture(state.range(0));
    tarvik::ReadListener quiet;
    for (auto _ : state) {
        tarvik::RecordStore store;
        tarvik::readKissFile(path, store, quiet);
        benchmark::DoNotOptimize(store.count(RecordGroup::Beacon));
    }
}
BENCHMARK(DecodingCore)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void OpenCommand(benchmark::State& state) {
    auto window = shownWindow(state.range(0));
    for (auto _ : state) {
        window->openKissFiles();
        paintChart(*window);
    }
    state.counters["beacons"] =
        static_cast<double>(window->store().count(RecordGroup::Beacon));
}
BENCHMARK(OpenCommand)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void NavigatorStep(benchmark::State& state) {
    auto window = shownWindow(state.range(0));
    window->openKissFiles();
    QScrollBar* navigator = window->widgets().navigator;
    int position = 2;
    for (auto _ : state) {
        navigator->setValue(position);  // runs showPosition
        position = position == 2 ? 3 : 2;
    }
}
BENCHMARK(NavigatorStep)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void ChannelSelection(benchmark::State& state) {
    auto window = shownWindow(state.range(0));
    window->openKissFiles();
    int channel = 6;
    for (auto _ : state) {
        window->selectChannel(channel);
        paintChart(*window);
        channel = channel == 6 ? 7 : 6;
    }
}
BENCHMARK(ChannelSelection)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void ToggleB(benchmark::State& state) {
    auto window = shownWindow(state.range(0));
    window->openKissFiles();
    QCheckBox* b = window->widgets().barFormBox;
    for (auto _ : state) {
        b->click();  // redraws the chart in the other form
        paintChart(*window);
    }
}
BENCHMARK(ToggleB)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One window holding a million beacons for all chart steps: reading them
// takes far longer than any step. Left to the end of the process.
tarvik::MainWindow& millionWindow() {
    static tarvik::MainWindow* window = [] {
        auto made = shownWindow(1'000'000);
        made->openKissFiles();
        return made.release();
    }();
    return *window;
}

// Eight beacon channels of the capture, in five units.
const std::vector<int> kEightChannels = {5, 6, 7, 8, 2, 4, 9, 10};

tarvik::QtChannelChart& millionChart(std::int64_t timeAxis, std::int64_t channels = 1) {
    tarvik::MainWindow& window = millionWindow();
    if (channels > 1) {
        window.setChartChannels(kEightChannels);
    } else {
        window.setChartChannels({5});
    }
    window.widgets().utcBox->setChecked(timeAxis != 0);
    window.widgets().chart->resetView();
    return *window.widgets().chart;
}

QPointF plotPoint(const tarvik::QtChannelChart& chart, double share) {
    const QRectF plot = chart.chart()->plotArea();
    return {plot.left() + share * plot.width(), plot.center().y()};
}

void ChartZoomStep(benchmark::State& state) {
    tarvik::QtChannelChart& chart = millionChart(state.range(0), state.range(1));
    const QPointF at = plotPoint(chart, 0.4);
    int delta = 120;
    for (auto _ : state) {
        // In and out in turn around the same point, as a wheel does.
        QWheelEvent wheel(at, chart.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart.viewport(), &wheel);
        benchmark::DoNotOptimize(chart.grab());
        delta = -delta;
    }
    state.counters["points"] = static_cast<double>(chart.drawnPointCount());
}
BENCHMARK(ChartZoomStep)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMillisecond);

void ChartPanStep(benchmark::State& state) {
    tarvik::QtChannelChart& chart = millionChart(state.range(0), state.range(1));
    const auto full = chart.fullView();
    const double width = full.high - full.low;
    chart.zoomTo(full.low + 0.4 * width, full.low + 0.6 * width);
    const QPointF from = plotPoint(chart, 0.5);
    QMouseEvent press(QEvent::MouseButtonPress, from, chart.mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chart.viewport(), &press);
    double dx = 40;
    for (auto _ : state) {
        const QPointF to = from + QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, to, chart.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(chart.viewport(), &move);
        benchmark::DoNotOptimize(chart.grab());
        dx = -dx;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, from, chart.mapToGlobal(from), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart.viewport(), &release);
    state.counters["points"] = static_cast<double>(chart.drawnPointCount());
}
BENCHMARK(ChartPanStep)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMillisecond);

void ChartReadout(benchmark::State& state) {
    tarvik::QtChannelChart& chart = millionChart(state.range(0), state.range(1));
    double share = 0.3;
    for (auto _ : state) {
        // The readout follows the mouse and the changed part of the view is painted.
        const QPointF at = plotPoint(chart, share);
        QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(chart.viewport(), &move);
        QApplication::processEvents();
        share = share == 0.3 ? 0.31 : 0.3;
    }
    if (chart.readoutText().isEmpty()) state.SkipWithError("no readout");
}
BENCHMARK(ChartReadout)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMicrosecond);

// With seven channels charted, an eighth and back again: the chart is drawn
// anew for the channels and painted.
void ChartChannelChange(benchmark::State& state) {
    tarvik::MainWindow& window = millionWindow();
    window.widgets().utcBox->setChecked(state.range(0) != 0);
    window.setChartChannels({5, 6, 7, 8, 2, 4, 9});
    for (auto _ : state) {
        window.toggleChartChannel(10);  // 7 channels to 8 and back
        benchmark::DoNotOptimize(window.widgets().chart->grab());
    }
    state.counters["points"] = static_cast<double>(window.widgets().chart->drawnPointCount());
}
BENCHMARK(ChartChannelChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
