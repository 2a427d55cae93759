// The main window: owns the decoded records, the view elements and the few
// pieces of window state (selected channel, input path, selection list).
// Its work is split over main_window.cpp (start-up, menus, bulletins),
// main_window_navigation.cpp (channel selection, frame navigation, chart) and
// main_window_open.cpp (the open commands), main_window_archive.cpp (the archive
// commands) and main_window_desktop.cpp (dropped files, recent files).
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "about_box.h"
#include "archive_adding.h"
#include "archive_dialogs.h"
#include "channel_chart.h"
#include "channel_limits.h"
#include "chart_drawing.h"
#include "file_adding.h"
#include "open_dialog.h"
#include "passes.h"
#include "read_binding.h"
#include "read_result.h"
#include "recent_files.h"
#include "record_gate.h"
#include "record_store.h"
#include "window_layout.h"

class QAction;
class QSettings;
class QMenu;
class QProgressDialog;

namespace tarvik {

class MessageBar;
class PassesView;

// Room for a title bar and border while the window manager has not told them.
inline constexpr QSize kFrameAllowance(16, 40);

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Event handlers, also run by the program itself.
    void selectChannel(int index);
    void showPosition();
    void applyBarForm();
    void drawChart(int channel);
    // Ctrl+click or Ctrl+Space on a channel option: the channel joins the
    // chart, or leaves it (the chart keeps one). Only channels of the shown
    // record list join, at most eight.
    void toggleChartChannel(int channel);
    // The chart's channels at once, the first the selected one (channels of
    // another record list than the first's, and any beyond eight, are left out).
    void setChartChannels(const std::vector<int>& channels);
    // "Save chart data as CSV…": the records and channels the chart shows.
    void saveChartData(const QString& path);

    // The open commands of the File menu.
    void openKissFiles();
    void openServerLogs();
    // "Open…": each file read by the reader its content calls for.
    void openAnyFiles();
    // Reads files named on the command line as one selection: a name ending in
    // ".log" as a server log, any other as a KISS capture.
    void openFiles(const QStringList& paths);
    // "Add to archive…": the files chosen are added on another thread, one
    // transaction each; the status line says what they gave.
    void addToArchive();
    bool isAddingToArchive() const { return adding_ != nullptr; }
    // "Open from archive…": the frames chosen are read as a file's.
    void openFromArchive();
    // Where the archive commands find the archive and the station of frames
    // whose recording names none; asked at each command, so that changed
    // settings count at once.
    void setArchiveSettings(std::function<QString()> path, std::function<QString()> station);
    // Replaces the dialog of "Open from archive…" (tests answer it themselves).
    void setArchivePrompt(std::unique_ptr<ArchivePrompt> prompt);
    // Reads the records of the selection at `index` of the recent files again (0 the newest).
    void openRecent(qsizetype index);
    // Where the recent selections are kept (an INI file); until it is set they
    // last for this run only.
    void setRecentFilesFile(const QString& settingsFile);
    const RecentFiles& recentFiles() const { return recent_; }
    // Where the chart's time axis and the pages' share of the height are kept
    // (the program's settings file); restored at once, saved as changed.
    void setWindowSettings(std::function<std::unique_ptr<QSettings>()> open);
    // Replaces the file dialog (tests answer it themselves).
    void setOpenDialog(std::unique_ptr<OpenDialog> dialog);
    // Every command that reads, replaces or exports records asks it first.
    RecordGate& gate() { return gate_; }
    // Asks the gate; a refusal's reason goes to the status line.
    bool mayRun(RecordGate::Command command);
    bool isReading() const { return gate_.underWay(RecordGate::Activity::Reading); }
    // The beacons decoded so far from the file being read; 0 between reads.
    std::size_t beaconsBeingRead() const {
        return incoming_ != nullptr ? incoming_->count(RecordGroup::Beacon) : 0;
    }
    bool isExportRunning() const { return gate_.underWay(RecordGate::Activity::WritingCsv); }
    // Least time between two event-loop runs while a file is read.
    void setReadYieldInterval(int milliseconds) { yieldIntervalMs_ = milliseconds; }

