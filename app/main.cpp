// Starts the program: one main window; files named on the command line are
// read as one selection once the window is up.
#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "export_binding.h"
#include "form1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik2"));

    tarvik::Form1 window;
    // conf.ini lies in the user's config folder or beside the executable.
    tarvik::bindExports(window, tarvik::settingsPlacesFor(QCoreApplication::applicationDirPath()));
    window.show();

    const QStringList paths = QApplication::arguments().mid(1);
    if (!paths.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, paths] { window.openFiles(paths); });
    }
    return QApplication::exec();
}
