// "From audio…" on the real window with the real soundmodem: a recording read
// to its end, UDP audio with the level meter beside the state, and a
// soundmodem that is not installed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <csignal>

#include "kiss_reader.h"
#include "main_window.h"
#include "mnemonics.h"
#include "receive_binding.h"
#include "test_audio.h"
#include "time_text.h"

namespace tarvik {
namespace {

// A window with its own ReceiveBinding, whose settings, recordings, archive and queue all live in
// a temporary directory. The audio-source prompt shows no dialog and answers with `chosen` and
// station GS1, so each test fills in `chosen` before triggering the menu.
struct AudioStation {
    // Declared before the window, so it exists when the constructor builds paths from it and
    // outlives the window on destruction.
    QTemporaryDir dir;
    MainWindow window;
    // Set by the constructor; the struct never deletes it.
    ReceiveBinding* binding = nullptr;
    // Read each time the prompt runs, not when the prompt is built, because the lambda captures
    // `this`; assignments made after construction still take effect.
    AudioSettings chosen;

    AudioStation() {
        // The recording folder and the archive are pointed into the temporary directory before the
        // binding reads the settings, so a run writes nothing outside it.
        auto settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("tarvik2.ini")),
                                                    QSettings::IniFormat);
        settings->setValue(QStringLiteral("receive/recordingFolder"),
                           dir.filePath(QStringLiteral("rec")));
        settings->setValue(QStringLiteral("archive/path"),
                           dir.filePath(QStringLiteral("archive.sqlite")));
        ReceivePrompts prompts;
        // The incoming settings and the second argument are ignored; the prompt always accepts, so
        // triggering the menu always starts (or tries to start) reception.
        prompts.audioSource = [this](const AudioSettings&, const QString&) {
            return std::optional<std::pair<AudioSettings, QString>>(
                {chosen, QStringLiteral("GS1")});
        };
        // The settings are moved into the binding, which reads them from then on; the queue
        // directory also sits in the temporary directory.
        binding = new ReceiveBinding(window, std::move(settings), prompts,
                                     dir.filePath(QStringLiteral("queue")));
    }
    // Builds a std::filesystem path inside the temporary directory for the `testing` helpers,
    // which take filesystem paths rather than QString.
    std::filesystem::path path(const char* name) const {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    QString counter() const { return window.widgets().frameCounter->text(); }
    // Both the meter and the state label are looked up by object name in the menu bar; findChild
    // gives nullptr if none is there, and the tests dereference the result directly.
    QProgressBar* meter() const {
        return window.menuBar()->findChild<QProgressBar*>(QStringLiteral("AudioLevel"));
    }
    QLabel* state() const {
        return window.menuBar()->findChild<QLabel*>(QStringLiteral("ReceiveState"));
    }
    // trigger() runs synchronously: the prompt answers, and reception is started or refused before
    // this returns.
    void chooseFromMenu() {
        window.menuBar()->findChild<QAction*>(QStringLiteral("audioAction"))->trigger();
    }
};

TEST(ReceiveAudio, ARecordingChosenInTheMenuShowsEveryFrameWithItsTimeAndEndsByItself) {
#if defined(__SANITIZE_THREAD__)
    // A window process that forks the soundmodem dies under ThreadSanitizer
    // ("starting new threads after multi-threaded fork"); the library's own
    // tests run the same reception under it, and the other suites run this one.
    GTEST_SKIP() << "ThreadSanitizer cannot follow a fork from the window's process";
#endif
    // An empty string means the soundmodem can be run; otherwise the string is the reason given
    // for skipping.
    if (const std::string missing = testing::missingSoundmodem(); !missing.empty())
        GTEST_SKIP() << missing;
    AudioStation st;
    // The last argument is the 2 s lead-in before the first frame. `chosen.startTime` is left at
    // its default, so the times checked below rest on the date and time carried in the file name.
    const auto recording =
        testing::writeRecording(st.path("gqrx_20170304_101500_145825000.wav"),
                                {testing::beaconWithCharge(11), testing::beaconWithCharge(22),
                                 testing::beaconWithCharge(33)},
                                1200, 48000, 2.0);
    // Each entry holds a frame's end offset in seconds; the count is asserted before `frames[n -
    // 1]` is indexed below.
    ASSERT_EQ(recording.frames.size(), 3u);
    st.chosen.kind = AudioSettings::Kind::File;
    st.chosen.file = QString::fromStdString(st.path("gqrx_20170304_101500_145825000.wav").string());
    st.chooseFromMenu();
    // Reception of a file has already started when the menu action returns.
    ASSERT_TRUE(st.binding->receiving());
    // Reception stops by itself once the soundmodem reaches the end of the file; the test allows
    // up to 60 s for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !st.binding->receiving(); }, 60000));
    EXPECT_EQ(st.counter(), QStringLiteral("#3 / 3"));
    // The last frame ends 2 s + 3 frames + 2 gaps into the recording.
    const QString time = st.window.widgets().frameTimeLabel->text();
    // Only the tens digit of the seconds is checked, since the exact second of the last frame
    // depends on the frame lengths.
    EXPECT_TRUE(time.contains(QStringLiteral("2017-03-04 10:15:0"))) << time.toStdString();
    EXPECT_EQ(st.window.statusText(),
              QStringLiteral("gqrx_20170304_101500_145825000.wav read to its end."));
    EXPECT_FALSE(st.meter()->isVisible());

    // The recording of the reception holds the frames with the same times.
    RecordStore recorded;
    ReadListener quiet;
    // The binding also writes the received frames to its own timestamped KISS recording. A quiet
    // listener reads it back without reporting anything.
    ASSERT_TRUE(readKissFile(std::filesystem::path(st.binding->recordingPath().toStdString()),
                             recorded, quiet)
                    .opened);
    ASSERT_EQ(recorded.count(RecordGroup::Beacon), 3u);
    for (std::size_t n = 1; n <= 3; ++n) {
        // Each recorded time, taken as seconds since 10:15:00, must lie within 1 s of the frame's
        // end offset. For example, a frame ending 2.4 s in and stamped 10:15:02 differs by 0.4 and
        // passes.
        const auto t = utcSecondsOfReadersTime(recorded.timestampAt(RecordGroup::Beacon, n));
        ASSERT_TRUE(t);
        EXPECT_LE(std::abs(static_cast<double>(*t - *utcSecondsOfDateTime("2017-03-04 10:15:00")) -
                           recording.frames[n - 1].endSeconds),
                  1.0);
    }
}

TEST(ReceiveAudio, UdpAudioShowsItsLevelBesideTheStateUntilReceptionStops) {
#if defined(__SANITIZE_THREAD__)
    // A window process that forks the soundmodem dies under ThreadSanitizer
    // ("starting new threads after multi-threaded fork"); the library's own
    // tests run the same reception under it, and the other suites run this one.
    GTEST_SKIP() << "ThreadSanitizer cannot follow a fork from the window's process";
#endif
    if (const std::string missing = testing::missingSoundmodem(); !missing.empty())
        GTEST_SKIP() << missing;
    AudioStation st;
    // A shorter 0.3 s lead-in and two beacons keep the UDP stream short.
    ASSERT_EQ(testing::writeRecording(
                  st.path("udp.wav"),
                  {testing::beaconWithCharge(11), testing::beaconWithCharge(22)}, 1200, 48000, 0.3)
                  .frames.size(),
              2u);
    int rate = 0;
    // readMono sets `rate` from the file; the same rate is given to the reception and used to size
    // the datagrams.
    const std::vector<std::int16_t> samples = testing::readMono(st.path("udp.wav"), rate);
    {
        // Binding to port 0 lets the system pick a free port. The probe closes at the end of the
        // block, so the soundmodem can bind that port afterwards.
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        st.chosen.udpPort = probe.localPort();
    }
    st.chosen.kind = AudioSettings::Kind::Udp;
    st.chosen.rate = rate;
    // The window is shown because isVisible() on the meter can only be true inside a visible
    // window.
    st.window.show();
    st.chooseFromMenu();
    // A UDP reception comes up asynchronously, and audio() may be null until it exists, so both
    // are checked before state() is called.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return st.binding->audio() &&
                   st.binding->audio()->state() == AudioReception::State::Receiving;
        },
        20000));
    EXPECT_TRUE(st.meter()->isVisible());
    // Before any datagram arrives, the meter has no level to show.
    EXPECT_EQ(st.meter()->text(), QStringLiteral("no level"));
    EXPECT_TRUE(st.state()->text().startsWith(QStringLiteral("receiving")))
        << st.state()->text().toStdString();

    // The audio at the pace of real time, 20 ms a datagram.
    QUdpSocket socket;
    // rate / 50 samples is 20 ms of audio; at 48000 Hz that is 960 samples, or 1920 bytes per
    // datagram.
    const std::size_t step = static_cast<std::size_t>(rate) / 50;
    for (std::size_t i = 0; i < samples.size(); i += step) {
        // The last datagram carries whatever samples remain and may be shorter than a step.
        const std::size_t n = std::min(step, samples.size() - i);
        // The samples go out as raw 16-bit values in host byte order, two bytes each.
        socket.writeDatagram(reinterpret_cast<const char*>(&samples[i]), static_cast<qint64>(n * 2),
                             QHostAddress::LocalHost, st.chosen.udpPort);
        // qWait runs the event loop between datagrams, so the binding keeps decoding and updating
        // the meter while the audio is sent at real-time pace.
        QTest::qWait(20);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.counter() == QStringLiteral("#2 / 2"); }, 20000))
        << st.counter().toStdString();
    EXPECT_NEAR(st.meter()->value(), 50, 3);
    EXPECT_TRUE(st.meter()->text().startsWith(QStringLiteral("level ")))
        << st.meter()->text().toStdString();
    EXPECT_TRUE(st.meter()->toolTip().endsWith(QStringLiteral("(ok)")));
    // When the variable names a file, the window is saved there as it looks with reception running
    // and the level shown.
    if (const QByteArray shot = qgetenv("TARVIK_AUDIO_SCREENSHOT"); !shot.isEmpty()) {
        st.window.grab().save(QString::fromLocal8Bit(shot));
    }

    // Read before disconnecting, while audio() still holds the reception that started the
    // soundmodem.
    const qint64 modem = st.binding->audio()->modemProcessId();
    st.binding->disconnectSource();
    EXPECT_FALSE(st.binding->receiving());
    EXPECT_FALSE(st.meter()->isVisible());
    // Signal 0 only checks that the process exists. kill() returns non-zero once it is gone, which
    // shows that disconnecting stops the soundmodem within 10 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(static_cast<pid_t>(modem), 0) != 0; }, 10000));
}

