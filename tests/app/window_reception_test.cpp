// The window while frames arrive: a frame that comes alone is shown at once,
// and files opened meanwhile ask first (every way of opening), so that live
// frames never mix into a file's records.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <vector>

#include "main_window.h"
#include "frame_builder.h"
#include "receive_binding.h"

namespace tarvik {
namespace {

QByteArray bytes(const testing::Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())};
}

// The file dialog's answer for each command: the capture, or the log for "Open Serverlog".
class ChoosingDialog : public OpenDialog {
  public:
    ChoosingDialog(QString capture, QString log)
        : capture_(std::move(capture)), log_(std::move(log)) {}
    OpenDialogAnswer choose(QWidget*, ReaderKind kind) override {
        return {OpenDialogAnswer::Outcome::Chosen,
                {kind == ReaderKind::ServerLog ? log_ : capture_}};
    }

  private:
    QString capture_;
    QString log_;
};

struct Receiving {
    QTemporaryDir dir;
    MainWindow window;
    ReceiveBinding* binding = nullptr;
    QTcpServer tnc;
    QTcpSocket* client = nullptr;
    bool answer = false;
    int asked = 0;
    QString capture;
    QString log;

    Receiving() {
        capture = dir.filePath(QStringLiteral("pass.kss"));
        log = dir.filePath(QStringLiteral("pass-71523.log"));
        QFile c(capture);
        EXPECT_TRUE(c.open(QIODevice::WriteOnly));
        c.write(bytes(testing::kissEncode(testing::beaconWithCharge(7))));
        c.close();
        QFile l(log);
        EXPECT_TRUE(l.open(QIODevice::WriteOnly));
        l.write(QByteArray::fromStdString(
            testing::serverLogLine("2017-03-04 10:15:00", testing::beaconWithCharge(7)) + "\r\n"));
        l.close();
        window.setOpenDialog(std::make_unique<ChoosingDialog>(capture, log));

        EXPECT_TRUE(tnc.listen(QHostAddress::LocalHost));
        auto settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("tarvik2.ini")),
                                                    QSettings::IniFormat);
        settings->setValue(QStringLiteral("receive/recordingFolder"),
                           dir.filePath(QStringLiteral("rec")));
        ReceivePrompts prompts;
        prompts.stopReceptionToOpen = [this] {
            ++asked;
            return answer;
        };
        binding = new ReceiveBinding(window, std::move(settings), prompts,
                                     dir.filePath(QStringLiteral("queue")));
    }

    void connect() {
        KissSourceSettings s;
        s.port = tnc.serverPort();
        binding->connectTo(s, QStringLiteral("GS1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.hasPendingConnections(); }, 5000));
        client = tnc.nextPendingConnection();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return binding->source()->state() == KissSource::State::Connected; }));
    }

    // Connected, with one live beacon (charge 11) shown.
    void receiveOneFrame() {
        ASSERT_NO_FATAL_FAILURE(connect());
        client->write(bytes(testing::kissEncode(testing::beaconWithCharge(11))));
        client->flush();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window.store().count(RecordGroup::Beacon) == 1; }, 5000));
    }

    void drop() {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(capture)});
        QDragEnterEvent enter(window.rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(window.rect().center()), Qt::CopyAction, &mime, Qt::LeftButton,
                           {});
        QApplication::sendEvent(&window, &dropped);
        // The drop is read once the drop is over.
        QApplication::processEvents();
    }
};

TEST(OpenWhileReceiving, EveryWayOfOpeningAsksAndOnlyYesStopsTheReception) {
    const struct {
        const char* way;
        std::function<void(Receiving&)> open;
    } ways[] = {
        {"File, Open KISS File", [](Receiving& r) { r.window.openKissAction->trigger(); }},
        {"File, Open Serverlog", [](Receiving& r) { r.window.openServerLogAction->trigger(); }},
        {"File, Open...", [](Receiving& r) { r.window.openAnyAction->trigger(); }},
        {"File, Recent Files, 1",
         [](Receiving& r) { r.window.recentMenu->actions().front()->trigger(); }},
        {"a drop on the window", [](Receiving& r) { r.drop(); }},
        {"the command line", [](Receiving& r) { r.window.openFiles({r.capture}); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        Receiving r;
        // The selection of the last run, for Recent Files.
        r.window.openFiles({r.capture});
        ASSERT_NO_FATAL_FAILURE(r.receiveOneFrame());

        r.answer = false;
        w.open(r);
        EXPECT_EQ(r.asked, 1);
        EXPECT_TRUE(r.binding->receiving());
        ASSERT_EQ(r.window.store().count(RecordGroup::Beacon), 1u);
        EXPECT_EQ(r.window.store().valueAt(RecordGroup::Beacon, 1, 5), 11);

        r.answer = true;
        w.open(r);
        EXPECT_EQ(r.asked, 2);
        EXPECT_FALSE(r.binding->receiving());
        // The file's record alone, whatever arrives afterwards.
        r.client->write(bytes(testing::kissEncode(testing::beaconWithCharge(22))));
        r.client->flush();
        QTest::qWait(50);
        ASSERT_EQ(r.window.store().count(RecordGroup::Beacon), 1u);
        EXPECT_EQ(r.window.store().valueAt(RecordGroup::Beacon, 1, 5), 7);
    }
}

// A frame that comes while no refresh is due is on screen in the very step
// that read it, with no timer between: two in quick succession as well.
TEST(LiveRefresh, AFrameThatComesAloneIsShownAtOnce) {
    Receiving r;
    ASSERT_NO_FATAL_FAILURE(r.connect());
    std::size_t seen = 0;
    std::vector<bool> shownAtOnce;
    // Connected after the binding's own handler: runs once it has done its part.
    QObject::connect(r.binding->source(), &KissSource::received, &r.window, [&] {
        const std::size_t count = r.window.store().count(RecordGroup::Beacon);
        if (count == seen) return;
        seen = count;
        shownAtOnce.push_back(r.window.widgets().frameCounter->text() ==
                              QStringLiteral("#%1 / %1").arg(count));
    });
    for (double charge : {11.0, 22.0}) {
        r.client->write(bytes(testing::kissEncode(testing::beaconWithCharge(charge))));
        r.client->flush();
        const std::size_t want = shownAtOnce.size() + 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownAtOnce.size() == want; }, 5000));
    }
    EXPECT_EQ(shownAtOnce, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace tarvik
