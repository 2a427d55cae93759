// The two open commands, driven through a dialog that answers from a script.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include "dump_view.h"
#include "window_fixture.h"

namespace tarvik::testing {
namespace {

class OpenCommandTest : public WindowTest {
  protected:
    // A capture of `count` beacons whose batt A voltage reads `first`, first + 1, ...
    QString capture(const QString& name, int count, int first = 1) {
        Bytes bytes;
        for (int i = 0; i < count; ++i) {
            addRecord(bytes, RecordGroup::Beacon, values({{7, first + i}}));
        }
        return write(name, bytes);
    }
    double beaconVoltage(std::size_t n) const {
        return window->store().valueAt(RecordGroup::Beacon, n, 7);
    }
    std::size_t beacons() const { return window->store().count(RecordGroup::Beacon); }
    // The records change hands only when a file's read ends: until then its
    // beacons are counted apart.
    std::size_t beaconsReadSoFar() const { return window->beaconsBeingRead(); }
};

TEST_F(OpenCommandTest, FilesAreReadInCaseInsensitiveOrderAsOneSequence) {
    const QString b = capture("b.kss", 2, 20);
    const QString a = capture("A.kss", 3, 10);
    const QString c = capture("c.txt", 1, 30);
    openKiss({c, b, a});

    EXPECT_EQ(window->selectionList(), (QStringList{a, b, c}));
    ASSERT_EQ(beacons(), 6u);
    EXPECT_EQ(beaconVoltage(1), 10);
    EXPECT_EQ(beaconVoltage(4), 20);
    EXPECT_EQ(beaconVoltage(6), 30);
    // After the last file: channel 5 at position 1 with the full count.
    EXPECT_EQ(window->inputPath(), c);
    EXPECT_EQ(window->statusText(), QString("%1: 3 beacon, 0 MEM, 0 ADCS records, 0 bulletins; "
                                            "%2: 2 beacon, 0 MEM, 0 ADCS records, 0 bulletins; "
                                            "%3: 1 beacon, 0 MEM, 0 ADCS records, 0 bulletins")
                                        .arg(a, b, c));
    EXPECT_EQ(w().frameCounter->text(), "#1 / 6");
    EXPECT_EQ(window->selectedChannel(), 5);
    EXPECT_TRUE(w().channelOptions[5]->isChecked());
    EXPECT_EQ(w().navigator->value(), 1);
    EXPECT_EQ(box(7), "10");
    EXPECT_EQ(w().dump->toPlainText(), "");
    EXPECT_EQ(window->chart().state().rowCount(), 6u);
}

// After reading, the status line says for every file what it gave: records
// and bulletins, that it could not be opened and why, or that it held nothing.
TEST_F(OpenCommandTest, TheStatusLineSaysWhatEachFileGave) {
    Bytes good;
    addRecord(good, RecordGroup::Beacon, values({{5, 1}}));
    addRecord(good, RecordGroup::Beacon, values({{5, 2}}));
    addRecord(good, RecordGroup::Mem, values({}));
    for (int i = 0; i < 3; ++i) addRecord(good, RecordGroup::Adcs, values({}));
    append(good, kissEncode(bulletinFrame("hello")));
    const QString goodPath = write("good.kss", good);
    const QString empty = write("empty.kss", {});
    const QString binary = write("binary.kss", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
    const QString missing = dir.filePath("missing.kss");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.kss"));
    const QString folder = dir.filePath("folder.kss");
    const QString log = writeText("station-71523.log", "no frames here\r\n");
    const QString missingLog = dir.filePath("missing-71523.log");
    Bytes noisy{'a', 'b', 'c'};
    addRecord(noisy, RecordGroup::Beacon, values({{5, 1}}));
    append(noisy, {0xC0, 0x00, 0xDB, 0x41});  // a bad escape
    append(noisy, kissEncode(emptyFrame(1, 2, 600)));
    addRecord(noisy, RecordGroup::Beacon, values({{5, 2}}));
    const QString damaged = write("damaged.kss", noisy);

    struct Case {
        QString path;
        bool serverLog;
        QString status;
    };
    const std::vector<Case> cases{
        {goodPath, false, goodPath + ": 2 beacon, 1 MEM, 3 ADCS records, 1 bulletin"},
        {empty, false, "no TARVIK-2 frame in " + empty},
        {binary, false,
         "no TARVIK-2 frame in " + binary + " (dropped 10 bytes before the first frame)"},
        {missing, false, "cannot open " + missing + " (No such file or directory)"},
        {folder, false, "cannot open " + folder + " (Is a directory)"},
        {log, true, "no TARVIK-2 frame in " + log + " (dropped 1 unreadable line)"},
        {damaged, false,
         damaged +
             ": 2 beacon, 0 MEM, 0 ADCS records, 0 bulletins (dropped 3 bytes before the first "
             "frame, 1 bad escape, 89 bytes past the 512th byte of a frame)"},
        {missingLog, true, "cannot open " + missingLog + " (No such file or directory)"},
    };
    for (const Case& c : cases) {
        if (c.serverLog) {
            openLog({c.path});
        } else {
            openKiss({c.path});
        }
        EXPECT_EQ(window->statusText(), c.status);
    }
    openKiss({missing, goodPath, empty});
    EXPECT_EQ(window->statusText(),
              cases[1].status + "; " + cases[0].status + "; " + cases[3].status);
}

// "Open…" tells each file by its content, whatever its name, and says which reader it took.
TEST_F(OpenCommandTest, OpenAnyTellsEachFileByItsContent) {
    const Bytes frame = packetFrame(RecordGroup::Beacon, values({{5, 3}}));
    Bytes capture;
    append(capture, kissEncode(frame));
    const std::string line = serverLogLine("2017-03-04 10:15:00", frame);
    const QString a = write("a.log", capture);
    const QString b = writeText("b.kss", line + "\r\n");
    const QString c = writeText("c.txt", "2017-03-04 10:15:07|" + line.substr(20) + "\n");
    dialog->answers.push_back(chosen({c, b, a}));
    window->openAnyAction->trigger();
    EXPECT_EQ(dialog->asked.back(), ReaderKind::Auto);
    EXPECT_EQ(window->store().count(RecordGroup::Beacon), 3u);
    EXPECT_EQ(window->store().timestampAt(RecordGroup::Beacon, 3), "2017-03-04 10:15:07 UTC");
    EXPECT_EQ(window->statusText(),
              a + ": 1 beacon, 0 MEM, 0 ADCS records, 0 bulletins (KISS capture); " + b +
                  ": 1 beacon, 0 MEM, 0 ADCS records, 0 bulletins (server log); " + c +
                  ": 1 beacon, 0 MEM, 0 ADCS records, 0 bulletins (frame file)");
}

TEST_F(OpenCommandTest, CancellingTheFirstDialogReadsNothing) {
    window->openKissFiles();
    EXPECT_EQ(dialog->asked.size(), 1u);
    EXPECT_EQ(beacons(), 0u);
    EXPECT_EQ(w().frameCounter->text(), "");
    EXPECT_EQ(window->inputPath(), "");
}

// A dialog that chooses nothing leaves the window as it was: records,
// bulletins, channel, position, chart, dump and box texts; only while the
// dialog is up are the boxes empty. Nothing is read again, so a capture is
// never handed to the log reader either.
TEST_F(OpenCommandTest, ACancelledDialogLeavesTheWindowAsItWas) {
    const std::vector<std::pair<const char*, void (MainWindow::*)()>> commands{
        {"Open KISS File", &MainWindow::openKissFiles},
        {"Open Serverlog", &MainWindow::openServerLogs},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        Bytes bytes;
        for (int i = 1; i <= 3; ++i) {
            addRecord(bytes, RecordGroup::Beacon,
                      values({{5, 10}, {6, 10}, {7, i}}));  // 0x0A bytes
            addRecord(bytes, RecordGroup::Adcs, values({{32, 100 + i}}));
        }
        append(bytes, kissEncode(bulletinFrame("hello")));
        const QString path = write("pass.kss", bytes);
        openKiss({path});
        // What the user types into the bulletins view becomes part of the text.
        w().bulletinsText->moveCursor(QTextCursor::End);
        w().bulletinsText->insertPlainText("note\n");
        w().channelOptions[32]->click();
        scrollTo(2);
        w().channelOptions[33]->click();
        scrollTo(3);
        w().channelOptions[32]->click();  // back at position 1, with the dump filled
        const QString dump = w().dump->toPlainText();
        const QString bulletins = w().bulletinsText->toPlainText();
        const std::string bulletinText = window->store().bulletins();
        ASSERT_TRUE(bulletinText.ends_with("hello\r\nnote\r\n"));
        QStringList texts;
        for (int c = 0; c <= kUptimeBox; ++c) texts << box(c);
        ASSERT_NE(dump, "");

        QStringList textsDuringDialog;
        dialog->onChoose = [&] {
            for (int c = 0; c < kChannelCount; ++c) textsDuringDialog << box(c);
        };
        (window.get()->*command)();
        dialog->onChoose = nullptr;

        EXPECT_EQ(textsDuringDialog, QStringList(kChannelCount, QString()));
        EXPECT_EQ(beacons(), 3u);
        EXPECT_EQ(window->store().count(RecordGroup::Adcs), 3u);
        EXPECT_EQ(window->store().bulletins(), bulletinText);
        EXPECT_EQ(w().bulletinsText->toPlainText(), bulletins);
        EXPECT_EQ(window->selectedChannel(), 32);
        EXPECT_TRUE(w().channelOptions[32]->isChecked());
        EXPECT_EQ(w().navigator->value(), 1);
        EXPECT_EQ(w().frameCounter->text(), "#1 / 3");
        EXPECT_EQ(window->chart().state().rowCount(), 3u);
        EXPECT_EQ(w().dump->toPlainText(), dump);
        QStringList after;
        for (int c = 0; c <= kUptimeBox; ++c) after << box(c);
        EXPECT_EQ(after, texts);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size())));
    }
}