    // What the exports read and set.
    const RecordStore& store() const { return *store_; }
    // Hands the records to a reader on another thread: until handBackStore()
    // nothing changes them (live records wait in their stream's store, open
    // commands and reception wait at the gate). Only the bulletin text the
    // user edits may change meanwhile, and the CSV file does not hold it.
    std::shared_ptr<const RecordStore> lendStore();
    void handBackStore();
    int selectedChannel() const { return selectedChannel_; }
    // The channels the chart shows, the selected one first.
    const std::vector<int>& chartChannels() const { return chartChannels_; }
    // Asks where "Save chart data as CSV…" writes (tests answer it themselves).
    void setChartDataChooser(std::function<QString()> chooser) {
        chartDataChooser_ = std::move(chooser);
    }
    // Text of value box `box`, box 0..105.
    QString valueBoxText(int box) const;
    const QString& inputPath() const { return inputPath_; }
    QStringList selectionList() const;
    void setStatusText(const QString& text);
    // A problem found at start: shown in a bar above the client area until
    // the user dismisses it, where the next command cannot overwrite it.
    void showProblem(const QString& text);
    // The problems the bar shows; empty while it is hidden.
    QString problemsShown() const;
    QString statusText() const;
    // The area below the menu bar that the layout measures from (within a
    // scroll area when the window is smaller than the layout).
    QWidget* clientArea() const { return widgets_.client; }
    // The laid-out size: client area and menu bar.
    QSize defaultSize() const;
    QString screenshotDirectory() const { return screenshotDirectory_; }
    void setScreenshotDirectory(const QString& directory) { screenshotDirectory_ = directory; }

    const WindowWidgets& widgets() const { return widgets_; }

    // Live reception (bound in app/): the lists are emptied as by an open
    // command. Frames are decoded into a store of the stream's own, and the
    // window takes their records over on its thread (false: not now, the
    // records are lent out; storeHandedBack() says when to try again).
    void beginLive();
    bool takeLiveRecords(RecordStore& received);
    // After a batch of live frames: counter, navigator range, values, lamps,
    // chart, dump and bulletins. A navigator at the last position follows the
    // newest frame; elsewhere it stays where the user put it.
    void showNewFrames();
    // The files of the last selection with the reader each went to.
    struct SelectionEntry {
        QString path;
        ReaderKind reader;
    };
    const std::vector<SelectionEntry>& selection() const { return selection_; }
    // The archive and range the records shown were read from; none when
    // they came from files or live reception.
    struct ArchiveShown {
        std::filesystem::path path;
        ArchiveRange range;
    };
    const std::optional<ArchiveShown>& archiveShown() const { return archiveShown_; }
    const ChannelChart& chart() const;

    // Channel limits, read from `path` (limits.ini in the user's config
    // folder) when it exists; its problems go to the status line, each with
    // its line number. "Limits…" saves there.
    void setLimitsFile(const QString& path);
    const LimitTable& limits() const { return limits_; }
    // One channel's bounds (each optional), for the chart to draw as lines or
    // bands; limitsChanged() tells when they change.
    const ChannelLimits& limitsOf(int channel) const {
        return limits_[static_cast<std::size_t>(std::clamp(channel, 0, kChannelCount - 1))];
    }
    // Sets one channel's bounds, colours the boxes anew and saves them in the
    // limits file (through a temporary file; its other lines stay as they
    // were). False, told on the status line, when the file cannot be saved.
    bool setChannelLimits(int channel, const ChannelLimits& limits);
    // "Limits…": the bounds of the selected channel.
    void editLimits();
    // Values of the shown frame out of their range (the status line tells them).
    std::size_t valuesOutOfRangeShown() const { return outOfRange_; }
    // Records more than this many minutes apart start a new pass (default 10).
    void setPassGapMinutes(int minutes);
    // "Passes": the passes of the records shown, in a window of their own.
    void showPasses();
    PassesView* passesView() const;
    const PassIndex& passIndex() const { return passes_; }
    // The navigator to the pass's first record of the selected channel's
    // list, the chart zoomed to the pass.
    void goToPass(int pass);
    QAction* limitsAction = nullptr;
    QAction* passesAction = nullptr;

    QAction* openKissAction = nullptr;
    QAction* openServerLogAction = nullptr;
    QAction* openAnyAction = nullptr;
    QAction* addToArchiveAction = nullptr;
    QAction* openFromArchiveAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* writeCsvAction = nullptr;
    QAction* writeTlmAction = nullptr;
    QAction* writeCsvAsAction = nullptr;
    QAction* writeTlmAsAction = nullptr;
    QAction* infoAction = nullptr;
    QMenu* recentMenu = nullptr;

  signals:
    // "Write CSV File", "Write TLM File" and the "S" button; the exports bind here.
    void writeCsvFileRequested();
    void writeTlmFileRequested();
    // "Write CSV File As…" and "Write TLM File As…": the same files at a path the user chooses.
    void writeCsvFileAsRequested();
    void writeTlmFileAsRequested();
    void screenshotRequested();
    // The records lent out by lendStore() are the window's again.
    void storeHandedBack();
    // "Add to archive…" has ended; the status line holds its summary.
    void archiveAddEnded();
    // The limits were read or a channel's bounds set.
    void limitsChanged();

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildMenus();
    void connectHandlers();
    void writeChannelCaptions();
    void centreOnScreen();
    void setUpKeyboard();
    // Arrow key `key` on the option of `channel`: the option it moves to on
    // the same page, or -1.
    int optionTowards(int channel, int key) const;
    // Tab into and out of the channel options: in at the charted channel of
    // the page, out past the page's other options.
    void enterOptions(int channel, Qt::FocusReason reason);
    void leaveOptions(int channel, bool forward);
    void exitProgram();
    void setUpDesktop();
    void rememberSelection();
    void saveWindowSettings();
    void rebuildRecentMenu();

