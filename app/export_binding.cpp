#include "export_binding.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <memory>

#include "csv_exporter.h"
#include "form1.h"
#include "screenshot_exporter.h"
#include "settings.h"
#include "tlm_exporter.h"

namespace tarvik {

QString csvWaitsForReadText() {
    return QStringLiteral("A file is still being read; write the CSV file when it is done.");
}

QString csvWaitsForCsvText() {
    return QStringLiteral("A CSV file is still being written; write the next when it is done.");
}

void bindExports(Form1& window, const QString& programDirectory) {
    const Settings settings = readSettings(programDirectory);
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
        // Hundreds of thousands of lines take a while: the window keeps
        // repainting, and open commands wait until the file is written.
        window.setExportRunning(true);
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        const auto keepResponsive = [&sinceEvents] {
            if (sinceEvents.elapsed() < 15) return;
            QCoreApplication::processEvents();
            sinceEvents.restart();
        };
        const ExportResult result =
            CsvExporter::write(window.store(), window.inputPath(), QLocale(), keepResponsive);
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
    QObject::connect(&window, &Form1::screenshotRequested, &window, [&window, screenshots] {
        screenshots->takeScreenshot(window.screenshotDirectory(), window.inputPath());
    });
}

}  // namespace tarvik
