// Draws the main window with the given files read into PNG pictures, one per
// tab page, for looking at the layout:
//   window_snapshot [--dark] OUT_PREFIX [FILES...]  ->  OUT_PREFIX-0.png .. OUT_PREFIX-4.png,
//   OUT_PREFIX-line.png (the chart as a line) and OUT_PREFIX-about.png
// --dark: Fusion with a dark colour scheme.
#include <QApplication>
#include <QCheckBox>
#include <QPalette>
#include <QPixmap>
#include <QStyleFactory>
#include <QTabWidget>

#include "form1.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    if (args.size() > 1 && args[1] == QStringLiteral("--dark")) {
        args.removeAt(1);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette dark;
        const QColor window(53, 53, 53);
        const QColor text(230, 230, 230);
        dark.setColor(QPalette::Window, window);
        dark.setColor(QPalette::WindowText, text);
        dark.setColor(QPalette::Base, QColor(35, 35, 35));
        dark.setColor(QPalette::AlternateBase, window);
        dark.setColor(QPalette::Text, text);
        dark.setColor(QPalette::Button, window);
        dark.setColor(QPalette::ButtonText, text);
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(dark);
    }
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