TEST(ReceiveAudio, AMissingSoundmodemIsToldWithTheCommandThatInstallsIt) {
    AudioStation st;
    // With PATH pointing at an empty directory, the soundmodem cannot be found. This test
    // therefore needs no skip when it is not installed.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", st.dir.path().toLocal8Bit());
    st.chosen.kind = AudioSettings::Kind::Udp;
    // The menu call completes synchronously, so PATH can be restored right after it.
    st.chooseFromMenu();
    qputenv("PATH", path);
    EXPECT_FALSE(st.binding->receiving());
    EXPECT_EQ(st.window.statusText(),
              QStringLiteral("Not receiving (direwolf is not installed; install it with: sudo "
                             "apt-get install direwolf)."));
}

// The next run's dialog offers the source last chosen, whether or not it started.
TEST(ReceiveAudio, TheNextRunOffersTheSourceLastChosen) {
    AudioStation st;
    const QByteArray path = qgetenv("PATH");
    // With PATH emptied, the choice below is stored but nothing starts.
    qputenv("PATH", st.dir.path().toLocal8Bit());  // nothing starts: no soundmodem
    st.chosen.kind = AudioSettings::Kind::Udp;
    st.chosen.udpPort = 7356;
    st.chosen.rate = 96000;
    st.chosen.modem = 9600;
    st.chooseFromMenu();
    qputenv("PATH", path);

    // A second window and binding read the same ini file, as a next run of the program would.
    MainWindow next;
    std::optional<AudioSettings> offered;
    ReceivePrompts prompts;
    // Records the settings the dialog would start from, then cancels by returning an empty
    // optional.
    prompts.audioSource = [&](const AudioSettings& last, const QString&) {
        offered = last;
        return std::optional<std::pair<AudioSettings, QString>>();
    };
    // Triggering the menu on `next` reaches this binding's prompt, so `offered` is set
    // synchronously.
    new ReceiveBinding(next,
                       std::make_unique<QSettings>(st.dir.filePath(QStringLiteral("tarvik2.ini")),
                                                   QSettings::IniFormat),
                       prompts, st.dir.filePath(QStringLiteral("queue")));
    next.menuBar()->findChild<QAction*>(QStringLiteral("audioAction"))->trigger();
    ASSERT_TRUE(offered);
    // All four fields set above must come back from the stored settings unchanged.
    EXPECT_EQ(*offered, st.chosen);
}

