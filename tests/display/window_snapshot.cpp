// Draws the main window with the given files read into PNG pictures, one per
// tab page, for looking at the layout:
//   window_snapshot OUT_PREFIX [FILES...]  ->  OUT_PREFIX-0.png .. OUT_PREFIX-4.png,
//   OUT_PREFIX-line.png (the chart as a line) and OUT_PREFIX-about.png
#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QTabWidget>

#include "form1.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) return 2;
    tarvik::Form1 window;
    // At the laid-out size, whatever the size of the (off-screen) screen.
    window.resize(window.defaultSize());
    window.show();
    window.openFiles(args.mid(2));
    for (int tab = 0; tab < tarvik::kTabCount; ++tab) {
        window.widgets().SSTab1->setCurrentIndex(tab);
        QApplication::processEvents();
        if (!window.grab().save(args[1] + QStringLiteral("-%1.png").arg(tab))) return 1;
    }
    window.widgets().SSTab1->setCurrentIndex(0);
    window.widgets().Check1->click();
    QApplication::processEvents();
    if (!window.grab().save(args[1] + QStringLiteral("-line.png"))) return 1;
    tarvik::AboutBox about;
    about.show();
    QApplication::processEvents();
    if (!about.grab().save(args[1] + QStringLiteral("-about.png"))) return 1;
    return 0;
}
