// Files dropped on the window and the recent selections of the File menu.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QUrl>

#include "channel_chart.h"
#include "dump_view.h"
#include "qt_channel_chart.h"
#include "value_box.h"
#include "window_fixture.h"

namespace tarvik::testing {
namespace {

class DesktopTest : public WindowTest {
  protected:
    QString capture(const QString& name, int voltage) {
        Bytes bytes;
        addRecord(bytes, RecordGroup::Beacon, values({{7, voltage}}));
        return write(name, bytes);
    }
    QString serverLog(const QString& name, int voltage) {
        const std::string line = serverLogLine(
            "2017-03-04 10:15:00", packetFrame(RecordGroup::Beacon, values({{7, voltage}})));
        return writeText(name, line + "\r\n");
    }

    // A drag of `mime` over `target` and, when the window takes it, its drop;
    // Qt hands the enter to the nearest widget that takes drops, and the drop
    // to the one that took the enter.
    bool drop(QWidget* target, const QMimeData& mime) {
        QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(target->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton,
                           {});
        QApplication::sendEvent(target, &dropped);
        QApplication::processEvents();
        return dropped.isAccepted();
    }
    static void setFiles(QMimeData& mime, const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
    }
    std::size_t beacons() const { return window->store().count(RecordGroup::Beacon); }
};

// Wherever the files land they are read as the command line reads them:
// ".log" as a server log, anything else as a KISS capture, sorted, with the
// same report; the text views do not paste the names.
TEST_F(DesktopTest, DroppedFilesAreReadLikeCommandLineNames) {
    const QString kiss = capture("b.kss", 20);
    const QString log = serverLog("A-71523.log", 10);
    const QString other = capture("c.bin", 30);
    window->show();

    // The expected outcome: the same names given on the command line.
    MainWindow reference;
    reference.openFiles({other, log, kiss});
    const QString report = reference.statusText();
    ASSERT_EQ(reference.store().count(RecordGroup::Beacon), 3u);

    struct Target {
        const char* name;
        std::function<QWidget*()> widget;
    };
    const Target targets[] = {
        {"window", [&] { return static_cast<QWidget*>(window.get()); }},
        {"status line", [&] { return static_cast<QWidget*>(w().statusLine); }},
        {"value box", [&] { return static_cast<QWidget*>(w().valueBoxes[7]); }},
        {"chart", [&] { return w().chart->viewport(); }},
        {"bulletins",
         [&] {
             w().tabs->setCurrentIndex(3);
             return w().bulletinsText->viewport();
         }},
        {"dump",
         [&] {
             w().tabs->setCurrentIndex(4);
             return w().dump->viewport();
         }},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        window->openFiles({});  // empties the records
        ASSERT_EQ(beacons(), 0u);
        QMimeData mime;
        setFiles(mime, {other, log, kiss});
        ASSERT_TRUE(drop(t.widget(), mime));
        EXPECT_EQ(window->selectionList(), reference.selectionList());
        EXPECT_EQ(window->statusText(), report);
        ASSERT_EQ(beacons(), 3u);
        EXPECT_EQ(window->store().valueAt(RecordGroup::Beacon, 1, 7), 10);
        EXPECT_EQ(window->store().valueAt(RecordGroup::Beacon, 3, 7), 30);
        EXPECT_FALSE(w().bulletinsText->toPlainText().contains(QStringLiteral("file:")));
        EXPECT_TRUE(dialog->asked.empty());
    }
}

TEST_F(DesktopTest, DragsWithoutLocalFilesAreRefused) {
    window->show();
    QMimeData text;
    text.setText(QStringLiteral("/tmp/a.kss"));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://127.0.0.1/a.kss"))});
    for (const QMimeData* mime : {&text, &remote}) {
        EXPECT_FALSE(drop(window.get(), *mime)) << mime->formats().join(u',').toStdString();
    }
    EXPECT_TRUE(window->selectionList().isEmpty());
}

TEST_F(DesktopTest, TheEmptyWindowTellsHowToOpenAFile) {
    EXPECT_EQ(window->statusText(), QString());
    EXPECT_EQ(w().statusLine->placeholderText(), openHintText());
    EXPECT_TRUE(openHintText().contains(QStringLiteral("File menu")));
    EXPECT_TRUE(openHintText().contains(QStringLiteral("drop")));
}

// Each selection, from a dialog, the command line or a drop, goes first in
// "Recent Files"; choosing one reads it again with the readers it had.
TEST_F(DesktopTest, RecentFilesReopenTheirSelection) {
    const QString a = capture("a.kss", 1);
    const QString b = capture("b.kss", 2);
    const QString log = serverLog("c-71523.log", 3);
    EXPECT_FALSE(window->recentMenu->isEnabled());

    // A .log chosen in the KISS dialog is read as a capture, and holds no frame then.
    openKiss({b, a, log});
    window->openFiles({log});
    QList<QAction*> items = window->recentMenu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&1 c-71523.log"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("&2 a.kss + 2 more"));

    items[1]->trigger();
    EXPECT_EQ(window->selectionList(), (QStringList{a, b, log}));
    EXPECT_EQ(beacons(), 2u);
    EXPECT_TRUE(window->statusText().endsWith(
        QStringLiteral("no TARVIK-2 frame in %1 (dropped %2 bytes before the first frame)")
            .arg(log)
            .arg(QFileInfo(log).size())))
        << window->statusText().toStdString();
    // It moved to the top; nothing was doubled.
    items = window->recentMenu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&1 a.kss + 2 more"));

    window->recentMenu->actions()[1]->trigger();
    EXPECT_EQ(beacons(), 1u);
    EXPECT_EQ(window->store().valueAt(RecordGroup::Beacon, 1, 7), 3);
}

TEST_F(DesktopTest, RecentFilesKeepTheLastTenAcrossRuns) {
    const QString settings = dir.filePath(QStringLiteral("config/recent.ini"));
    window->setRecentFilesFile(settings);
    QStringList paths;
    for (int i = 0; i < 12; ++i) paths << capture(QStringLiteral("p%1.kss").arg(i), i);
    for (const QString& path : paths) window->openFiles({path});
    window->openFiles({paths[5], paths[4]});

    MainWindow later;
    later.setRecentFilesFile(settings);
    const QList<RecentSelection>& kept = later.recentFiles().selections();
    ASSERT_EQ(kept.size(), RecentFiles::kLimit);
    EXPECT_EQ(kept, window->recentFiles().selections());
    EXPECT_EQ(kept[0],
              (RecentSelection{{paths[4], ReaderKind::Auto}, {paths[5], ReaderKind::Auto}}));
    EXPECT_EQ(kept[1], (RecentSelection{{paths[11], ReaderKind::Auto}}));
    EXPECT_EQ(kept[9], (RecentSelection{{paths[3], ReaderKind::Auto}}));
    EXPECT_EQ(later.recentMenu->actions().size(), RecentFiles::kLimit);
    EXPECT_EQ(later.recentMenu->actions()[9]->text(), QStringLiteral("1&0 p3.kss"));
}

TEST(RecentMenuTextTest, NumbersNamesAndCounts) {
    const struct {
        qsizetype index;
        RecentSelection selection;
        const char* text;
    } cases[] = {
        {0, {{QStringLiteral("/data/pass.kss"), ReaderKind::Kiss}}, "&1 pass.kss"},
        {8, {{QStringLiteral("/d/x.log"), ReaderKind::ServerLog}}, "&9 x.log"},
        {9, {{QStringLiteral("/d/x.kss"), ReaderKind::Kiss}}, "1&0 x.kss"},
        {1, {{QStringLiteral("/d/R&D.kss"), ReaderKind::Kiss}}, "&2 R&&D.kss"},
        {2,
         {{QStringLiteral("/d/a.kss"), ReaderKind::Kiss},
          {QStringLiteral("/d/b.kss"), ReaderKind::Kiss},
          {QStringLiteral("/d/c.log"), ReaderKind::ServerLog}},
         "&3 a.kss + 2 more"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recentMenuText(c.index, c.selection), QString::fromUtf8(c.text));
    }
}

// Selections whose first files share a name show enough of their folders to
// tell them apart; the others keep the name alone.
TEST(RecentMenuTextTest, SameNamesShowTheirFolders) {
    const auto one = [](const char* path) {
        return RecentSelection{{QString::fromUtf8(path), ReaderKind::Kiss}};
    };
    const struct {
        QList<RecentSelection> selections;
        QStringList texts;
    } cases[] = {
        {{one("/data/north/pass.kss"), one("/data/south/pass.kss"), one("/data/other.kss")},
         {"&1 \u2026/north/pass.kss", "&2 \u2026/south/pass.kss", "&3 other.kss"}},
        {{one("/a/x/2017/pass.kss"), one("/b/x/2017/pass.kss")},
         {"&1 /a/x/2017/pass.kss", "&2 /b/x/2017/pass.kss"}},
        // Told apart already by what they hold.
        {{one("/d/a.kss"), {{"/d/a.kss", ReaderKind::Kiss}, {"/d/b.kss", ReaderKind::Kiss}}},
         {"&1 a.kss", "&2 a.kss + 1 more"}},
        {{one("/d/R&D/p.kss"), one("/e/R&D/p.kss"), one("/d/x/p.kss")},
         {"&1 /d/R&&D/p.kss", "&2 /e/R&&D/p.kss", "&3 \u2026/x/p.kss"}},
    };
    for (const auto& c : cases) EXPECT_EQ(recentMenuTexts(c.selections), c.texts);
}

TEST_F(DesktopTest, RecentFilesOfTheSameNameCanBeToldApart) {
    QDir(dir.path()).mkpath(QStringLiteral("north"));
    QDir(dir.path()).mkpath(QStringLiteral("south"));
    window->openFiles({capture("north/pass.kss", 1)});
    window->openFiles({capture("south/pass.kss", 2)});
    const QList<QAction*> items = window->recentMenu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&1 \u2026/south/pass.kss"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("&2 \u2026/north/pass.kss"));
}

}  // namespace
}  // namespace tarvik::testing
