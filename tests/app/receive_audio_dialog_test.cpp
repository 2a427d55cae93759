// The "From audio…" dialog before reception: sound cards by their
// descriptions and the chosen input's level, live, on the soundmodem's scale.
// The sound card is ALSA's file plugin reading a sine the test wrote, named in
// an ALSA configuration of a temporary home; UDP audio comes over loopback.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <functional>
#include <numbers>

#include "audio_settings.h"
#include "input_level.h"
#include "receive_audio_dialog.h"

namespace tarvik {
namespace {

// A 1 kHz sine of `amplitude` at 48 kHz, a tenth of a second, raw 16-bit.
QByteArray sineBytes(double amplitude) {
    QByteArray bytes;
    for (int i = 0; i < 4800; ++i) {
        const auto s = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0)));
        bytes.append(static_cast<char>(s & 0xff)).append(static_cast<char>((s >> 8) & 0xff));
    }
    return bytes;
}

// "testcard": capture reads the sine (ALSA goes on giving its last samples
// after the file's end); the home is the test's while this lives.
struct TestCard {
    QTemporaryDir home;
    QByteArray savedHome = qgetenv("HOME");
    bool ready = false;

    explicit TestCard(double amplitude) {
        QFile sine(home.filePath(QStringLiteral("sine.raw")));
        QFile config(home.filePath(QStringLiteral(".asoundrc")));
        ready = home.isValid() && sine.open(QIODevice::WriteOnly) &&
                sine.write(sineBytes(amplitude)) == 9600 && config.open(QIODevice::WriteOnly) &&
                config.write(QStringLiteral("pcm.testcard {\n"
                                            "  type file\n"
                                            "  slave.pcm null\n"
                                            "  file \"/dev/null\"\n"
                                            "  infile \"%1\"\n"
                                            "  format \"raw\"\n"
                                            "  hint { show on description \"Test card, line in\" }\n"
                                            "}\n")
                                 .arg(sine.fileName())
                                 .toUtf8()) > 0;
        qputenv("HOME", home.path().toLocal8Bit());
    }
    ~TestCard() { qputenv("HOME", savedHome); }
};

std::string missingArecord() {
    return QStandardPaths::findExecutable(QStringLiteral("arecord")).isEmpty()
               ? "arecord is not installed (alsa-utils)"
               : "";
}

// Opens the dialog as the window does, lets `look` work in it, cancels it if
// `look` left it open, and gives the dialog's answer.
std::optional<std::pair<AudioSettings, QString>> openDialog(const AudioSettings& last,
                                                            const std::function<void(QDialog&)>& look) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        shown = true;
        look(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    auto answer = askAudio(nullptr, last, QStringLiteral("GS1"));
    EXPECT_TRUE(shown);
    return answer;
}

QProgressBar* meterOf(QDialog& dialog) {
    return dialog.findChild<QProgressBar*>(QStringLiteral("audioLevel"));
}
QLabel* levelProblemOf(QDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("audioLevelProblem"));
}
bool processGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

TEST(ReceiveAudioDialog, ASoundCardsLevelShowsBeforeReceptionWithTheRunningMetersWords) {
    if (const std::string missing = missingArecord(); !missing.empty()) GTEST_SKIP() << missing;
    struct Case {
        double amplitude;
        const char* shown;
        int level;
    };
    const Case cases[] = {
        {300, "too low", 2},
        {8192, "level 50", 50},     // a quarter of full scale: what the soundmodem asks for
        {16384, "level 100", 100},  // half scale: loud, not clipping
        {24576, "too high", 150},
        {32767, "clipping", 200},
    };
    for (const Case& c : cases) {
        TestCard card(c.amplitude);
        ASSERT_TRUE(card.ready);
        AudioSettings last;
        last.device = QStringLiteral("testcard");
        qint64 arecord = 0;
        openDialog(last, [&](QDialog& dialog) {
            QProgressBar* meter = meterOf(dialog);
            ASSERT_NE(meter, nullptr);
            EXPECT_TRUE(meter->isVisible());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return meter->value() > 0 || !levelProblemOf(dialog)->text().isEmpty(); },
                20000));
            EXPECT_EQ(levelProblemOf(dialog)->text(), QString());
            EXPECT_EQ(meter->text(), QString::fromUtf8(c.shown)) << c.amplitude;
            EXPECT_EQ(meter->toolTip(), levelText(c.level)) << c.amplitude;
            arecord = dialog.findChild<InputLevelProbe*>()->processId();
            EXPECT_GT(arecord, 0);
        });
        // Cancelled: the card is free again.
        EXPECT_TRUE(processGone(arecord)) << c.amplitude;
    }
}

