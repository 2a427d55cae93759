#include "export_binding.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStringList>
#include <memory>

#include "csv_exporter.h"
#include "form1.h"
#include "screenshot_exporter.h"
#include "settings.h"
#include "tlm_exporter.h"

namespace tarvik {

void bindExports(Form1& window, const QString& programDirectory) {
    const Settings settings = readSettings(programDirectory);
    window.setScreenshotDirectory(settings.screenshotDirectory);
    window.widgets().Command1->setVisible(settings.screenshotButtonVisible);

    QObject::connect(&window, &Form1::writeCsvFileRequested, &window, [&window] {
        window.setStatusText(CsvExporter::write(window.store(), window.inputPath()).status);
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
