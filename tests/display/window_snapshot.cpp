// Draws the main window with the given files read into PNG pictures, one per
// tab page, for looking at the layout:
//   window_snapshot [--dark] OUT_PREFIX [FILES...]  ->  OUT_PREFIX-0.png .. OUT_PREFIX-4.png,
//   OUT_PREFIX-line.png (the chart as a line), OUT_PREFIX-channels.png (eight
//   channels in two panes) with OUT_PREFIX-channels-chart.png/.svg, OUT_PREFIX-about.png and the
//   archive dialogs OUT_PREFIX-archive-open.png and OUT_PREFIX-archive-add.png,
//   the passes OUT_PREFIX-passes.png and the selected channel's limits
//   OUT_PREFIX-limits.png
// --dark: Fusion with a dark colour scheme. --limits FILE: the limits file read.
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QProgressDialog>
#include <QStyleFactory>
#include <QTabWidget>

#include "archive_dialogs.h"
#include "limits_dialog.h"
#include "main_window.h"
#include "passes_view.h"
#include "qt_channel_chart.h"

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
        // A desktop's dark scheme greys what is unavailable.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
        QApplication::setPalette(dark);
    }
    QString limits;
    if (args.size() > 2 && args[1] == QStringLiteral("--limits")) {
        limits = args[2];
        args.remove(1, 2);
    }
    if (args.size() < 2) return 2;
    tarvik::MainWindow window;
    if (!limits.isEmpty()) window.setLimitsFile(limits);
    // At the laid-out size, whatever the size of the (off-screen) screen.
    window.resize(window.defaultSize());
    window.show();
    window.openFiles(args.mid(2));
    for (int tab = 0; tab < tarvik::kTabCount; ++tab) {
        window.widgets().tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        if (!window.grab().save(args[1] + QStringLiteral("-%1.png").arg(tab))) return 1;
    }
    window.widgets().tabs->setCurrentIndex(0);
    window.widgets().barFormBox->click();
    QApplication::processEvents();
    if (!window.grab().save(args[1] + QStringLiteral("-line.png"))) return 1;
    window.showPasses();
    QApplication::processEvents();
    if (!window.passesView()->grab().save(args[1] + QStringLiteral("-passes.png"))) return 1;
    window.passesView()->hide();
    {
        tarvik::LimitsDialog dialog(
            window.selectedChannel(),
            window.limits()[static_cast<std::size_t>(window.selectedChannel())]);
        dialog.show();
        QApplication::processEvents();
        if (!dialog.grab().save(args[1] + QStringLiteral("-limits.png"))) return 1;
    }
    // Eight beacon channels in four units (two panes), bounds on the first
    // temperature and the last channel hidden by its legend entry.
    window.setChartChannels({7, 10, 8, 11, 9, 15, 16, 13});
    window.widgets().chart->setBounds(
        4, {{-10, 40, QColor(200, 150, 0), "yellow low -10 C", "yellow high 40 C"},
            {-20, 50, QColor(200, 0, 0), "red low -20 C", "red high 50 C"}});
    window.widgets().chart->setSeriesShown(7, false);
    QApplication::processEvents();
    if (!window.grab().save(args[1] + QStringLiteral("-channels.png"))) return 1;
    if (!window.widgets()
             .chart->picture(QSize(1280, 720))
             .save(args[1] + QStringLiteral("-channels-chart.png")))
        return 1;
    if (!window.widgets().chart->savePicture(args[1] + QStringLiteral("-channels-chart.svg"), {},
                                             nullptr))
        return 1;
    // Four channels at 1024 x 600 with the cursor where the mouse is.
    window.widgets().chart->setSeriesShown(7, true);
    window.setChartChannels({7, 8, 9, 5});
    window.resize(1024, 600);
    QApplication::processEvents();
    {
        tarvik::QtChannelChart* chart = window.widgets().chart;
        const QPointF at(chart->panePlotArea(0).left() + chart->panePlotArea(0).width() * 0.4,
                         chart->panePlotArea(0).center().y());
        QMouseEvent move(QEvent::MouseMove, at, chart->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart->viewport(), &move);
        QApplication::processEvents();
        if (!window.grab().save(args[1] + QStringLiteral("-cursor.png"))) return 1;
    }
    window.resize(window.defaultSize());
    tarvik::AboutBox about;
    about.show();
    QApplication::processEvents();
    if (!about.grab().save(args[1] + QStringLiteral("-about.png"))) return 1;

    // Two stations over a year, as an archive lists them: one every day but
    // for three weeks off the air in summer, the other on some days.
    std::vector<tarvik::ArchiveDay> days;
    const std::int64_t first = 1767225600;  // 2026-01-01
    for (int day = 0; day < 340; ++day) {
        const std::int64_t midnight = first + day * 86400;
        if (day < 190 || day > 211)
            days.push_back({midnight, "QS1GS", static_cast<std::uint64_t>(300 + (day * 37) % 900)});
        if (day % 3 == 0 && day > 60) days.push_back({midnight, "DL0ABC", 40 + static_cast<std::uint64_t>(day % 7) * 30});
    }
    days.push_back({first + 340 * 86400, "", 12});
    tarvik::ArchiveOpenForm form(nullptr, days);
    form.show();
    QApplication::processEvents();
    if (!form.grab().save(args[1] + QStringLiteral("-archive-open.png"))) return 1;
    QProgressDialog* progress = tarvik::makeArchiveProgress(nullptr, 5);
    progress->setValue(2);
    progress->setLabelText(QStringLiteral("2 of 5 files added to the archive\u2026"));
    progress->show();
    QApplication::processEvents();
    const bool saved = progress->grab().save(args[1] + QStringLiteral("-archive-add.png"));
    delete progress;
    return saved ? 0 : 1;
}
