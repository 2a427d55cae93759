// Starts the program: one main window; files named on the command line are
// read as one selection once the window is up.
#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <QSettings>

#include "export_binding.h"
#include "form1.h"
#include "receive_binding.h"
#include "sids_queue.h"
#include "selection_order.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik2"));

    tarvik::Form1 window;
    // conf.ini lies beside the executable.
    tarvik::bindExports(window, QCoreApplication::applicationDirPath());
    // Reception settings and the submission queue are the user's, kept between runs.
    new tarvik::ReceiveBinding(window,
                               std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                           QStringLiteral("tarvik2"), QStringLiteral("tarvik2")),
                               tarvik::windowPrompts(&window), tarvik::SidsQueue::defaultFolder());
    window.show();

    // Full paths, sorted as the open commands sort them (and as the command-line tool does).
    const QStringList paths = tarvik::fullPaths(QApplication::arguments().mid(1));
    if (!paths.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, paths] { window.openFiles(paths); });
    }
    return QApplication::exec();
}
