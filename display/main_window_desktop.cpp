// What makes the window a desktop program: files dropped on it, the recent
// selections in the File menu and the hint of the empty window.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QCheckBox>
#include <QSettings>
#include <QTimer>
#include <functional>
#include <utility>

#include "main_window.h"
#include "region_splitter.h"
#include "window_settings.h"

namespace tarvik {
namespace {

// Takes drags of local files on the widgets it watches; the text views would
// otherwise paste the files' names into their text, and the chart swallow them.
class FileDropFilter : public QObject {
  public:
    FileDropFilter(QObject* parent, std::function<void(const QStringList&)> open)
        : QObject(parent), open_(std::move(open)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (droppedFiles(drag->mimeData()).isEmpty()) break;
                drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const QStringList paths = droppedFiles(drop->mimeData());
                if (paths.isEmpty()) break;
                drop->acceptProposedAction();
                // Read once the drop is over: the program the files came from
                // waits for the drop to end, and a read can take seconds.
                QTimer::singleShot(0, parent(), [open = open_, paths] { open(paths); });
                return true;
            }
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(const QStringList&)> open_;
};

}  // namespace

void MainWindow::setUpDesktop() {
    setAcceptDrops(true);
    auto* drops = new FileDropFilter(this, [this](const QStringList& paths) { openFiles(paths); });
    installEventFilter(drops);
    // Every part that takes drops of its own (text views, the chart, the
    // boxes) would keep files dropped on it from the window.
    for (QWidget* part : findChildren<QWidget*>()) {
        if (part->acceptDrops()) part->installEventFilter(drops);
    }

    recentMenu = new QMenu(QStringLiteral("&Recent Files"), this);
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    if (auto* file = menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"))) {
        file->insertMenu(exitAction, recentMenu);
        file->insertSeparator(exitAction);
    }
    rebuildRecentMenu();

    // Shown only while the status line is empty, that is until the first file.
    widgets_.statusLine->setPlaceholderText(openHintText());
}

void MainWindow::setRecentFilesFile(const QString& settingsFile) {
    recent_ = RecentFiles(settingsFile);
    rebuildRecentMenu();
}

void MainWindow::setWindowSettings(std::function<std::unique_ptr<QSettings>()> open) {
    windowSettings_ = {};  // what is restored here is not saved back
    if (open) {
        const WindowSettings left = WindowSettings::load(*open());
        widgets_.utcBox->setChecked(left.utcAxis);
        widgets_.splitter->setPagesShare(left.pagesShare);
    }
    windowSettings_ = std::move(open);
}

void MainWindow::saveWindowSettings() {
    if (!windowSettings_) return;
    WindowSettings now;
    now.utcAxis = widgets_.utcBox->isChecked();
    now.pagesShare = widgets_.splitter->pagesShare();
    now.save(*windowSettings_());
}

void MainWindow::rememberSelection() {
    RecentSelection selection;
    for (const SelectionEntry& entry : selection_) selection.append({entry.path, entry.reader});
    recent_.add(selection);
    rebuildRecentMenu();
}

void MainWindow::rebuildRecentMenu() {
    recentMenu->clear();
    const QList<RecentSelection>& selections = recent_.selections();
    const QStringList texts = recentMenuTexts(selections);
    for (qsizetype i = 0; i < selections.size(); ++i) {
        QAction* item = recentMenu->addAction(texts[i]);
        QStringList paths;
        for (const RecentFile& file : selections[i]) paths << file.path;
        item->setToolTip(paths.join(u'\n'));
        connect(item, &QAction::triggered, this, [this, i] { openRecent(i); });
    }
    recentMenu->setEnabled(!selections.isEmpty());
}

void MainWindow::openRecent(qsizetype index) {
    if (index < 0 || index >= recent_.selections().size()) return;
    if (!mayRun(RecordGate::Command::Open)) return;
    // Read again as it was read the first time, each file by its own reader.
    const RecentSelection selection = recent_.selections()[index];
    // The channels charted with it come back with it.
    const QList<int> channels = recent_.channelsOf(index);
    if (channels.size() > 1) chartChannels_.assign(channels.begin(), channels.end());
    selection_.clear();
    for (const RecentFile& file : selection) selection_.push_back({file.path, file.reader});
    rememberSelection();
    prepareForReading();
    readSelection();
}

}  // namespace tarvik
