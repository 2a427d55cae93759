// The Receive menu's work on the real window: a loopback TNC, the recording,
// opening files while receiving, and frame sharing.
#include "receive_binding.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>

#include "file_size_limit.h"
#include "frame_archive.h"
#include "frame_builder.h"
#include "kiss_reader.h"
#include "main_window.h"
#include "selection_order.h"
#include "sids_queue.h"
#include "telemetry_server.h"
#include "value_box.h"

namespace tarvik {
namespace {

using testing::Bytes;

// Copies the bytes into a QByteArray for the socket, casting the size to Qt's signed size type.
QByteArray bytes(const Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())};
}

Bytes beacon(double charge) { return testing::beaconWithCharge(charge); }

// What the stub prompts answer, and what they record about being asked.
struct Answers {
    // The answer to "stop reception to open these files?"; `stopAsked` counts how often that was
    // asked.
    bool stopToOpen = false;
    int stopAsked = 0;
    // Returned as the file name when "Save as KISS capture" asks where to write.
    QString capturePath;
    // The source and station the Connect dialog was last opened with.
    std::optional<std::pair<KissSourceSettings, QString>> proposed;
};

// A window with a binding whose prompts answer from `answers`, plus a local TCP server standing in
// for the TNC. `client` is the server's side of the binding's connection and is null until
// connect() runs.
struct Station {
    QTemporaryDir dir;
    Answers answers;
    MainWindow window;
    ReceiveBinding* binding = nullptr;
    QTcpServer tnc;
    QTcpSocket* client = nullptr;

    // `prepare` may add settings before the binding reads them.
    explicit Station(const std::function<void(QSettings&)>& prepare = {}) {
        // The server listens on a free local port. EXPECT is used rather than ASSERT because a
        // constructor cannot return early from the test.
        EXPECT_TRUE(tnc.listen(QHostAddress::LocalHost));
        auto settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("tarvik2.ini")),
                                                    QSettings::IniFormat);
        settings->setValue(QStringLiteral("receive/recordingFolder"),
                           dir.filePath(QStringLiteral("rec")));
        settings->setValue(QStringLiteral("archive/path"), archivePath());
        // Runs before the ReceiveBinding is built, so the binding sees these values when it reads
        // its settings.
        if (prepare) prepare(*settings);
        ReceivePrompts prompts;
        prompts.stopReceptionToOpen = [this] {
            ++answers.stopAsked;
            return answers.stopToOpen;
        };
        prompts.kissCapturePath = [this] { return answers.capturePath; };
        // The Connect dialog is replaced by a stub that notes what it was offered and cancels, so
        // connectSource() never connects by itself.
        prompts.source = [this](const KissSourceSettings& last, const QString& station) {
            answers.proposed = {last, station};
            return std::optional<std::pair<KissSourceSettings, QString>>();
        };
        // Every submission is confirmed, whatever the frame count.
        prompts.confirmSubmit = [](int) { return true; };
        binding = new ReceiveBinding(window, std::move(settings), prompts,
                                     dir.filePath(QStringLiteral("queue")));
    }
    // Connects without the dialog, straight to the server's port as station GS1. It waits first
    // for the server to accept, then for the binding's source to report Connected.
    void connect() {
        KissSourceSettings s;
        s.port = tnc.serverPort();
        binding->connectTo(s, QStringLiteral("GS1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.hasPendingConnections(); }, 5000));
        // The socket returned is a child of the server and is freed with it.
        client = tnc.nextPendingConnection();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return binding->source()->state() == KissSource::State::Connected; }));
    }
    void send(const Bytes& b) {
        client->write(bytes(b));
        // flush() pushes the bytes out now rather than leaving them until the next turn of the
        // event loop.
        client->flush();
    }
    QString counter() const { return window.widgets().frameCounter->text(); }
    QString archivePath() const { return dir.filePath(QStringLiteral("archive.sqlite")); }
};