// The names of a selection are a list of any length: 60 daily captures with
// long names are read like any other selection.
TEST_F(OpenCommandTest, ALongSelectionIsReadWhole) {
    openKiss({capture("kept.kss", 1)});
    QStringList many;
    for (int day = 1; day <= 60; ++day) {
        many.append(capture(QString("tarvik2-groundstation-day-%1.kss").arg(day, 3, 10, QChar('0')),
                            1, day));
    }
    openKiss(many);
    EXPECT_EQ(window->selectionList().size(), 60);
    EXPECT_EQ(beacons(), 60u);
    EXPECT_EQ(beaconVoltage(60), 60);
    EXPECT_EQ(w().frameCounter->text(), "#1 / 60");
}

TEST_F(OpenCommandTest, ServerLogsAreReadWithTheirOwnReader) {
    std::string log;
    for (int i = 1; i <= 3; ++i) {
        log += serverLogLine("2017-03-04 10:15:0" + std::to_string(i),
                             packetFrame(RecordGroup::Beacon, values({{5, 40 + i}})));
        log += "\r\n";
    }
    openLog({writeText("station-71523.log", log)});
    EXPECT_EQ(dialog->asked.back(), ReaderKind::ServerLog);
    EXPECT_EQ(beacons(), 3u);
    EXPECT_EQ(w().frameCounter->text(), "#1 / 3");
    EXPECT_EQ(box(5), "41");
    EXPECT_EQ(window->store().timestampAt(RecordGroup::Beacon, 2), "2017-03-04 10:15:02 UTC");
}

