// Not a test: opens the main window as the program does and reports what its
// inside and scroll bars came to as placed and, with --lose-a-pixel, once
// more after the window system took a pixel off each side (as one may when
// it scales by a fraction):   inside WxH bars H V
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "form1.h"

namespace {

void report(tarvik::Form1& window) {
    QApplication::processEvents();
    const auto* scroller = window.findChild<QScrollArea*>();
    std::printf("inside %dx%d bars %d %d\n", window.width(), window.height(),
                scroller->horizontalScrollBar()->isVisible() ? 1 : 0,
                scroller->verticalScrollBar()->isVisible() ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tarvik::Form1 window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    report(window);
    if (QApplication::arguments().contains(QStringLiteral("--lose-a-pixel"))) {
        window.resize(window.size() - QSize(1, 1));
        report(window);
    }
    return 0;
}