TEST(ReceiveBinding, FramesAppearAsTheyArriveAndTheNavigatorFollowsOnlyFromTheEnd) {
    Station st;
    st.connect();
    EXPECT_TRUE(st.window.menuBar()
                    ->findChild<QLabel*>(QStringLiteral("ReceiveState"))
                    ->text()
                    .startsWith(QStringLiteral("connected to 127.0.0.1:")));
    // Three frames arrive while the navigator is at the end, so it follows to the last frame.
    for (double c : {11.0, 22.0, 33.0}) st.send(testing::kissEncode(beacon(c)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#3 / 3"); }, 5000))
        << st.counter().toStdString();
    const QString label = st.window.widgets().frameTimeLabel->text();
    EXPECT_TRUE(label.endsWith(QStringLiteral(" UTC"))) << label.toStdString();

    // The user steps back: the counter grows, the position stays.
    st.window.widgets().navigator->setValue(2);
    st.send(testing::kissEncode(beacon(44)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#2 / 4"); }, 5000))
        << st.counter().toStdString();
    // Back at the end, it follows again.
    st.window.widgets().navigator->setValue(4);
    st.send(testing::kissEncode(beacon(55)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#5 / 5"); }, 5000));
}

// Input the TNC sends that is no frame shows beside the menus while
// reception runs, not only when it ends.
TEST(ReceiveBinding, DroppedInputShowsInTheStateAsItHappens) {
    Station st;
    st.connect();
    Bytes damaged = {0xC0, 0x00, 0xDB, 0x41, 0xC0};  // an escape of neither TFEND nor TFESC
    // A valid beacon follows the damaged input. It must still be counted, with the drop reported
    // in the tooltip, while reception keeps running.
    testing::append(damaged, testing::kissEncode(beacon(11)));
    st.send(damaged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#1 / 1"); }, 5000));
    const auto* state = st.window.menuBar()->findChild<QLabel*>(QStringLiteral("ReceiveState"));
    EXPECT_TRUE(state->toolTip().contains(QStringLiteral("1 bad escape")))
        << state->toolTip().toStdString();
    EXPECT_TRUE(st.binding->receiving());
}

// The Connect dialog starts from the last reception; before the first, from
// the defaults and the submission's callsign. A damaged port is not proposed.
TEST(ReceiveBinding, TheLastReceptionIsProposedAgain) {
    // 99999 is above the largest TCP port, 65535, so the stored port is discarded and the defaults
    // are proposed. The callsign comes from the submission settings.
    Station st([](QSettings& s) {
        s.setValue(QStringLiteral("receive/port"), 99999);
        s.setValue(QStringLiteral("submit/callsign"), QStringLiteral("DL0ABC"));
    });
    st.binding->connectSource();
    ASSERT_TRUE(st.answers.proposed);
    EXPECT_EQ(st.answers.proposed->first, KissSourceSettings{});
    EXPECT_EQ(st.answers.proposed->second, QStringLiteral("DL0ABC"));

    // After a real connection, its source and station are stored and proposed on the next
    // connectSource().
    st.connect();
    st.binding->disconnectSource();
    st.binding->connectSource();
    KissSourceSettings last;
    last.port = st.tnc.serverPort();
    EXPECT_EQ(st.answers.proposed->first, last);
    EXPECT_EQ(st.answers.proposed->second, QStringLiteral("GS1"));
}

TEST(ReceiveBinding, ABurstIsShownInBatchesAndRecordedToReadBackTheSame) {
    Station st;
    st.connect();
    Bytes burst;
    // 500 beacons with charges cycling through 0 to 89, so neighbouring frames differ.
    for (int i = 0; i < 500; ++i) testing::append(burst, testing::kissEncode(beacon(i % 90)));
    QElapsedTimer clock;
    clock.start();
    // Ten parts sent 20 ms apart spread the burst over several batch periods, instead of
    // delivering it in one read.
    for (int part = 0; part < 10; ++part) {
        st.send(Bytes(burst.begin() + part * 50 * static_cast<long>(burst.size() / 500),
                      burst.begin() + (part + 1) * 50 * static_cast<long>(burst.size() / 500)));
        QTest::qWait(20);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#500 / 500"); }, 10000))
        << st.counter().toStdString();
    // Never frame by frame: at most one refresh per batch time, and one at the start.
    EXPECT_LE(st.binding->refreshes(), clock.elapsed() / ReceiveBinding::kBatchMs + 2);

    const QString recording = st.binding->recordingPath();
    // The recording is named inside the `rec` folder from the settings, with the `tarvik2_`
    // prefix.
    ASSERT_TRUE(recording.startsWith(st.dir.filePath(QStringLiteral("rec/tarvik2_"))))
        << recording.toStdString();
    // Disconnecting closes the recording, so it is complete before being read back.
    st.binding->disconnectSource();
    RecordStore back;
    ReadListener quiet;
    readKissFile(recording.toStdString(), back, quiet);
    ASSERT_EQ(back.count(RecordGroup::Beacon), 500u);
    // Every 99th frame (1, 100, 199, 298, 397, 496) is compared, timestamp and field 5, with what
    // the window shows.
    for (std::size_t n = 1; n <= 500; n += 99) {
        EXPECT_EQ(back.timestampAt(RecordGroup::Beacon, n),
                  st.window.store().timestampAt(RecordGroup::Beacon, n));
        EXPECT_EQ(back.valueAt(RecordGroup::Beacon, n, 5),
                  st.window.store().valueAt(RecordGroup::Beacon, n, 5));
    }
}

// Frames received live go into the archive with the reception's station,
// after reception stopped too; switched off, the archive is not even made.
TEST(ReceiveBinding, LiveFramesGoIntoTheArchiveUnlessSwitchedOff) {
    for (const bool archived : {true, false}) {
        // Both runs share one test body; the trace labels which run a failure came from.
        SCOPED_TRACE(archived ? "archived" : "switched off");
        Station st;
        auto* toggle =
            st.window.menuBar()->findChild<QAction*>(QStringLiteral("archiveLiveAction"));
        ASSERT_NE(toggle, nullptr);
        // Archiving of live frames is on by default.
        EXPECT_TRUE(toggle->isChecked());
        toggle->setChecked(archived);
        st.connect();
        for (double c : {11.0, 22.0, 33.0}) st.send(testing::kissEncode(beacon(c)));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#3 / 3"); }, 5000));
        st.binding->disconnectSource();
        const std::filesystem::path path = toFilesystemPath(st.archivePath());
        // With archiving off, the archive file is never created.
        if (!archived) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        // The last add ends after reception stopped, without the window waiting for it.
        std::vector<std::pair<Bytes, std::string>> kept;
        // Adding to the archive finishes off the window's thread. The archive is reopened
        // read-only on each poll, and open() fails until the file exists, which keeps the poll
        // going.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                FrameArchive archive;
                kept.clear();
                if (!archive.open(path, ArchiveAccess::Read)) return false;
                (void)archive.forEachFrame({}, [&](const ArchivedFrameView& frame) {
                    kept.emplace_back(Bytes(frame.bytes.begin(), frame.bytes.end()),
                                      std::string(frame.station));
                    return true;
                });
                return kept.size() == 3;
            },
            10000));
        // The archive holds the raw frame bytes, not their KISS encoding, each with the station
        // GS1 given at connect().
        EXPECT_EQ(kept, (std::vector<std::pair<Bytes, std::string>>{
                            {beacon(11), "GS1"}, {beacon(22), "GS1"}, {beacon(33), "GS1"}}));
    }
}

using testing::FileSizeLimit;

// A recording that fails is told where the user reads: the status line
// (whole in its tooltip) and the state beside the menus, where the
// connection's countdown and the submission stay in view beside it.
TEST(ReceiveBinding, AFailedRecordingIsToldAndHidesNoOtherState) {
    // Submission is switched on towards a port where nobody listens, so every frame stays queued
    // and the state shows the queue count.
    Station st([](QSettings& s) {
        s.setValue(QStringLiteral("submit/enabled"), true);
        s.setValue(QStringLiteral("submit/url"),
                   QStringLiteral("http://127.0.0.1:9/"));  // nobody there
        s.setValue(QStringLiteral("submit/norad"), 99999);
        s.setValue(QStringLiteral("submit/callsign"), QStringLiteral("DL0ABC"));
    });
    st.connect();
    const QString recording = st.binding->recordingPath();
    {
        // While this object lives, writes that take the recording past 4096 bytes fail with "File
        // too large", as the expected status shows. Its scope ends before frame 61 is sent.
        const FileSizeLimit limit(4096);
        for (int i = 0; i < 60; ++i) st.send(testing::kissEncode(beacon(i)));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#60 / 60"); }, 10000))
            << st.counter().toStdString();
    }
    // The failure names the recording's path and the system's error text.
    const QString failure = QStringLiteral("recording failed: %1 (File too large)").arg(recording);
    EXPECT_EQ(st.window.statusText().toStdString(), failure.toStdString());
    // Only the recording stops; the frame still reaches the window.
    st.send(testing::kissEncode(beacon(61)));  // reception goes on
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#61 / 61"); }, 10000));

    // abort() drops the connection at once. The source then waits to reconnect, which adds a
    // countdown to the state.
    st.client->abort();  // the TNC goes away: a countdown beside the failure
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return st.binding->source()->state() == KissSource::State::Waiting; }));
    const QString status = st.window.statusText();
    EXPECT_TRUE(status.contains(failure)) << status.toStdString();
    // The failure takes the place of the "recording to" notice rather than sitting beside it.
    EXPECT_FALSE(status.contains(QStringLiteral("recording to"))) << status.toStdString();
    const auto* line = st.window.widgets().statusLine;
    // The status line is shortened only when the window is too narrow for it; only then does its
    // tooltip carry the whole text.
    if (line->isShortened()) {
        EXPECT_EQ(line->toolTip(), status);
    }
    const auto* state = st.window.menuBar()->findChild<QLabel*>(QStringLiteral("ReceiveState"));
    // The queue is written apart from the window's thread: its count follows.
    for (const char* part : {"reconnect in ", "recording failed", "0 sent, 61 queued"}) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return state->text().contains(QLatin1StringView(part)); }, 5000))
            << part << " in " << state->text().toStdString();
    }
    // The countdown and the sender's state move on their own: the tooltip
    // catches up with the state at its next showing.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return state->toolTip() == st.binding->stateText(); }, 5000))
        << state->toolTip().toStdString() << "\n" << st.binding->stateText().toStdString();
    EXPECT_TRUE(state->toolTip().contains(failure)) << state->toolTip().toStdString();

    st.binding->disconnectSource();
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray recorded = file.readAll();
    ASSERT_FALSE(recorded.isEmpty());
    // The file stays within the limit, and its last byte is a frame end, so no frame is cut off at
    // the end of the file.
    EXPECT_LE(recorded.size(), 4096);
    EXPECT_EQ(recorded.back(), '\xC0');
    RecordStore back;
    ReadListener quiet;
    readKissFile(recording.toStdString(), back, quiet);
    // Some frames but not all are kept. Frame n carries charge n - 1, so the kept frames run in
    // order from the first, with none skipped.
    ASSERT_GT(back.count(RecordGroup::Beacon), 0u);
    ASSERT_LT(back.count(RecordGroup::Beacon), 60u);
    for (std::size_t n = 1; n <= back.count(RecordGroup::Beacon); ++n) {
        EXPECT_EQ(back.valueAt(RecordGroup::Beacon, n, 5), static_cast<double>(n - 1));
    }
}