TEST_F(OpenCommandTest, AnUnreadableLogDoesNotStopLaterFiles) {
    const QString missing = dir.filePath("a-missing.log");
    std::string line =
        serverLogLine("2017-03-04 10:15:00", packetFrame(RecordGroup::Beacon, values({{5, 1}})));
    const QString good = writeText("b.log", line + "\r\n");
    openLog({good, missing});
    EXPECT_EQ(beacons(), 1u);
    EXPECT_EQ(window->inputPath(), good);
}

TEST_F(OpenCommandTest, CommandLineNamesPickTheReaderByTheirEnding) {
    const QString kiss = capture("a.kss", 2);
    const std::string line =
        serverLogLine("2017-03-04 10:15:00", packetFrame(RecordGroup::Beacon, values({{7, 9}})));
    const QString log = writeText("b.LOG", line + "\r\n");
    // Any other name is told by its content: a frame file reads as one.
    const QString frames = writeText("c.txt", "2017-03-04 10:16:00|" + line.substr(20) + "\n");
    window->openFiles({frames, log, kiss});
    EXPECT_EQ(beacons(), 4u);
    EXPECT_EQ(beaconVoltage(3), 9);
    EXPECT_EQ(beaconVoltage(4), 9);
    EXPECT_EQ(window->store().timestampAt(RecordGroup::Beacon, 4), "2017-03-04 10:16:00 UTC");
    EXPECT_TRUE(dialog->asked.empty());
}

