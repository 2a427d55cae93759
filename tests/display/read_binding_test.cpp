// The readers' listener bound to the window's label, dump and counter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "dump_view.h"
#include "read_binding.h"

namespace tarvik {
namespace {

// The listener is given the addresses of these widgets, so each test declares Views before the
// listener and it outlives it.
struct Views {
    QLabel label;
    DumpView dump;
    QLineEdit counter;
    WindowReadListener::Views bound() { return {&label, &dump, &counter}; }
};

TEST(WindowReadListener, WhatArrivesBetweenYieldsIsShownWhenTheFileEnds) {
    Views views;
    views.dump.appendLine("earlier");
    // With this large third argument none of the 1000 yields runs the event loop (eventLoopRuns
    // stays 0). All lines, the last count and the timestamp still appear once busyChanged(false)
    // ends the read.
    WindowReadListener listener(views.bound(), {}, 60'000);
    // Being busy sets the override cursor; busyChanged(false) removes it again.
    listener.busyChanged(true);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    for (int i = 0; i < 1000; ++i) {
        listener.dumpLineAppended("line " + std::to_string(i));
        listener.beaconCountChanged(static_cast<std::size_t>(i + 1));
        listener.yieldToEvents();
    }
    listener.timestampShown("2017-03-04 10:15:00 UTC");
    EXPECT_EQ(listener.eventLoopRuns(), 0);
    listener.busyChanged(false);

    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(views.label.text(), "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(views.counter.text(), "1000");
    const QStringList lines = views.dump.toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 1002);  // "earlier", 1000 lines, the empty text after the last break
    EXPECT_EQ(lines[1], "line 0");
    EXPECT_EQ(lines[1000], "line 999");
}

TEST(WindowReadListener, AYieldLetsWaitingEventsRunAfterShowingProgress) {
    Views views;
    // With 0, every yield runs the event loop once.
    WindowReadListener listener(views.bound(), {}, 0);
    listener.busyChanged(true);
    listener.beaconCountChanged(17);
    QString counterSeenByHandler;
    // Queued before the yield, this handler checks that the counter already shows 17 when waiting
    // events run.
    QTimer::singleShot(0, [&] { counterSeenByHandler = views.counter.text(); });
    listener.yieldToEvents();
    EXPECT_EQ(listener.eventLoopRuns(), 1);
    EXPECT_EQ(counterSeenByHandler, "17");
    listener.busyChanged(false);
}

// A log of many lines and no beacon must not hold the window still to its end.
TEST(WindowReadListener, DumpLinesAlsoLetTheEventLoopRun) {
    Views views;
    WindowReadListener listener(views.bound(), {}, 0);
    listener.busyChanged(true);
    bool handlerRan = false;
    QTimer::singleShot(0, [&] { handlerRan = true; });
    // A dump line alone, with no beacon count change, also runs the event loop.
    listener.dumpLineAppended("");
    EXPECT_TRUE(handlerRan);
    EXPECT_EQ(listener.eventLoopRuns(), 1);
    listener.busyChanged(false);
    // An empty line still adds its line break.
    EXPECT_EQ(views.dump.toPlainText(), "\n");
}

TEST(WindowReadListener, ALatin1TimestampKeepsItsCharacters) {
    Views views;
    WindowReadListener listener(views.bound());
    listener.busyChanged(true);
    // Byte 0xB5 is read as Latin-1, so the label shows µ rather than losing the character.
    listener.timestampShown("12\xB5s UTC");
    listener.busyChanged(false);
    EXPECT_EQ(views.label.text(), QString::fromUtf8("12µs UTC"));
}

}  // namespace
}  // namespace tarvik
