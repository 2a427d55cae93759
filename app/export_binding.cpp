#include "export_binding.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <memory>
#include <thread>

#include "csv_exporter.h"
#include "form1.h"
#include "screenshot_exporter.h"
#include "settings.h"
#include "tlm_exporter.h"

namespace tarvik {

namespace {

// Writes the CSV file on a worker thread while the window's event loop runs:
// a file of hundreds of megabytes takes seconds, and its final flush to disk
// and rename alone can hold a thread for most of a second. The records do not
// change meanwhile (open commands wait for the export); the window only reads
// them. The result, "written" included, is known only once the file is in place.
ExportResult writeCsvAside(const RecordStore& store, const QString& inputPath) {
    ExportResult result;
    QEventLoop waiting;
    const QLocale locale;
    std::thread worker([&] {
        result = CsvExporter::write(store, inputPath, locale);
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Returns early only when the program is being ended; the file is still
    // finished before the records can go.
    waiting.exec();
    worker.join();
    return result;
}

}  // namespace

QString csvWaitsForReadText() {
    return QStringLiteral("A file is still being read; write the CSV file when it is done.");
}

QString csvWaitsForCsvText() {
    return QStringLiteral("A CSV file is still being written; write the next when it is done.");
}

void bindExports(Form1& window, const SettingsPlaces& places) {
    const Settings settings = readSettings(places);
    window.setScreenshotDirectory(settings.screenshotDirectory);
    window.widgets().Command1->setVisible(settings.screenshotButtonVisible);

    QObject::connect(&window, &Form1::writeCsvFileRequested, &window, [&window] {
        // A second "Write CSV File" from within the export's own event-loop runs
        // would write the same file twice at once; during a read the records
        // and the file name are not yet those of the whole selection.
        if (window.isReading()) {
            window.setStatusText(csvWaitsForReadText());
            return;
        }
        if (window.isExportRunning()) {
            window.setStatusText(csvWaitsForCsvText());
            return;
        }
        window.setExportRunning(true);
        const ExportResult result = writeCsvAside(window.store(), window.inputPath());
        window.setExportRunning(false);
        window.setStatusText(result.status);
    });
    QObject::connect(&window, &Form1::writeTlmFileRequested, &window, [&window] {
        // The snapshot writes the value boxes as they stand.
        QStringList texts;
        for (int box = 0; box <= kChannelCount; ++box) texts << window.valueBoxText(box);
        window.setStatusText(TlmExporter::write(window.inputPath(), texts).status);
    });

    ScreenshotExporter::Hooks hooks;
    hooks.showStatus = [&window](const QString& text) { window.setStatusText(text); };
    auto screenshots = std::make_shared<ScreenshotExporter>(
        window.clientArea(), window.widgets().Check1, window.widgets().Command1, hooks);
    // The Pictures folder may not be there yet on a new account; a folder
    // named in conf.ini is the user's to make.
    const QString pictures = Settings::defaults(places.picturesDirectory).screenshotDirectory;
    QObject::connect(&window, &Form1::screenshotRequested, &window, [&window, screenshots,
                                                                     pictures] {
        if (!pictures.isEmpty() && window.screenshotDirectory() == pictures) {
            QDir().mkpath(pictures);
        }
        screenshots->takeScreenshot(window.screenshotDirectory(), window.inputPath());
    });
}

}  // namespace tarvik
