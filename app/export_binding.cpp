#include "export_binding.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>

#include "csv_exporter.h"
#include "main_window.h"
#include "screenshot_exporter.h"
#include "settings.h"
#include "tlm_exporter.h"

namespace tarvik {

namespace {

// Writes the CSV file on a worker thread while the window's event loop runs:
// a file of hundreds of megabytes takes seconds, and its final flush to disk
// and rename alone can hold a thread for most of a second. The worker gets the
// window's records lent: nothing changes them until they are handed back (live
// frames wait in their stream's store), so the file holds the records as they
// stood when the command was given. The result, "written" included, is known
// only once the file is in place. `write` gets the locale of the window's thread.
using CsvWrite = std::function<ExportResult(const RecordStore&, const QLocale&)>;

void writeCsv(MainWindow& window, const CsvWrite& write) {
    const RecordGate::Hold writing = window.gate().hold(RecordGate::Activity::WritingCsv);
    const std::shared_ptr<const RecordStore> records = window.lendStore();
    ExportResult result;
    QEventLoop waiting;
    const QLocale locale;
    std::thread worker([&] {
        result = write(*records, locale);
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Returns early only when the program is being ended; the file is still
    // finished before the records can go.
    waiting.exec();
    worker.join();
    window.handBackStore();
    window.setStatusText(result.status);
}

QStringList boxTexts(const MainWindow& window) {
    // The snapshot writes the value boxes as they stand.
    QStringList texts;
    for (int box = 0; box <= kChannelCount; ++box) texts << window.valueBoxText(box);
    return texts;
}

// Where an "As…" command writes, asked of the user; empty when there is
// nothing to write (said in the status line) or the user chose nothing.
QString askExportPath(MainWindow& window, const SavePathPrompt& savePath, const QString& title,
                      QStringView extension, const QString& filter) {
    const RecordStore& store = window.store();
    const bool anyRecord = store.count(RecordGroup::Beacon) + store.count(RecordGroup::Mem) +
                               store.count(RecordGroup::Adcs) >
                           0;
    // As the commands without "As…", except that records received live,
    // which have no input file, can be written too.
    if (window.inputPath().isEmpty() && !anyRecord) {
        window.setStatusText(noInputFileText());
        return {};
    }
    const QString suggested =
        window.inputPath().isEmpty() ? QString() : exportPathFor(window.inputPath(), extension);
    return savePath(title, suggested, filter);
}

}  // namespace

void bindExports(MainWindow& window, const SettingsPlaces& places, SavePathPrompt savePath) {
    const Settings settings = readSettings(places);
    window.setScreenshotDirectory(settings.screenshotDirectory);
    window.widgets().screenshotButton->setVisible(settings.screenshotButtonVisible);

    if (!savePath) {
        savePath = [&window](const QString& title, const QString& suggested,
                             const QString& filter) {
            return QFileDialog::getSaveFileName(&window, title, suggested, filter);
        };
    }

    QObject::connect(&window, &MainWindow::writeCsvFileRequested, &window, [&window] {
        if (!window.mayRun(RecordGate::Command::WriteCsv)) return;
        const QString input = window.inputPath();
        writeCsv(window, [input](const RecordStore& store, const QLocale& locale) {
            return CsvExporter::write(store, input, locale);
        });
    });
    QObject::connect(&window, &MainWindow::writeTlmFileRequested, &window, [&window] {
        window.setStatusText(TlmExporter::write(window.inputPath(), boxTexts(window)).status);
    });
    QObject::connect(&window, &MainWindow::writeCsvFileAsRequested, &window, [&window, savePath] {
        if (!window.mayRun(RecordGate::Command::WriteCsv)) return;
        const QString path = askExportPath(window, savePath, QStringLiteral("Write CSV File As"),
                                           u".csv", QStringLiteral("CSV files (*.csv)"));
        // The dialog ran the event loop: a read may have started meanwhile.
        if (path.isEmpty() || !window.mayRun(RecordGate::Command::WriteCsv)) return;
        writeCsv(window, [path](const RecordStore& store, const QLocale& locale) {
            return CsvExporter::writeTo(store, path, locale);
        });
    });
    QObject::connect(&window, &MainWindow::writeTlmFileAsRequested, &window, [&window, savePath] {
        const QString path = askExportPath(window, savePath, QStringLiteral("Write TLM File As"),
                                           u".tlm", QStringLiteral("TLM files (*.tlm)"));
        if (path.isEmpty()) return;
        window.setStatusText(TlmExporter::writeTo(path, boxTexts(window)).status);
    });

    ScreenshotExporter::Hooks hooks;
    hooks.showStatus = [&window](const QString& text) { window.setStatusText(text); };
    auto screenshots = std::make_shared<ScreenshotExporter>(
        window.clientArea(), window.widgets().barFormBox, window.widgets().screenshotButton, hooks);
    // The Pictures folder may not be there yet on a new account; a folder
    // named in conf.ini is the user's to make.
    const QString pictures = Settings::defaults(places.picturesDirectory).screenshotDirectory;
    QObject::connect(
        &window, &MainWindow::screenshotRequested, &window, [&window, screenshots, pictures] {
            if (!pictures.isEmpty() && window.screenshotDirectory() == pictures) {
                QDir().mkpath(pictures);
            }
            screenshots->takeScreenshot(window.screenshotDirectory(), window.inputPath());
        });
}

}  // namespace tarvik
