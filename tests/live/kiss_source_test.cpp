// KISS sources against a loopback TCP server and a pseudo-terminal standing in
// for a serial port.
#include "kiss_source.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "frame_builder.h"
#include "recording_listener.h"

namespace tarvik {
namespace {

using testing::Bytes;

Bytes beacon(double charge) { return testing::beaconWithCharge(charge); }

// Channel 5 of each beacon, oldest first; positions run from 1 to count, so an empty store gives
// an empty list.
std::vector<double> charges(const RecordStore& store) {
    std::vector<double> out;
    for (std::size_t n = 1; n <= store.count(RecordGroup::Beacon); ++n) {
        out.push_back(store.valueAt(RecordGroup::Beacon, n, 5));
    }
    return out;
}

QByteArray bytes(const Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())};
}

struct Receiver {
    RecordStore store;
    testing::RecordingListener listener;
    // Members are built in the order declared, so store and listener exist before the stream that
    // uses them, and the stream before the source.
    LiveStream stream{store, listener};
    KissSource source{stream};
};

// A server that takes one connection at a time.
struct Tnc {
    QTcpServer server;
    QTcpSocket* client = nullptr;
    // Port 0 is the default, so the system picks a free port and settings() reads it back.
    Tnc() { EXPECT_TRUE(server.listen(QHostAddress::LocalHost)); }
    KissSourceSettings settings() const {
        KissSourceSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.serverPort();
        return s;
    }
    bool accept(int ms = 5000) {
        // A connection that is already pending is taken at once; otherwise qWaitFor keeps the
        // event loop turning while it waits, so the source's connect can go ahead.
        if (!server.waitForNewConnection(0)) {
            if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, ms)) return false;
        }
        client = server.nextPendingConnection();
        return client != nullptr;
    }
    void send(const QByteArray& data) {
        // flush pushes the bytes out now instead of at the next turn of the event loop.
        client->write(data);
        client->flush();
    }
};

TEST(KissSource, TcpStreamSentByteByByteDecodesAsFromAFile) {
    Bytes stream{0x41, 0x42};  // junk before the first FEND
    for (double c : {11.0, 22.0, 33.0}) testing::append(stream, testing::kissEncode(beacon(c)));
    Bytes withFend = beacon(44);
    // FEND and FESC inside the frame force escapes, so charge 44 only comes back if the reader
    // undoes them.
    testing::putByte(withFend, 40, 0xC0);
    testing::putByte(withFend, 41, 0xDB);
    testing::append(stream, testing::kissEncode(withFend));

    Tnc tnc;
    Receiver rx;
    rx.source.start(tnc.settings());
    ASSERT_TRUE(tnc.accept());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.source.state() == KissSource::State::Connected; }));
    // One byte per write with events handled in between splits frames at every point, escape pairs
    // included.
    for (std::uint8_t b : stream) {
        tnc.send(QByteArray(1, static_cast<char>(b)));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.store.count(RecordGroup::Beacon) == 4; }, 5000));
    EXPECT_EQ(charges(rx.store), (std::vector<double>{11, 22, 33, 44}));
    EXPECT_TRUE(rx.source.stateText().startsWith(QStringLiteral("connected to 127.0.0.1:")));
}

TEST(KissSource, ALostConnectionIsRetriedWithAGrowingPauseAndKeepsWhatCame) {
    Tnc tnc;
    Receiver rx;
    rx.source.start(tnc.settings());
    ASSERT_TRUE(tnc.accept());
    const QByteArray f = bytes(testing::kissEncode(beacon(11)));
    // The second copy is cut after 30 bytes, so a frame is still open when the link drops.
    tnc.send(f + f.left(30));  // the TNC goes away in the middle of the second frame
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.store.count(RecordGroup::Beacon) == 1; }));
    // abort drops the connection at once, without a graceful close.
    tnc.client->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.source.state() == KissSource::State::Waiting; }));
    EXPECT_TRUE(rx.source.stateText().contains(QStringLiteral("waiting to reconnect in 1 s")))
        << rx.source.stateText().toStdString();
    // Pauses double: the wait now shown is 1 s, and the one after it would be 2 s.
    EXPECT_EQ(rx.source.retryPauseMs(), 2000);  // the next pause, should this attempt fail too

    ASSERT_TRUE(tnc.accept(5000));  // back after the pause
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.source.state() == KissSource::State::Connected; }));
    // A successful connect puts the pause back to its first value.
    EXPECT_EQ(rx.source.retryPauseMs(), KissSource::kFirstPauseMs);
    tnc.send(bytes(testing::kissEncode(beacon(22))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.store.count(RecordGroup::Beacon) == 2; }));
    EXPECT_EQ(charges(rx.store), (std::vector<double>{11, 22}));  // the fragment left no record
}

TEST(KissSource, GarbageOverlongFramesAndSilenceKeepTheReaderWorking) {
    Tnc tnc;
    Receiver rx;
    rx.source.start(tnc.settings());
    ASSERT_TRUE(tnc.accept());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.source.state() == KissSource::State::Connected; }));
    Bytes overlong = beacon(11);
    // resize pads the frame with 0x55 up to 600 bytes.
    overlong.resize(600, 0x55);  // 600 bytes: kept to the buffer's size, decoded from what it holds
    QByteArray garbage(4096, '\0');
    // 37 is odd, so i*37 mod 256 runs through all 256 byte values, 0xC0 and 0xDB among them, 16
    // times over 4096 bytes.
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 37) & 0xFF);
    tnc.send(garbage);
    tnc.send(bytes(testing::kissEncode(overlong)));
    // The trailing FEND closes whatever frame the garbage left open before the last beacon is
    // sent.
    tnc.send(garbage + QByteArray(1, '\xC0'));
    QTest::qWait(1500);  // silence is no failure
    EXPECT_EQ(rx.source.state(), KissSource::State::Connected);
    tnc.send(bytes(testing::kissEncode(beacon(22))));
    // Garbage and the overlong frame may add records of their own, so the test waits for the last
    // charge to be 22, not for a count.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto c = charges(rx.store);
        return !c.empty() && c.back() == 22;
    }, 5000));
    EXPECT_EQ(rx.source.state(), KissSource::State::Connected);
}

