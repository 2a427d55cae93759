// The archive commands of the real window: "Add to archive…" on its thread,
// "Open from archive…" read as a file is, and archives that are refused.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

#include "archive_dialogs.h"
#include "archive_year_view.h"
#include "export_binding.h"
#include "file_adding.h"
#include "frame_builder.h"
#include "main_window.h"
#include "qt_channel_chart.h"
#include "selection_order.h"

namespace tarvik::testing {
namespace {

class ChosenFiles : public OpenDialog {
  public:
    explicit ChosenFiles(QStringList paths) : paths_(std::move(paths)) {}
    OpenDialogAnswer choose(QWidget*, ReaderKind) override {
        return {OpenDialogAnswer::Outcome::Chosen, paths_};
    }

  private:
    QStringList paths_;
};

// Answers "Open from archive…" and keeps the days it was shown.
class ScriptedArchivePrompt : public ArchivePrompt {
  public:
    explicit ScriptedArchivePrompt(std::optional<ArchiveChoice> answer, int* asked = nullptr)
        : answer_(std::move(answer)), asked_(asked) {}
    std::optional<ArchiveChoice> choose(QWidget*, const std::vector<ArchiveDay>& days) override {
        shown = days;
        if (asked_ != nullptr) ++*asked_;
        return answer_;
    }
    std::vector<ArchiveDay> shown;

  private:
    std::optional<ArchiveChoice> answer_;
    int* asked_;
};

QDateTime utc(const char* text) {
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    time.setTimeSpec(Qt::UTC);
    return time;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WindowArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        archivePath = dir.filePath(QStringLiteral("archive.sqlite"));
        window.setArchiveSettings([this] { return archivePath; },
                                  [] { return QStringLiteral("DL0ABC"); });
    }

    // A capture stamped `stamp` of beacons whose batt A voltage reads
    // `first`, first + 1, ... (distinct bytes: each is a frame of its own),
    // and `mems` MEM records.
    QString capture(const QString& name, const std::string& stamp, int beacons, int first,
                    int mems = 0) const {
        Bytes bytes;
        append(bytes, kissTimestamp(stamp));
        for (int i = 0; i < beacons; ++i) {
            ChannelValues v{};
            v[7] = first + i;
            append(bytes, kissEncode(packetFrame(RecordGroup::Beacon, v)));
        }
        for (int i = 0; i < mems; ++i) {
            ChannelValues v{};
            v[40] = first + i;
            append(bytes, kissEncode(packetFrame(RecordGroup::Mem, v)));
        }
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qsizetype>(bytes.size()));
        return path;
    }

    void addToArchive(const QStringList& paths) {
        window.setOpenDialog(std::make_unique<ChosenFiles>(paths));
        QSignalSpy ended(&window, &MainWindow::archiveAddEnded);
        window.addToArchiveAction->trigger();
        ASSERT_TRUE(window.isAddingToArchive() || ended.count() == 1);
        if (ended.count() == 0) {
            ASSERT_TRUE(ended.wait(60000));
        }
        EXPECT_FALSE(window.isAddingToArchive());
    }

    QTemporaryDir dir;
    QString archivePath;
    MainWindow window;
};

// Two files and one that cannot be read: the summary sums the two and names
// the third with its reason; the frames are kept with the station their
// recording names, else the station of the settings.
TEST_F(WindowArchiveTest, AddingFilesSumsThemAndNamesTheFileThatCouldNotBeRead) {
    const QString named = capture("a.kss", "2026-12-01 10:00:00 UTC;QS1GS", 3, 10);
    const QString unnamed = capture("b.kss", "2026-12-02 11:00:00 UTC", 2, 20);
    const QString missing = dir.filePath(QStringLiteral("c.kss"));
    addToArchive({missing, unnamed, named});

    const QString status = window.statusText();
    EXPECT_TRUE(status.startsWith(
        QStringLiteral("5 frames read: 5 new, 0 receptions of frames already kept; not added: ")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(missing)) << status.toStdString();

    FrameArchive archive;
    ASSERT_TRUE(archive.open(toFilesystemPath(archivePath), ArchiveAccess::Read));
    std::vector<ArchiveDay> days;
    ASSERT_TRUE(archive.days(days));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].station, "QS1GS");
    EXPECT_EQ(days[0].frames, 3u);
    EXPECT_EQ(days[1].station, "DL0ABC");
    EXPECT_EQ(days[1].frames, 2u);

    // The same files again add nothing new.
    addToArchive({named, unnamed});
    EXPECT_EQ(window.statusText(),
              QStringLiteral("5 frames read: 0 new, 0 receptions of frames already kept, "
                             "5 already in the archive"));
}

