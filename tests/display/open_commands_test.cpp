// The two open commands, driven through a dialog that answers from a script.
#include <QAction>
#include <QApplication>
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
    EXPECT_EQ(window->statusText(), c);
    EXPECT_EQ(w().Text2->text(), "#1 / 6");
    EXPECT_EQ(window->selectedChannel(), 5);
    EXPECT_TRUE(w().Option1[5]->isChecked());
    EXPECT_EQ(w().HScroll1->value(), 1);
    EXPECT_EQ(box(7), "10");
    EXPECT_EQ(w().Text5->toPlainText(), "");
    EXPECT_EQ(window->chart().state().rowCount(), 6u);
}

TEST_F(OpenCommandTest, CancellingTheFirstDialogReadsNothing) {
    window->MenuFileOpen_Click();
    EXPECT_EQ(dialog->asked.size(), 1u);
    EXPECT_EQ(beacons(), 0u);
    EXPECT_EQ(w().Text2->text(), "");
    EXPECT_EQ(window->inputPath(), "");
}

TEST_F(OpenCommandTest, CancellingALaterDialogReadsTheKeptSelectionAgain) {
    Bytes bytes;
    addRecord(bytes, RecordGroup::Beacon, values({{5, 1}}));
    append(bytes, kissEncode(bulletinFrame("hello")));
    const QString path = write("pass.kss", bytes);
    openKiss({path});
    EXPECT_EQ(window->store().bulletins(), "hello\r\n");

    // What the user types into the bulletins view becomes part of the text.
    w().Text6->moveCursor(QTextCursor::End);
    w().Text6->insertPlainText("note\n");
    window->MenuFileOpen_Click();  // cancelled
    EXPECT_EQ(beacons(), 1u);
    EXPECT_EQ(w().Text2->text(), "#1 / 1");
    EXPECT_EQ(window->store().bulletins(), "hello\r\nnote\r\nhello\r\n");
    EXPECT_EQ(w().Text6->toPlainText(), "hello\nnote\nhello\n");
}

// A capture whose bytes hold bare LFs would be rewritten by the log repair.
TEST_F(OpenCommandTest, ACancelledLogDialogReadsKeptCapturesAsCaptures) {
    Bytes bytes;
    addRecord(bytes, RecordGroup::Beacon, values({{5, 10}, {6, 10}}));  // 0x0A bytes
    const QString path = write("pass.kss", bytes);
    openKiss({path});
    window->MnuOpenServerLog_Click();  // cancelled
    EXPECT_EQ(dialog->asked.back(), ReaderKind::ServerLog);
    EXPECT_EQ(beacons(), 1u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_EQ(onDisk, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size())));
}

TEST_F(OpenCommandTest, TooManyNamesForTheDialogsRoomAreRefused) {
    const QString kept = capture("kept.kss", 1);
    openKiss({kept});
    QStringList many;
    for (int i = 0; i < 100; ++i) many.append(dir.filePath(QString("capture-%1.kss").arg(i, 12, 10, QChar('0'))));
    ASSERT_GT(selectionTextLength(many), kSelectionTextRoom);
    openKiss(many);
    EXPECT_EQ(dialog->tooManyTold, 1);
    EXPECT_EQ(beacons(), 0u);
    EXPECT_EQ(window->selectionList(), QStringList{kept});
}

TEST(SelectionText, DirectoryAndBareNamesEachEndWithANul) {
    EXPECT_EQ(selectionTextLength({}), 0);
    EXPECT_EQ(selectionTextLength({"/data/a.kss"}), 11 + 2);
    // "/data" NUL "a.kss" NUL "bb.kss" NUL NUL
    EXPECT_EQ(selectionTextLength({"/data/a.kss", "/data/bb.kss"}), 5 + 1 + 6 + 7 + 1);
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
    EXPECT_EQ(w().Text2->text(), "#1 / 3");
    EXPECT_EQ(box(5), "41");
    EXPECT_EQ(window->store().timestampAt(RecordGroup::Beacon, 2), "2017-03-04 10:15:02 UTC");
}

TEST_F(OpenCommandTest, AnUnreadableLogDoesNotStopLaterFiles) {
    const QString missing = dir.filePath("a-missing.log");
    std::string line = serverLogLine("2017-03-04 10:15:00",
                                     packetFrame(RecordGroup::Beacon, values({{5, 1}})));
    const QString good = writeText("b.log", line + "\r\n");
    openLog({good, missing});
    EXPECT_EQ(beacons(), 1u);
    EXPECT_EQ(window->inputPath(), good);
}

TEST_F(OpenCommandTest, CommandLineNamesPickTheReaderByTheirEnding) {
    const QString kiss = capture("a.kss", 2);
    const std::string line = serverLogLine("2017-03-04 10:15:00",
                                           packetFrame(RecordGroup::Beacon, values({{7, 9}})));
    const QString log = writeText("b.LOG", line + "\r\n");
    window->openFiles({log, kiss});
    EXPECT_EQ(beacons(), 3u);
    EXPECT_EQ(beaconVoltage(3), 9);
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
        if (beacons() < 100) return;
        poke.stop();
        countWhenRefused = beacons();
        window->MenuFileOpen_Click();
        window->MnuOpenServerLog_Click();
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
        if (beacons() < 50 || exited) return;
        exited = true;
        window->MenuFileExit->trigger();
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
