// Live reception under load, with a KISS feeder on loopback that plays a TNC:
//   live_bench feed PORT FRAMES RATE     serves FRAMES beacons at RATE frames/s to
//                                        the first client, then closes (for the tool)
//   live_bench latency [FRAMES] [RATE]   the window: time from a frame's last byte
//                                        leaving the feeder to the window showing it
//   live_bench load [RATE] [SECONDS]     the window at RATE frames/s: longest
//                                        event-loop gap and memory per record
// The feeder runs on its own thread and talks only to 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "main_window.h"
#include "frame_builder.h"
#include "receive_binding.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> beaconFrame(int i) {
    tarvik::ChannelValues v{};
    v[2] = i;  // uptime numbers the frames
    v[5] = i % 100;
    return tarvik::testing::kissEncode(tarvik::testing::packetFrame(tarvik::RecordGroup::Beacon, v));
}

int listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        std::perror("listen");
        return -1;
    }
    return fd;
}

int portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Sends `frames` beacons at `rate` per second to the first client; each
// frame's send time (after its last byte went out) goes to `sent`.
void feed(int server, int frames, double rate, std::vector<Clock::time_point>* sent) {
    const int client = ::accept(server, nullptr, nullptr);
    const auto start = Clock::now();
    for (int i = 1; i <= frames; ++i) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>((i - 1) / rate));
        std::this_thread::sleep_until(due);
        const auto bytes = beaconFrame(i);
        if (::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) break;
        if (sent) (*sent)[static_cast<std::size_t>(i)] = Clock::now();
    }
    ::close(client);
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
    }
    return 0;
}

struct Window {
    QTemporaryDir dir;
    tarvik::MainWindow form;
    tarvik::ReceiveBinding* binding;
    Window() {
        auto settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        settings->setValue(QStringLiteral("receive/recordingFolder"), std::getenv("LIVE_BENCH_NOREC") ? QStringLiteral("/proc/nope") : dir.filePath(QStringLiteral("rec")));
        binding = new tarvik::ReceiveBinding(form, std::move(settings), {}, dir.filePath(QStringLiteral("q")));
        form.show();
    }
    void connect(int port) {
        tarvik::KissSourceSettings s;
        s.port = static_cast<quint16>(port);
        binding->connectTo(s, QStringLiteral("BENCH"));
    }
};

int latency(int frames, double rate) {
    const int server = listenOn(0);
    Window window;
    std::vector<Clock::time_point> sent(static_cast<std::size_t>(frames) + 1);
    std::vector<Clock::time_point> shown(static_cast<std::size_t>(frames) + 1);
    std::size_t seen = 0;
    // The counter changes when the window shows a batch; every frame up to the newest is then in sight.
    QObject::connect(window.form.widgets().frameCounter, &QLineEdit::textChanged, [&] {
        const std::size_t count = window.form.store().count(tarvik::RecordGroup::Beacon);
        const auto now = Clock::now();
        for (; seen < count && seen < static_cast<std::size_t>(frames); ++seen) shown[seen + 1] = now;
        if (seen >= static_cast<std::size_t>(frames)) QCoreApplication::quit();
    });
    std::thread feeder(feed, server, frames, rate, &sent);
    window.connect(portOf(server));
    QTimer::singleShot(static_cast<int>(frames / rate * 1000) + 10000, [] { QCoreApplication::quit(); });
    QApplication::exec();
    feeder.join();
    ::close(server);
    std::vector<double> ms;
    for (std::size_t i = 1; i <= seen; ++i) ms.push_back(std::chrono::duration<double, std::milli>(shown[i] - sent[i]).count());
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return 1;
    std::printf("latency over %zu of %d frames at %.0f/s: median %.2f ms, 90th %.2f ms, max %.2f ms\n", ms.size(), frames, rate,
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
    return ms.size() == static_cast<std::size_t>(frames) ? 0 : 1;
}

int load(double rate, int seconds) {
    const int server = listenOn(0);
    Window window;
    const int frames = static_cast<int>(rate * seconds);
    // The window is up and drawn before reception starts, as when a user connects.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::thread feeder(feed, server, frames, rate, nullptr);
    window.connect(portOf(server));
    // A probe every 5 ms: the longest time between two of its runs is the longest freeze.
    QElapsedTimer sinceProbe;
    double longestGap = 0;
    QTimer probe;
    probe.setInterval(5);
    QElapsedTimer running;
    running.start();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sinceProbe.isValid()) {
            const double gap = static_cast<double>(sinceProbe.nsecsElapsed()) / 1e6;
            longestGap = std::max(longestGap, gap);
            if (gap > 50 && std::getenv("LIVE_BENCH_GAPS")) {
                std::printf("gap %.1f ms at %.2f s, %zu records\n", gap, static_cast<double>(running.elapsed()) / 1000,
                            window.form.store().count(tarvik::RecordGroup::Beacon));
            }
        }
        sinceProbe.start();
    });
    const long startKb = residentKb();
    probe.start();
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (window.form.store().count(tarvik::RecordGroup::Beacon) >= static_cast<std::size_t>(frames)) QCoreApplication::quit();
    });
    done.start(100);
    QTimer::singleShot(seconds * 1000 + 20000, [] { QCoreApplication::quit(); });
    QApplication::exec();
    feeder.join();
    ::close(server);
    const std::size_t got = window.form.store().count(tarvik::RecordGroup::Beacon);
    // A picture of the window as reception left it, to look at.
    if (const char* shot = std::getenv("LIVE_BENCH_SHOT")) window.form.grab().save(QString::fromLocal8Bit(shot));
    const auto grownKb = static_cast<double>(residentKb() - startKb);
    std::printf("%zu of %d frames at %.0f/s: longest event-loop gap %.1f ms; memory grew %.1f MB (%.0f bytes a record), store %.1f MB; %d refreshes\n",
                got, frames, rate, longestGap, grownKb / 1024.0, got ? grownKb * 1024.0 / static_cast<double>(got) : 0.0,
                static_cast<double>(window.form.store().memoryBytes()) / 1048576.0, window.binding->refreshes());
    return got == static_cast<std::size_t>(frames) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "feed" && argc == 5) {
        const int server = listenOn(std::atoi(argv[2]));
        if (server < 0) return 1;
        feed(server, std::atoi(argv[3]), std::atof(argv[4]), nullptr);
        ::close(server);
        return 0;
    }
    QApplication app(argc, argv);
    if (mode == "latency") return latency(argc > 2 ? std::atoi(argv[2]) : 1000, argc > 3 ? std::atof(argv[3]) : 10);
    if (mode == "load") return load(argc > 2 ? std::atof(argv[2]) : 1000, argc > 3 ? std::atoi(argv[3]) : 60);
    std::fprintf(stderr, "usage: live_bench feed PORT FRAMES RATE | latency [FRAMES] [RATE] | load [RATE] [SECONDS]\n");
    return 2;
}