// The dialog as the user fills it in; `fill` runs once it is shown.
std::optional<std::pair<AudioSettings, QString>> askWith(
    MainWindow& window, const std::function<void(QDialog&)>& fill) {
    // The prompt blocks in the dialog's own event loop, so a zero-delay timer is the first point
    // at which the dialog is the active modal widget. If no modal dialog is active, `fill` is
    // skipped.
    QTimer::singleShot(0, &window, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) fill(*dialog);
    });
    // The window's real prompt is used, starting from default settings and station GS1, which must
    // come back unchanged.
    return windowPrompts(&window).audioSource(AudioSettings{}, QStringLiteral("GS1"));
}

TEST(ReceiveAudio, TheDialogGivesTheRecordingItsStartTimeAndTellsAMissingSoundmodem) {
    MainWindow window;
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("pass.flac"));
    {
        // An empty file is enough: the dialog only has to find a recording it can read.
        QFile made(recording);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    // A recording that is not there, or none, is told under its field; the
    // dialog stays open until the file can be read.
    QStringList problems, clashes;
    const auto chosen = askWith(window, [&](QDialog& dialog) {
        auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("audioKind"));
        // Each source kind shows its own fields, so the mnemonics are checked for clashes with
        // every kind selected in turn.
        for (int k = 0; k < kind->count(); ++k) {
            kind->setCurrentIndex(k);
            clashes << testing::clashingMnemonics(dialog);
        }
        // Index 2 is the recording kind, as the check on `chosen->first.kind` below expects.
        kind->setCurrentIndex(2);
        auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("audioFile"));
        auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        auto* problem = dialog.findChild<QLabel*>(QStringLiteral("audioFileProblem"));
        // An empty path and a path to a file that does not exist are tried in turn. Each OK click
        // must leave the dialog open with the problem label shown; otherwise an empty string is
        // recorded and the comparison below fails.
        for (const QString& path : {QString(), dir.filePath(QStringLiteral("none.flac"))}) {
            file->setText(path);
            ok->click();
            problems << (dialog.isVisible() && problem->isVisibleTo(&dialog) ? problem->text() : QString());
        }
        dialog.findChild<QLineEdit*>(QStringLiteral("audioFile"))->setText(recording);
        dialog.findChild<QLineEdit*>(QStringLiteral("audioStart"))
            ->setText(QStringLiteral("2017-03-04 10:15:00"));
        auto* modem = dialog.findChild<QComboBox*>(QStringLiteral("audioModem"));
        // findText gives -1 if the entry is missing, which clears the selection, and the check on
        // the modem below then fails.
        modem->setCurrentIndex(modem->findText(QStringLiteral("9600 bd G3RUH")));
        if (const QByteArray shot = qgetenv("TARVIK_AUDIO_DIALOG_SCREENSHOT"); !shot.isEmpty()) {
            dialog.grab().save(QString::fromLocal8Bit(shot));
        }
        // With a readable file, OK is accepted, the dialog closes and askWith returns the choice.
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(clashes, QStringList());
    EXPECT_EQ(problems, QStringList({QStringLiteral("Choose the recording to receive from."),
                                 QStringLiteral("There is no such file.")}));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->first.kind, AudioSettings::Kind::File);
    EXPECT_EQ(chosen->first.file, recording);
    // The typed start time is stored as UTC seconds.
    EXPECT_EQ(chosen->first.startTime, utcSecondsOfDateTime("2017-03-04 10:15:00"));
    EXPECT_EQ(chosen->first.modem, 9600);
    EXPECT_EQ(chosen->second, QStringLiteral("GS1"));

    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    QString told;
    // A second dialog is opened with PATH emptied; it must say that the soundmodem is missing.
    // reject() cancels it, so askWith returns an empty optional.
    const auto cancelled = askWith(window, [&](QDialog& dialog) {
        // If the label is absent, `told` stays empty and the comparison below fails.
        if (auto* missing = dialog.findChild<QLabel*>(QStringLiteral("soundmodemMissing")))
            told = missing->text();
        dialog.reject();
    });
    qputenv("PATH", path);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(told,
              QStringLiteral(
                  "direwolf is not installed; install it with: sudo apt-get install direwolf"));
}

}  // namespace
}  // namespace tarvik