    void runOpenCommand(ReaderKind kind);
    void prepareForReading();
    void readSelection();
    void refreshAfterFile();
    // Decodes `range` of the open `archive` as a file is read.
    void readArchiveRange(FrameArchive& archive, const ArchiveRange& range, const QString& shown);
    // Runs `read` into a store the window's records take over when it ends,
    // refreshes the views, and gives the status text of what was read.
    QString readIntoWindow(WindowReadListener& listener, const QString& shown,
                           const std::function<ReadResult(RecordStore&, ReadListener&)>& read);
    void fileAddedToArchive(int done, const FileAddResult& result);
    void archiveAddFinished(const QString& failure);

    void showChannel(int index, bool fillDump);
    void writeChartCaption();
    void connectChartChannels();
    void rememberChartChannels();
    bool chartKey(int channel, QEvent* event);
    void setCounterText(int position, std::size_t count);
    void clearDump();
    void uncheckOption(int channel);

    void showBulletinsFromStore();
    void takeBulletinsFromView();

    // Yellow and red boxes for the shown frame's values out of range.
    void applyLimitColours();
    void applyChartBounds();
    void showStatusLine();
    void refreshPasses();

    // Shared with the dump while it shows lines of these records (see prepareForReading).
    std::shared_ptr<RecordStore> store_ = std::make_shared<RecordStore>();
    WindowWidgets widgets_;
    std::unique_ptr<OpenDialog> dialog_;
    RecentFiles recent_;
    QPointer<AboutBox> aboutBox_;

    int selectedChannel_ = 0;
    std::vector<int> chartChannels_{0};
    ChartColumns chartColumns_;  // the charted channels, decoded once
    std::function<QString()> chartDataChooser_;
    QString inputPath_;
    std::vector<SelectionEntry> selection_;
    std::optional<ArchiveShown> archiveShown_;
    QString screenshotDirectory_;
    int yieldIntervalMs_ = WindowReadListener::kDefaultYieldIntervalMs;
    RecordGate gate_;
    bool storeLent_ = false;
    bool stopRequested_ = false;
    // The file being read, decoded apart from the records until its end.
    RecordStore* incoming_ = nullptr;
    std::size_t bulletinBytesShown_ = 0;
    bool showingBulletins_ = false;
    // While frames arrive the chart is redrawn at most once a second: it
    // covers every record, the values only the newest.
    QTimer* liveChart_ = nullptr;
    QElapsedTimer liveChartDrawn_;

    std::unique_ptr<ArchivePrompt> archivePrompt_;
    std::function<QString()> archivePath_;
    std::function<QString()> archiveStation_;
    // The add under way: its thread, the progress and the sums so far.
    std::unique_ptr<ArchiveAdding> adding_;
    QPointer<QProgressDialog> addProgress_;
    AddCounts addedCounts_;
    QStringList addFailures_;
    int addFiles_ = 0;

    LimitTable limits_{};
    QString limitsFile_;
    std::array<bool, kChannelCount> limitColoured_{};
    std::size_t outOfRange_ = 0;
    QString statusBase_;  // the status line without its count of values out of range
    int passGapMinutes_ = kDefaultPassGapMinutes;
    PassIndex passes_;
    // Stations the records' timestamp frames named, when (from the archive and our recordings).
    std::vector<StationSighting> stationSightings_;
    QPointer<PassesView> passesView_;
    std::function<std::unique_ptr<QSettings>()> windowSettings_;
    MessageBar* messageBar_ = nullptr;
};

// Where the window opens on a screen whose free area is `available`: its
// inside (`wanted`, or less where the screen is smaller) as large as fits with
// its frame, centred, never with its frame beyond the area's top left. The
// point is the frame's top left, the size the inside's. A side cut short
// below `least` (the inside's least size without scrolling) makes room for
// its scroll bar on the other side.
QRect windowPlaceOn(const QRect& available, const QSize& wanted, const QSize& least,
                    const QSize& frame, int scrollBarExtent = 0);

// What one file of a selection gave, for the status line.
struct FileCounts {
    std::size_t beacon = 0;
    std::size_t mem = 0;
    std::size_t adcs = 0;
    std::size_t bulletins = 0;
};
FileCounts countsOf(const RecordStore& store);
// "<path>: 3 beacon, 1 MEM, 2 ADCS records, 1 bulletin", "cannot open <path>
// (<reason>)" or "no TARVIK-2 frame in <path>"; the first and the last followed
// by " (dropped 12 bytes before the first frame, ...)" when the reader threw bytes or lines away.
QString fileReport(const QString& path, const ReadResult& result, const FileCounts& read);

}  // namespace tarvik