TEST(ReceiveBinding, OpeningFilesWhileReceivingAsksFirst) {
    Station st;
    const QString file = st.dir.filePath(QStringLiteral("pass.kss"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes(testing::kissEncode(beacon(7))));
    }
    st.connect();
    st.send(testing::kissEncode(beacon(11)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#1 / 1"); }, 5000));

    // Declining keeps reception running and leaves the received frame (charge 11) in the window.
    st.answers.stopToOpen = false;
    st.window.openFiles({file});
    EXPECT_EQ(st.answers.stopAsked, 1);
    EXPECT_TRUE(st.binding->receiving());
    EXPECT_EQ(st.window.store().valueAt(RecordGroup::Beacon, 1, 5), 11);

    // Accepting stops reception first; the file's single frame (charge 7) then replaces the
    // received one.
    st.answers.stopToOpen = true;
    st.window.openFiles({file});
    EXPECT_FALSE(st.binding->receiving());
    EXPECT_EQ(st.window.store().count(RecordGroup::Beacon), 1u);
    EXPECT_EQ(st.window.store().valueAt(RecordGroup::Beacon, 1, 5), 7);
}

// The first `count` beacons of both stores have the same bytes and times.
void expectSameBeacons(const RecordStore& back, const RecordStore& shown, std::size_t count) {
    ASSERT_EQ(back.count(RecordGroup::Beacon), count);
    for (std::size_t n = 1; n <= count; ++n) {
        EXPECT_EQ(back.recordAt(RecordGroup::Beacon, n).hexDump,
                  shown.recordAt(RecordGroup::Beacon, n).hexDump);
        EXPECT_EQ(back.timestampAt(RecordGroup::Beacon, n), shown.timestampAt(RecordGroup::Beacon, n));
    }
}

// Answers "Open from archive…" with the whole archive.
class WholeArchive : public ArchivePrompt {
  public:
    // Returns the whole span without looking at the days offered.
    std::optional<ArchiveChoice> choose(QWidget*, const std::vector<ArchiveDay>&) override {
        ArchiveChoice all;
        all.span = ArchiveChoice::Span::All;
        return all;
    }
};

TEST(ReceiveBinding, SaveAsKissCaptureAfterOpeningFromTheArchiveWritesTheArchivesFrames) {
    Station st;
    {
        FrameArchive archive;
        ASSERT_TRUE(archive.open(st.archivePath().toStdString(), ArchiveAccess::ReadWrite));
        ReceptionBatch batch;
        // Added out of time order and under different stations. The check on the first saved
        // beacon below expects the earlier one first.
        batch.add(beacon(22), 1'488'622'560, "QS2AA");
        batch.add(beacon(11), 1'488'622'500, "QS1GS");
        AddCounts counts;
        ASSERT_TRUE(archive.add(batch, counts));
    }
    st.window.setArchiveSettings([&st] { return st.archivePath(); }, [] { return QString(); });
    st.window.setArchivePrompt(std::make_unique<WholeArchive>());
    // The archive is loaded before trigger() returns, so the count can be asserted at once.
    st.window.openFromArchiveAction->trigger();
    ASSERT_EQ(st.window.store().count(RecordGroup::Beacon), 2u) << st.window.statusText().toStdString();

    st.answers.capturePath = st.dir.filePath(QStringLiteral("saved.kss"));
    // The capture is written in the background, and busy() stays true until it is done.
    st.binding->saveKissCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !st.binding->busy(); }, 20000));
    EXPECT_TRUE(st.window.statusText().endsWith(QStringLiteral(" has been written")))
        << st.window.statusText().toStdString();
    RecordStore back;
    ReadListener quiet;
    readKissFile(st.answers.capturePath.toStdString(), back, quiet);
    expectSameBeacons(back, st.window.store(), 2);
    EXPECT_EQ(back.timestampAt(RecordGroup::Beacon, 1), "2017-03-04 10:15:00 UTC");

    // Opening a file afterwards: its frames, not the archive's, are saved.
    const QString file = st.dir.filePath(QStringLiteral("one.kss"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes(testing::kissEncode(beacon(33))));
    }
    st.window.openFiles({file});
    // Opening a file replaces the archive view, so the next save writes only that file's single
    // frame.
    EXPECT_FALSE(st.window.archiveShown());
    st.binding->saveKissCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !st.binding->busy(); }, 20000));
    RecordStore again;
    readKissFile(st.answers.capturePath.toStdString(), again, quiet);
    EXPECT_EQ(again.count(RecordGroup::Beacon), 1u);
}

