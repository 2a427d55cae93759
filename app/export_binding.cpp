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
// `write` gets the records and the locale of the window's thread.
ExportResult writeCsvAside(
    const RecordStore& store,
    const std::function<ExportResult(const RecordStore&, const QLocale&)>& write) {
    ExportResult result;
    QEventLoop waiting;
    const QLocale locale;
    std::thread worker([&] {
        result = write(store, locale);
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Returns early only when the program is being ended; the file is still
    // finished before the records can go.
    waiting.exec();
    worker.join();
    return result;
}

// Whether "Write CSV File" may start now; says why not in the status line.
bool csvMayStart(Form1& window) {
    // A second "Write CSV File" from within the export's own event-loop runs
    // would write the same file twice at once; during a read the records
    // and the file name are not yet those of the whole selection.
    if (window.isReading()) {
        window.setStatusText(csvWaitsForReadText());
        return false;
    }
    if (window.isExportRunning()) {
        window.setStatusText(csvWaitsForCsvText());
        return false;
    }
    return true;
}

void writeCsv(Form1& window,
              const std::function<ExportResult(const RecordStore&, const QLocale&)>& write) {
    window.setExportRunning(true);
    const ExportResult result = writeCsvAside(window.store(), write);
    window.setExportRunning(false);
    window.setStatusText(result.status);
}

QStringList boxTexts(const Form1& window) {
    // The snapshot writes the value boxes as they stand.
    QStringList texts;
    for (int box = 0; box <= kChannelCount; ++box) texts << window.valueBoxText(box);
    return texts;
}

// Where an "As…" command writes, asked of the user; empty when there is
// nothing to write (said in the status line) or the user chose nothing.
QString askExportPath(Form1& window, const SavePathPrompt& savePath, const QString& title,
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

QString csvWaitsForReadText() {
    return QStringLiteral("A file is still being read; write the CSV file when it is done.");
}

QString csvWaitsForCsvText() {
    return QStringLiteral("A CSV file is still being written; write the next when it is done.");
}

void bindExports(Form1& window, const SettingsPlaces& places, SavePathPrompt savePath) {
    const Settings settings = readSettings(places);
    window.setScreenshotDirectory(settings.screenshotDirectory);
    window.widgets().Command1->setVisible(settings.screenshotButtonVisible);

    if (!savePath) {
        savePath = [&window](const QString& title, const QString& suggested,
                             const QString& filter) {
            return QFileDialog::getSaveFileName(&window, title, suggested, filter);
        };
    }

    QObject::connect(&window, &Form1::writeCsvFileRequested, &window, [&window] {
        if (!csvMayStart(window)) return;
        const QString input = window.inputPath();
        writeCsv(window, [input](const RecordStore& store, const QLocale& locale) {
            return CsvExporter::write(store, input, locale);
        });
    });
    QObject::connect(&window, &Form1::writeTlmFileRequested, &window, [&window] {
        window.setStatusText(TlmExporter::write(window.inputPath(), boxTexts(window)).status);
    });
    QObject::connect(&window, &Form1::writeCsvFileAsRequested, &window, [&window, savePath] {
        if (!csvMayStart(window)) return;
        const QString path = askExportPath(window, savePath, QStringLiteral("Write CSV File As"),
                                           u".csv", QStringLiteral("CSV files (*.csv)"));
        // The dialog ran the event loop: a read may have started meanwhile.
        if (path.isEmpty() || !csvMayStart(window)) return;
        writeCsv(window, [path](const RecordStore& store, const QLocale& locale) {
            return CsvExporter::writeTo(store, path, locale);
        });
    });
    QObject::connect(&window, &Form1::writeTlmFileAsRequested, &window, [&window, savePath] {
        const QString path = askExportPath(window, savePath, QStringLiteral("Write TLM File As"),
                                           u".tlm", QStringLiteral("TLM files (*.tlm)"));
        if (path.isEmpty()) return;
        window.setStatusText(TlmExporter::writeTo(path, boxTexts(window)).status);
    });

    ScreenshotExporter::Hooks hooks;
    hooks.showStatus = [&window](const QString& text) { window.setStatusText(text); };
    auto screenshots = std::make_shared<ScreenshotExporter>(
        window.clientArea(), window.widgets().Check1, window.widgets().Command1, hooks);
    // The Pictures folder may not be there yet on a new account; a folder
    // named in conf.ini is the user's to make.
    const QString pictures = Settings::defaults(places.picturesDirectory).screenshotDirectory;
    QObject::connect(
        &window, &Form1::screenshotRequested, &window, [&window, screenshots, pictures] {
            if (!pictures.isEmpty() && window.screenshotDirectory() == pictures) {
                QDir().mkpath(pictures);
            }
            screenshots->takeScreenshot(window.screenshotDirectory(), window.inputPath());
        });
}

}  // namespace tarvik