TEST(KissSource, NobodyListeningMeansWaitingNotFailing) {
    quint16 port;
    {
        // The probe is closed when the block ends, so nothing listens on that port and connects to
        // it are refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    Receiver rx;
    KissSourceSettings s;
    s.port = port;
    rx.source.start(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.source.state() == KissSource::State::Waiting; }));
    EXPECT_TRUE(rx.source.stateText().contains(QStringLiteral("refused"))) << rx.source.stateText().toStdString();
    // stop works from Waiting too and leaves the source Stopped at once.
    rx.source.stop();
    EXPECT_EQ(rx.source.state(), KissSource::State::Stopped);
}

// While nobody answers, the state changes at each attempt only: the
// countdown moves on by its own signal, not by a change of state.
TEST(KissSource, WaitingChangesStateOnlyAtEachAttempt) {
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    Receiver rx;
    QSignalSpy changes(&rx.source, &KissSource::stateChanged);
    QSignalSpy ticks(&rx.source, &KissSource::countdownTicked);
    KissSourceSettings s;
    s.port = port;
    rx.source.start(s);
    // Three refused attempts: after 1 s and 2 s of waiting.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Pauses go 1 s, 2 s, 4 s: the next pause reads 8000 only after the third refused
            // attempt, so six state changes, connecting and waiting three times.
            return rx.source.retryPauseMs() == 8000 &&
                   rx.source.state() == KissSource::State::Waiting;
        },
        20000));
    QStringList seen;
    for (const QList<QVariant>& change : changes)
        seen << change.at(0).toString().section(u';', -1).trimmed();
    EXPECT_EQ(seen.size(), 6) << seen.join(u'|').toStdString();
    for (int i = 0; i + 1 < seen.size(); i += 2) {
        EXPECT_TRUE(seen[i].startsWith(QStringLiteral("connecting to"))) << seen[i].toStdString();
        EXPECT_TRUE(seen[i + 1].startsWith(QStringLiteral("waiting to reconnect")))
            << seen[i + 1].toStdString();
    }
    // The 1 s wait may end before a tick, so at least one tick is only asked of the 2 s wait.
    EXPECT_GE(ticks.size(), 1);  // the 2 s wait had its countdown
}

// A listener whose queue of connections is full: the system drops every
// further attempt unanswered, as a host behind a silent firewall does.
struct SilentListener {
    int listener = -1;
    int filler = -1;
    quint16 port = 0;
    SilentListener() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
        // A backlog of 0 leaves room for one connection; the filler takes it, so later attempts
        // get no answer at all instead of a refusal.
        EXPECT_EQ(::listen(listener, 0), 0);
        EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port = ntohs(address.sin_port);
        filler = ::socket(AF_INET, SOCK_STREAM, 0);  // takes the one place, never accepted
        EXPECT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), size), 0);
    }
    ~SilentListener() {
        ::close(filler);
        ::close(listener);
    }
};

TEST(KissSource, AnAttemptWithoutAnswerIsGivenUpAndRetried) {
    SilentListener silent;
    Receiver rx;
    // With a 300 ms limit the reason reads 0.3 s, and the test needs no long wait.
    rx.source.setConnectTimeoutMs(300);
    KissSourceSettings s;
    s.port = silent.port;
    rx.source.start(s);
    // start returns before the attempt ends, so the source is still connecting.
    EXPECT_EQ(rx.source.state(), KissSource::State::Connecting);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rx.source.state() == KissSource::State::Waiting; }, 10000))
        << rx.source.stateText().toStdString();
    EXPECT_EQ(rx.source.reason(), QStringLiteral("no answer within 0.3 s"));
    // Retried as after a lost connection, and given up again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The second timeout after the 1 s and 2 s pauses leaves 4000 as the next pause.
            return rx.source.retryPauseMs() == 4000 &&
                   rx.source.state() == KissSource::State::Waiting;
        },
        10000))
        << rx.source.stateText().toStdString();
}

TEST(KissSource, SerialPortThroughAPseudoTerminal) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);

    Receiver rx;
    KissSourceSettings s;
    s.kind = KissSourceSettings::Kind::Serial;
    s.device = QString::fromLocal8Bit(name);
    s.baud = 9600;
    rx.source.start(s);
    // Opening the serial device happens within start, so the source is connected before start
    // returns.
    ASSERT_EQ(rx.source.state(), KissSource::State::Connected) << rx.source.stateText().toStdString();
    Bytes stream = testing::kissEncode(beacon(11));
    testing::append(stream, testing::kissEncode(beacon(22)));
    // Bytes written to the master side arrive as input on the slave device the source opened.
    ASSERT_EQ(::write(master, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rx.store.count(RecordGroup::Beacon) == 2; }, 5000));
    EXPECT_EQ(charges(rx.store), (std::vector<double>{11, 22}));
    rx.source.stop();
    ::close(slave);
    ::close(master);
}

}  // namespace
}  // namespace tarvik