// The same MEM frame heard three times in a pass is one frame in the
// archive: the window says why it shows fewer records than the capture.
TEST_F(WindowArchiveTest, OpeningFromTheArchiveSaysHowManyRepeatedFramesWereKeptOnce) {
    Bytes bytes;
    append(bytes, kissTimestamp("2026-12-01 10:00:00 UTC;QS1GS"));
    ChannelValues mem{};
    mem[40] = 7;
    for (int i = 0; i < 3; ++i) append(bytes, kissEncode(packetFrame(RecordGroup::Mem, mem)));
    ChannelValues beacon{};
    beacon[7] = 12;
    append(bytes, kissEncode(packetFrame(RecordGroup::Beacon, beacon)));
    const QString path = dir.filePath(QStringLiteral("repeats.kss"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    file.close();
    {
        FrameArchive archive;
        ASSERT_TRUE(archive.open(toFilesystemPath(archivePath), ArchiveAccess::ReadWrite));
        ASSERT_TRUE(addFileToArchive(archive, toFilesystemPath(path), ""));
    }
    ArchiveChoice choice;
    choice.span = ArchiveChoice::Span::Range;
    choice.from = utc("2026-12-01T00:00:00");
    choice.to = utc("2026-12-01T23:59:59");
    window.setArchivePrompt(std::make_unique<ScriptedArchivePrompt>(choice));

    window.openFromArchiveAction->trigger();

    EXPECT_EQ(window.statusText(),
              QStringLiteral("archive 2026-12-01: 1 beacon, 1 MEM, 0 ADCS records, 0 bulletins; "
                             "2 repeated frames kept once"));
}

// A range and a station: the window holds that station's records of those
// days, the chart has their times, and the CSV export writes them.
TEST_F(WindowArchiveTest, OpeningARangeOfOneStationShowsAndExportsItsRecords) {
    {
        FrameArchive archive;
        ASSERT_TRUE(archive.open(toFilesystemPath(archivePath), ArchiveAccess::ReadWrite));
        for (const QString& file : {capture("a.kss", "2026-12-01 10:00:00 UTC;QS1GS", 3, 10, 1),
                                    capture("b.kss", "2026-12-01 12:00:00 UTC;DL0ABC", 2, 20),
                                    capture("c.kss", "2026-12-05 09:00:00 UTC;QS1GS", 2, 30)}) {
            ASSERT_TRUE(addFileToArchive(archive, toFilesystemPath(file), ""));
        }
    }
    ArchiveChoice choice;
    choice.span = ArchiveChoice::Span::Range;
    choice.from = utc("2026-12-01T00:00:00");
    choice.to = utc("2026-12-03T23:59:59");
    choice.station = QStringLiteral("QS1GS");
    auto prompt = std::make_unique<ScriptedArchivePrompt>(choice);
    ScriptedArchivePrompt* asked = prompt.get();
    window.setArchivePrompt(std::move(prompt));
    QString savedTo = dir.filePath(QStringLiteral("out.csv"));
    bindExports(window, {.programDirectory = dir.path()},
                [&](const QString&, const QString&, const QString&) { return savedTo; });

    window.openFromArchiveAction->trigger();

    ASSERT_EQ(asked->shown.size(), 3u);
    EXPECT_EQ(asked->shown[1].station, "QS1GS");
    EXPECT_EQ(window.statusText(),
              QStringLiteral("archive 2026-12-01 \u2013 2026-12-03, QS1GS: 3 beacon, 1 MEM, 0 ADCS "
                             "records, 0 bulletins"));
    const RecordStore& store = window.store();
    ASSERT_EQ(store.count(RecordGroup::Beacon), 3u);
    EXPECT_EQ(store.count(RecordGroup::Mem), 1u);
    EXPECT_EQ(store.valueAt(RecordGroup::Beacon, 1, 7), 10);
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 1).substr(0, 19), "2026-12-01 10:00:00");
    EXPECT_TRUE(window.inputPath().isEmpty());

    const ChartState& chart = window.chart().state();
    ASSERT_EQ(chart.rowCount(), 3u);
    ASSERT_EQ(chart.rows.times.size(), 3u);
    EXPECT_EQ(chart.rows.times[0],
              static_cast<double>(utc("2026-12-01T10:00:00").toSecsSinceEpoch()));
    window.widgets().utcBox->setChecked(true);
    EXPECT_EQ(window.chart().state().axis, ChartAxis::Time);

    window.writeCsvAsAction->trigger();
    const QList<QByteArray> lines = contentOf(savedTo).split('\n');
    // Header, three beacons, and the empty rest after the last line end.
    ASSERT_EQ(lines.size(), 5) << window.statusText().toStdString();
    EXPECT_EQ(lines[1].split(';').value(7), "10,00");
    EXPECT_EQ(lines[3].split(';').value(7), "12,00");
}