TEST(ReceiveBinding, SaveAsKissCaptureAndSubmitTheseFramesReadTheSelectionAgain) {
    Station st;
    // The timed capture holds a timestamp record followed by a beacon and a bulletin; the untimed
    // file holds only a beacon. Opened together, the window shows two beacons.
    Bytes capture = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
    testing::append(capture, testing::kissEncode(beacon(11)));
    testing::append(capture, testing::kissEncode(testing::bulletinFrame("Hi")));
    const QString timed = st.dir.filePath(QStringLiteral("a.kss"));
    const QString untimed = st.dir.filePath(QStringLiteral("b.kss"));
    for (const auto& [path, content] :
         {std::pair{timed, capture}, std::pair{untimed, testing::kissEncode(beacon(22))}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes(content));
    }
    st.window.openFiles({timed, untimed});
    st.answers.capturePath = st.dir.filePath(QStringLiteral("saved.kss"));
    st.binding->saveKissCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !st.binding->busy(); }, 20000));
    EXPECT_TRUE(st.window.statusText().endsWith(QStringLiteral(" has been written")))
        << st.window.statusText().toStdString();
    RecordStore back;
    ReadListener quiet;
    readKissFile(st.answers.capturePath.toStdString(), back, quiet);
    expectSameBeacons(back, st.window.store(), 2);
    EXPECT_EQ(back.bulletins(), st.window.store().bulletins());

    // Off by default: nothing is queued until it is set up.
    st.binding->submitFrames();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !st.binding->busy(); }, 20000));
    EXPECT_TRUE(st.window.statusText().startsWith(QStringLiteral("Submission is off")));
    QSettings settings(st.dir.filePath(QStringLiteral("tarvik2.ini")), QSettings::IniFormat);
    ReceivePrompts prompts;
    SidsStation s;
    s.enabled = true;
    s.url = QStringLiteral("http://127.0.0.1:9/");  // nobody there: the frames stay queued
    s.noradId = 99999;
    s.callsign = QStringLiteral("DL0ABC");
    // The submission prompt returns `s` whatever it is shown, and editSubmission() stores it. A
    // second binding on the same window uses its own queue directory, so the counts below are its
    // own.
    prompts.submission = [s](const SidsStation&) { return s; };
    prompts.confirmSubmit = [](int) { return true; };
    auto* binding = new ReceiveBinding(
        st.window,
        std::make_unique<QSettings>(st.dir.filePath(QStringLiteral("tarvik2.ini")),
                                    QSettings::IniFormat),
        prompts, st.dir.filePath(QStringLiteral("queue2")));
    binding->editSubmission();
    binding->submitFrames();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !binding->busy(); }, 20000));
    // The beacon and the bulletin of the timed capture; the untimed one has no reception time.
    EXPECT_EQ(SidsQueue(st.dir.filePath(QStringLiteral("queue2"))).size(), 2);
    EXPECT_TRUE(st.window.statusText().startsWith(
        QStringLiteral("2 frames queued for submission, 1 without")))
        << st.window.statusText().toStdString();
    // Submitted again: the frames wait already, none is queued twice.
    binding->submitFrames();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !binding->busy(); }, 20000));
    EXPECT_EQ(SidsQueue(st.dir.filePath(QStringLiteral("queue2"))).size(), 2);
    EXPECT_TRUE(st.window.statusText().startsWith(
        QStringLiteral("0 frames queued for submission, 2 already queued or submitted, 1 without")))
        << st.window.statusText().toStdString();
}