// An open command chosen while a file is being read (from inside a yield)
// is refused; the running read is not disturbed.
TEST_F(OpenCommandTest, AnOpenCommandDuringAReadIsRefused) {
    const QString path = capture("long.kss", 500);
    window->setReadYieldInterval(0);
    QString statusDuringRead;
    std::size_t countWhenRefused = 0;
    QTimer poke;
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (beaconsReadSoFar() < 100) return;
        poke.stop();
        countWhenRefused = beaconsReadSoFar();
        window->openKissFiles();
        window->openServerLogs();
        statusDuringRead = window->statusText();
    });
    poke.start();
    openKiss({path});
    EXPECT_EQ(dialog->asked.size(), 1u);
    EXPECT_GE(countWhenRefused, 100u);
    EXPECT_LT(countWhenRefused, 500u);
    EXPECT_EQ(statusDuringRead, readingInProgressText());
    EXPECT_EQ(beacons(), 500u);
    EXPECT_EQ(beaconVoltage(500), 500);
    EXPECT_FALSE(window->isReading());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The bulletins of the file being read show as they come, and what the user
// types into the view meanwhile is kept: no bulletin appears twice when the
// file's records are taken over at the end of its read.
TEST_F(OpenCommandTest, BulletinsShowAndMayBeEditedWhileAFileIsRead) {
    Bytes bytes;
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < 200; ++i) addRecord(bytes, RecordGroup::Beacon, values({{7, i}}));
        if (part < 2) append(bytes, kissEncode(bulletinFrame(part == 0 ? "first" : "second")));
    }
    const QString path = capture("a.kss", 2);
    const QString more = write("b.kss", bytes);
    window->setReadYieldInterval(0);
    QString shownDuringRead;
    QTimer poke;
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (!window->isReading() || beaconsReadSoFar() < 250) return;
        poke.stop();
        shownDuringRead = w().bulletinsText->toPlainText();
        w().bulletinsText->moveCursor(QTextCursor::End);
        w().bulletinsText->insertPlainText("note\n");
    });
    poke.start();
    openKiss({path, more});
    EXPECT_EQ(shownDuringRead, "first\n");
    EXPECT_EQ(window->store().bulletins(), "first\r\nnote\r\nsecond\r\n");
    EXPECT_EQ(w().bulletinsText->toPlainText(), "first\nnote\nsecond\n");
    EXPECT_EQ(beacons(), 602u);
}

}  // namespace
}  // namespace tarvik::testing

namespace tarvik::testing {
namespace {

// "Exit" from inside a read's yield closes the window; the file being read
// runs to its end unseen and no further file of the selection is read.
TEST_F(OpenCommandTest, ExitDuringAReadReadsNoFurtherFile) {
    const QString first = capture("a.kss", 300);
    const QString second = capture("b.kss", 5);
    window->show();
    window->setReadYieldInterval(0);
    bool exited = false;
    QTimer poke;
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (beaconsReadSoFar() < 50 || exited) return;
        exited = true;
        window->exitAction->trigger();
    });
    poke.start();
    openKiss({first, second});
    EXPECT_TRUE(exited);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(beacons(), 300u);
    EXPECT_EQ(window->inputPath(), first);
}

}  // namespace
}  // namespace tarvik::testing