// An archive that cannot be used is said so, and left byte for byte as it
// was; a missing one is not made by opening it.
TEST_F(WindowArchiveTest, AnArchiveThatIsRefusedIsLeftAsItWas) {
    const struct {
        const char* name;
        QByteArray content;  // empty: no file
    } cases[] = {
        {"not an archive", QByteArray("station notes, not an archive\n").repeated(200)},
        {"missing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(archivePath);
        if (!c.content.isEmpty()) {
            QFile file(archivePath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        const QString capturePath = capture("a.kss", "2026-12-01 10:00:00 UTC;QS1GS", 2, 10);
        window.openFiles({capturePath});
        int asked = 0;
        window.setArchivePrompt(std::make_unique<ScriptedArchivePrompt>(ArchiveChoice{}, &asked));

        window.openFromArchiveAction->trigger();
        EXPECT_EQ(asked, 0);
        // The archive's own message, naming it; nothing was read.
        EXPECT_TRUE(window.statusText().contains(archivePath)) << window.statusText().toStdString();
        EXPECT_FALSE(window.statusText().contains(QStringLiteral("records")));
        // The records of the file read before stay.
        EXPECT_EQ(window.store().count(RecordGroup::Beacon), 2u);
        EXPECT_EQ(window.inputPath(), capturePath);

        if (c.content.isEmpty()) {
            EXPECT_FALSE(QFile::exists(archivePath));
            continue;
        }
        addToArchive({capturePath});
        EXPECT_TRUE(window.statusText().startsWith(QStringLiteral("Nothing added: ")))
            << window.statusText().toStdString();
        EXPECT_EQ(contentOf(archivePath), c.content);
        EXPECT_FALSE(QFile::exists(archivePath + QStringLiteral("-wal")));
    }
}

// The spans of "Open from archive…" as ranges: the relative ones end now,
// the last pass is the archive's, and a range the wrong way round or a last
// pass of an archive without times reads nothing.
TEST(ArchiveRanges, EachSpanReadsItsFrames) {
    const std::int64_t now = utc("2026-12-13T18:00:00").toSecsSinceEpoch();
    const ArchiveRange pass{now - 700, now - 100, ""};
    const struct {
        const char* name;
        ArchiveChoice::Span span;
        const char* from;
        const char* to;
        bool passKnown;
        std::optional<std::int64_t> since;
        std::optional<std::int64_t> until;
        bool reads;
    } cases[] = {
        {"last pass", ArchiveChoice::Span::LastPass, "", "", true, now - 700, now - 100, true},
        {"no last pass", ArchiveChoice::Span::LastPass, "", "", false, {}, {}, false},
        {"last 24 hours", ArchiveChoice::Span::LastDay, "", "", true, now - 86400, now, true},
        {"last 7 days", ArchiveChoice::Span::LastWeek, "", "", true, now - 7 * 86400, now, true},
        {"all", ArchiveChoice::Span::All, "", "", true, {}, {}, true},
        {"range", ArchiveChoice::Span::Range, "2026-12-01T06:00:00", "2026-12-02T06:00:00", true,
         utc("2026-12-01T06:00:00").toSecsSinceEpoch(),
         utc("2026-12-02T06:00:00").toSecsSinceEpoch(), true},
        {"range the wrong way round",
         ArchiveChoice::Span::Range,
         "2026-12-02T00:00:00",
         "2026-12-01T00:00:00",
         true,
         {},
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveChoice choice;
        choice.span = c.span;
        choice.from = utc(c.from);
        choice.to = utc(c.to);
        choice.station = QStringLiteral("QS1GS");
        const std::optional<ArchiveRange> range =
            archiveRangeFor(choice, now, c.passKnown ? std::optional(pass) : std::nullopt);
        ASSERT_EQ(range.has_value(), c.reads);
        if (!range) continue;
        EXPECT_EQ(range->since, c.since);
        EXPECT_EQ(range->until, c.until);
        EXPECT_EQ(range->station, "QS1GS");
    }
}

TEST(ArchiveRanges, TheStatusNamesDaysOrTimesAndTheStation) {
    const std::int64_t day = utc("2026-12-01T00:00:00").toSecsSinceEpoch();
    const std::int64_t lastDay = utc("2026-12-13T00:00:00").toSecsSinceEpoch();
    const struct {
        ArchiveRange range;
        const char* text;
    } cases[] = {
        {{day, lastDay + 86399, "QS1GS"}, "archive 2026-12-01 \u2013 2026-12-13, QS1GS"},
        {{day, day + 86399, ""}, "archive 2026-12-01"},
        {{{}, {}, ""}, "archive 2026-12-01 \u2013 2026-12-13"},
        {{day + 36000, day + 36720, ""}, "archive 2026-12-01 10:00 \u2013 10:12 UTC"},
        {{day + 36000, lastDay + 3600, "DL0ABC"},
         "archive 2026-12-01 10:00 \u2013 2026-12-13 01:00 UTC, DL0ABC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(archiveOpenedText(c.range, day, lastDay + 86399), QString::fromUtf8(c.text));
    }
}

// A click on a day of the table chooses that day of that station.
TEST(ArchiveOpenForm, AClickOnADayChoosesThatDayOfThatStation) {
    const std::int64_t day = utc("2026-12-01T00:00:00").toSecsSinceEpoch();
    ArchiveOpenForm form(nullptr, {{day, "DL0ABC", 4}, {day, "QS1GS", 7}, {day + 86400, "", 2}});
    EXPECT_EQ(form.choice().span, ArchiveChoice::Span::LastPass);
    EXPECT_EQ(form.choice().station, QString());

    auto* table = form.findChild<QTableWidget*>(QStringLiteral("archiveDays"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("QS1GS"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("7"));
    emit table->cellClicked(1, 0);
    const ArchiveChoice choice = form.choice();
    EXPECT_EQ(choice.span, ArchiveChoice::Span::Range);
    EXPECT_EQ(choice.from, utc("2026-12-01T00:00:00"));
    EXPECT_EQ(choice.to, utc("2026-12-01T23:59:59"));
    EXPECT_EQ(choice.station, QStringLiteral("QS1GS"));

    // A day no station named: every station's frames of that day.
    emit table->cellClicked(2, 0);
    EXPECT_EQ(form.choice().from, utc("2026-12-02T00:00:00"));
    EXPECT_EQ(form.choice().station, QString());
}

// From the keyboard: entering the table chooses nothing; the arrows choose the
// day they reach, and Return opens that day.
TEST(ArchiveOpenForm, TheArrowsAndReturnOpenTheDayTheyReach) {
    const std::int64_t day = utc("2017-03-04T00:00:00").toSecsSinceEpoch();
    ArchiveOpenForm form(nullptr, {{day, "", 4}, {day + 86400, "", 7}, {day + 3 * 86400, "", 2}});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* table = form.findChild<QTableWidget*>(QStringLiteral("archiveDays"));
    ASSERT_NE(table, nullptr);
    table->setFocus();
    EXPECT_EQ(form.choice().span, ArchiveChoice::Span::LastPass);
    QTest::keyClick(table, Qt::Key_Up);
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(form.choice().span, ArchiveChoice::Span::Range);
    EXPECT_EQ(form.choice().from, utc("2017-03-04T00:00:00"));
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.choice().from, utc("2017-03-04T00:00:00"));
    EXPECT_EQ(form.choice().to, utc("2017-03-04T23:59:59"));
}


// The year view: each day shaded by its frames of the chosen station; a day
// chosen there with the keyboard or the mouse is that day of that station.
TEST(ArchiveOpenForm, TheYearShowsEachDaysFramesAndOpensTheDayChosenInIt) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const std::int64_t day = utc("2017-03-04T00:00:00").toSecsSinceEpoch();
    const std::int64_t lastYear = utc("2016-12-30T00:00:00").toSecsSinceEpoch();
    ArchiveOpenForm form(nullptr, {{lastYear, "QS1GS", 1},
                                   {day, "DL0ABC", 1200},
                                   {day, "QS1GS", 7},
                                   {day + 2 * 86400, "QS1GS", 2}});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* year = form.findChild<ArchiveYearView*>(QStringLiteral("archiveYear"));
    auto* summary = form.findChild<QLabel*>(QStringLiteral("archiveYearSummary"));
    auto* station = form.findChild<QComboBox*>(QStringLiteral("archiveStation"));
    ASSERT_TRUE(year && summary && station);

    // The latest year, every station's frames.
    EXPECT_EQ(year->year(), 2017);
    EXPECT_EQ(year->currentDay(), QDate(2017, 3, 6));
    EXPECT_EQ(summary->text(), QStringLiteral("2017: 1,209 frames on 2 days"));
    EXPECT_EQ(year->framesOn(QDate(2017, 3, 4)), 1207u);
    // Drawn: a day with frames stands out from one without, and the busier
    // day from the quieter one.
    const QImage drawn = year->grab().toImage();
    const auto colourOf = [&](QDate d) { return drawn.pixelColor(year->dayRect(d).center()); };
    EXPECT_NE(colourOf(QDate(2017, 3, 4)), colourOf(QDate(2017, 3, 5)));
    EXPECT_NE(colourOf(QDate(2017, 3, 4)), colourOf(QDate(2017, 3, 6)));

    station->setCurrentIndex(station->findData(QStringLiteral("QS1GS")));
    EXPECT_EQ(year->framesOn(QDate(2017, 3, 4)), 7u);
    EXPECT_EQ(summary->text(), QStringLiteral("2017: 9 frames on 2 days"));

    // Keyboard: a day up the column is the day before; Return opens it.
    year->setFocus();
    QTest::keyClick(year, Qt::Key_Up);
    QTest::keyClick(year, Qt::Key_Up);
    ArchiveChoice choice = form.choice();
    EXPECT_EQ(choice.span, ArchiveChoice::Span::Range);
    EXPECT_EQ(choice.from, utc("2017-03-04T00:00:00"));
    EXPECT_EQ(choice.to, utc("2017-03-04T23:59:59"));
    EXPECT_EQ(choice.station, QStringLiteral("QS1GS"));

    // Page Up goes to the year before and no further than the archive's first.
    QTest::keyClick(year, Qt::Key_PageUp);
    EXPECT_EQ(year->year(), 2016);
    EXPECT_EQ(summary->text(), QStringLiteral("2016: 1 frame on 1 day"));
    QTest::keyClick(year, Qt::Key_PageUp);
    EXPECT_EQ(year->year(), 2016);
    EXPECT_FALSE(form.findChild<QToolButton*>(QStringLiteral("archiveYearBefore"))->isEnabled());

    // The mouse: a click chooses, a double click opens.
    const QPoint lastDay = year->dayRect(QDate(2016, 12, 30)).center();
    QTest::mouseClick(year, Qt::LeftButton, {}, lastDay);
    EXPECT_EQ(form.choice().from, utc("2016-12-30T00:00:00"));
    EXPECT_EQ(form.result(), 0);
    QTest::mouseDClick(year, Qt::LeftButton, {}, lastDay);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.choice().to, utc("2016-12-30T23:59:59"));
    EXPECT_EQ(form.choice().station, QStringLiteral("QS1GS"));
    QLocale::setDefault(before);
}

// A day chosen in the table is the year view's current day too.
TEST(ArchiveOpenForm, TheTablesDayIsTheYearsCurrentDay) {
    const std::int64_t day = utc("2016-06-01T00:00:00").toSecsSinceEpoch();
    ArchiveOpenForm form(nullptr, {{day, "", 4}, {utc("2017-01-02T00:00:00").toSecsSinceEpoch(), "", 7}});
    auto* year = form.findChild<ArchiveYearView*>(QStringLiteral("archiveYear"));
    auto* table = form.findChild<QTableWidget*>(QStringLiteral("archiveDays"));
    ASSERT_TRUE(year && table);
    EXPECT_EQ(year->year(), 2017);
    emit table->cellClicked(0, 0);
    EXPECT_EQ(year->year(), 2016);
    EXPECT_EQ(year->currentDay(), QDate(2016, 6, 1));
}

}  // namespace
}  // namespace tarvik::testing