TEST(ReceiveAudioDialog, CardsAreListedByDescriptionAndTheSavedOneIsChosenByItsAlsaName) {
    if (const std::string missing = missingArecord(); !missing.empty()) GTEST_SKIP() << missing;
    TestCard card(16384);
    ASSERT_TRUE(card.ready);
    AudioSettings last;
    last.device = QStringLiteral("testcard");
    qint64 arecord = 0;
    const auto answer = openDialog(last, [&](QDialog& dialog) {
        auto* device = dialog.findChild<QComboBox*>(QStringLiteral("audioDevice"));
        ASSERT_NE(device, nullptr);
        const QString description = QStringLiteral("Test card, line in");
        ASSERT_TRUE(QTest::qWaitFor([&] { return device->findText(description) >= 0; }, 20000));
        EXPECT_EQ(device->currentText(), description);
        EXPECT_EQ(device->currentData().toString(), QStringLiteral("testcard"));
        EXPECT_EQ(device->itemData(device->currentIndex(), Qt::ToolTipRole).toString(),
                  QStringLiteral("testcard"));
        EXPECT_EQ(device->toolTip(), QStringLiteral("testcard"));
        EXPECT_LT(device->findData(QStringLiteral("null")), 0);  // plays only
        QProgressBar* meter = meterOf(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return meter->value() > 0; }, 20000));
        arecord = dialog.findChild<InputLevelProbe*>()->processId();
        EXPECT_GT(arecord, 0);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first.device, QStringLiteral("testcard"));
    // Reception starts on a free card.
    EXPECT_TRUE(processGone(arecord));
}

TEST(ReceiveAudioDialog, ACardThatCannotBeOpenedSaysWhyAndShowsNoLevel) {
    if (const std::string missing = missingArecord(); !missing.empty()) GTEST_SKIP() << missing;
    TestCard card(16384);
    ASSERT_TRUE(card.ready);
    AudioSettings last;
    last.device = QStringLiteral("nosuchcard");
    openDialog(last, [&](QDialog& dialog) {
        QLabel* problem = levelProblemOf(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !problem->text().isEmpty(); }, 20000));
        EXPECT_TRUE(problem->isVisible());
        EXPECT_TRUE(problem->text().startsWith(QStringLiteral("The sound card cannot be read: ")))
            << problem->text().toStdString();
        EXPECT_FALSE(problem->text().contains(QStringLiteral("main:"))) << problem->text().toStdString();
        EXPECT_EQ(meterOf(dialog)->text(), QStringLiteral("no level"));
        // The saved name stays chosen though the system does not list it.
        auto* device = dialog.findChild<QComboBox*>(QStringLiteral("audioDevice"));
        EXPECT_EQ(device->currentData().toString(), QStringLiteral("nosuchcard"));
    });
}

TEST(ReceiveAudioDialog, UdpAudiosLevelShowsAndItsPortIsFreeOnceTheDialogCloses) {
    quint16 port = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    AudioSettings last;
    last.kind = AudioSettings::Kind::Udp;
    last.udpPort = port;
    const auto answer = openDialog(last, [&](QDialog& dialog) {
        QProgressBar* meter = meterOf(dialog);
        QUdpSocket sender;
        const QByteArray halfScale = sineBytes(16384);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                sender.writeDatagram(halfScale, QHostAddress::LocalHost, port);
                return meter->value() > 0 || !levelProblemOf(dialog)->text().isEmpty();
            },
            20000));
        EXPECT_EQ(levelProblemOf(dialog)->text(), QString());
        EXPECT_EQ(meter->text(), QStringLiteral("level 100"));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(answer);
    QUdpSocket soundmodem;
    EXPECT_TRUE(soundmodem.bind(QHostAddress::AnyIPv4, port));
}

}  // namespace
}  // namespace tarvik