// A frame the server refuses is said in the status line; the count stays beside the menus.
TEST(ReceiveBinding, AFrameTheServerRefusesIsSaidInTheStatusLine) {
    Station st;
    testing::TelemetryServer server;
    // The server answers the first request with HTTP 400 and the body shown.
    server.script = {{400, 0, "unknown satellite 99999\n"}};
    Bytes capture = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
    testing::append(capture, testing::kissEncode(beacon(11)));
    testing::append(capture, testing::kissEncode(beacon(22)));
    const QString path = st.dir.filePath(QStringLiteral("a.kss"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes(capture));
    f.close();
    st.window.openFiles({path});
    ReceivePrompts prompts;
    SidsStation s;
    s.enabled = true;
    s.url = server.url();
    s.noradId = 99999;
    s.callsign = QStringLiteral("DL0ABC");
    prompts.submission = [s](const SidsStation&) { return s; };
    prompts.confirmSubmit = [](int) { return true; };
    const QString queue = st.dir.filePath(QStringLiteral("queue3"));
    auto* binding = new ReceiveBinding(
        st.window,
        std::make_unique<QSettings>(st.dir.filePath(QStringLiteral("tarvik3.ini")),
                                    QSettings::IniFormat),
        prompts, queue);
    binding->editSubmission();
    binding->submitFrames();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !binding->busy(); }, 20000));
    // The queue must drain. The refused frame is moved to `rejected`, and the server sees one
    // request for each of the two frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SidsQueue(queue).size() == 0; }, 10000));
    EXPECT_EQ(st.window.statusText(),
              QStringLiteral("The server refused a frame (HTTP 400: unknown satellite 99999); it "
                             "was moved to %1/rejected.")
                  .arg(queue));
    EXPECT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(
        QDir(queue + QStringLiteral("/rejected")).entryList({QStringLiteral("*.sids")}).size(), 1);
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// Chosen from within a read's yield, the commands that read the selection
// again or empty the lists wait for the read, and say so; none of them runs.
TEST(ReceiveBinding, CommandsChosenDuringAReadSayWhyTheyWait) {
    // Each case names a command, runs it, and gives the status it must show while the read is
    // still going on.
    struct Case {
        const char* name;
        std::function<void(Station&)> run;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"save as KISS capture", [](Station& st) { st.binding->saveKissCapture(); },
         framesWaitForReadText()},
        {"submit these frames", [](Station& st) { st.binding->submitFrames(); },
         framesWaitForReadText()},
        {"connect",
         [](Station& st) {
             KissSourceSettings s;
             s.port = st.tnc.serverPort();
             st.binding->connectTo(s, QStringLiteral("GS1"));
         },
         receptionWaitsText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station st([](QSettings& s) {
            s.setValue(QStringLiteral("submit/enabled"), true);
            s.setValue(QStringLiteral("submit/url"), QStringLiteral("http://127.0.0.1:9/"));
            s.setValue(QStringLiteral("submit/norad"), 99999);
            s.setValue(QStringLiteral("submit/callsign"), QStringLiteral("GS1"));
        });
        Bytes capture = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
        for (int i = 0; i < 400; ++i) testing::append(capture, testing::kissEncode(beacon(i % 90)));
        const QString path = st.dir.filePath(QStringLiteral("pass.kss"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes(capture));
        f.close();
        st.answers.capturePath = st.dir.filePath(QStringLiteral("saved.kss"));
        // A yield interval of 0 makes the read give way to the event loop as often as it can, so
        // the timer can fire in the middle of the read.
        st.window.setReadYieldInterval(0);
        QString statusDuringRead;
        QTimer poke;
        poke.setInterval(0);
        // The zero-interval timer fires repeatedly until the read has started counting beacons. It
        // then stops, runs the command once from inside the read's yield, and captures the status
        // before the read's own messages replace it.
        QObject::connect(&poke, &QTimer::timeout, [&] {
            if (st.window.beaconsBeingRead() == 0) return;
            poke.stop();
            c.run(st);
            statusDuringRead = st.window.statusText();
        });
        poke.start();
        // openFiles returns only after the read ends. If the timer never fired mid-read,
        // `statusDuringRead` stays empty and the check fails.
        st.window.openFiles({path});
        EXPECT_EQ(statusDuringRead, c.reason);
        // None of the commands took effect: no reception, no saved capture, and an empty queue.
        EXPECT_FALSE(st.binding->receiving());
        EXPECT_FALSE(QFile::exists(st.answers.capturePath));
        EXPECT_EQ(SidsQueue(st.dir.filePath(QStringLiteral("queue"))).size(), qsizetype{0});
    }
}

}  // namespace
}  // namespace tarvik
