#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "channel_catalogue.h"
#include "message_bar.h"
#include "qt_channel_chart.h"
#include "region_splitter.h"

namespace tarvik {
namespace {

// The window title carries the author credit after the program title.
QString mainWindowTitle() {
    return programTitle() + QStringLiteral(" (") + QString::fromLatin1(kAuthorCredit) +
           QStringLiteral(")");
}

// The bulletins text keeps CR LF line ends; the text view uses bare line breaks.
QString bulletinsForView(std::string_view latin1) {
    QString text = QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string bulletinsFromView(const QString& text) {
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const QByteArray bytes = crlf.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      dialog_(std::make_unique<FileOpenDialog>()),
      archivePrompt_(std::make_unique<ArchiveDialogPrompt>()) {
    setWindowTitle(mainWindowTitle());
    setWindowIcon(QIcon(AboutBox::picture()));
    fitMarksToScheme();
    // The laid-out size is the window's default; it may be made larger (the
    // chart takes the room), lower (the chart gives it, down to its least) or
    // smaller still (the client area then scrolls, so every control stays
    // reachable).
    auto* client = new QWidget();
    widgets_ = buildWindowLayout(client);
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("clientScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(client);
    // Problems found at start stand above the client area until dismissed.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    messageBar_ = new MessageBar(central);
    column->addWidget(messageBar_);
    column->addWidget(scroller, 1);
    setCentralWidget(central);
    buildMenus();
    connectHandlers();
    setUpKeyboard();
    setUpDesktop();

    // Start-up, in this order: captions, screenshot directory, then the
    // "ADCS Sun" tab (made unavailable by the layout already, re-stated here).
    writeChannelCaptions();
    screenshotDirectory_ =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator();
    widgets_.tabs->setTabEnabled(kAdcsSunTab, false);
    centreOnScreen();
}

MainWindow::~MainWindow() = default;

void MainWindow::changeEvent(QEvent* event) {
    // The desktop switched between a light and a dark scheme.
    if (event->type() == QEvent::ApplicationPaletteChange) fitMarksToScheme();
    QMainWindow::changeEvent(event);
}

void MainWindow::buildMenus() {
    // The texts are the menus' own; the ampersand only marks the Alt key letter.
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    openKissAction = file->addAction(QStringLiteral("&Open KISS File"));
    openServerLogAction = file->addAction(QStringLiteral("Open &Serverlog"));
    openAnyAction = file->addAction(QStringLiteral("O&pen\u2026"));
    openAnyAction->setToolTip(QStringLiteral(
        "Opens KISS captures, server logs and frame files, each told by its content"));
    file->addSeparator();
    addToArchiveAction = file->addAction(QStringLiteral("A&dd to archive\u2026"));
    addToArchiveAction->setToolTip(QStringLiteral(
        "Keeps the frames of captures, server logs and frame files in the station's archive"));
    openFromArchiveAction = file->addAction(QStringLiteral("Open from &archive\u2026"));
    file->addSeparator();
    exitAction = file->addAction(QStringLiteral("E&xit"));
    QMenu* tlm = bar->addMenu(QStringLiteral("&TLM File"));
    tlm->setObjectName(QStringLiteral("settingsMenu"));
    writeCsvAction = tlm->addAction(QStringLiteral("Write &CSV File"));
    writeTlmAction = tlm->addAction(QStringLiteral("Write T&LM File"));
    // The same files where the user chooses, for an input in a folder that
    // cannot be written.
    tlm->addSeparator();
    writeCsvAsAction = tlm->addAction(QStringLiteral("Write CSV File &As\u2026"));
    writeTlmAsAction = tlm->addAction(QStringLiteral("Write TLM File A&s\u2026"));
    QMenu* analysis = bar->addMenu(QStringLiteral("&Analysis"));
    analysis->setObjectName(QStringLiteral("analysisMenu"));
    limitsAction = analysis->addAction(QStringLiteral("&Limits\u2026"));
    limitsAction->setToolTip(QStringLiteral("The yellow and red bounds of the selected channel"));
    passesAction = analysis->addAction(QStringLiteral("&Passes"));
    passesAction->setToolTip(QStringLiteral("Each pass of the records shown, at a glance"));
    limitsAction->setObjectName(QStringLiteral("limitsAction"));
    passesAction->setObjectName(QStringLiteral("passesAction"));
    // "Info" has no items: choosing it on the menu bar acts at once.
    infoAction = bar->addAction(QStringLiteral("&Info"));

    openKissAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    openKissAction->setObjectName(QStringLiteral("openKissAction"));
    openServerLogAction->setObjectName(QStringLiteral("openServerLogAction"));
    openAnyAction->setObjectName(QStringLiteral("openAnyAction"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
    addToArchiveAction->setObjectName(QStringLiteral("addToArchiveAction"));
    openFromArchiveAction->setObjectName(QStringLiteral("openFromArchiveAction"));
    writeCsvAction->setObjectName(QStringLiteral("writeCsvAction"));
    writeTlmAction->setObjectName(QStringLiteral("writeTlmAction"));
    writeCsvAsAction->setObjectName(QStringLiteral("writeCsvAsAction"));
    writeTlmAsAction->setObjectName(QStringLiteral("writeTlmAsAction"));
    infoAction->setObjectName(QStringLiteral("infoAction"));
}

void MainWindow::connectHandlers() {
    connect(openKissAction, &QAction::triggered, this, &MainWindow::openKissFiles);
    connect(openServerLogAction, &QAction::triggered, this, &MainWindow::openServerLogs);
    connect(openAnyAction, &QAction::triggered, this, &MainWindow::openAnyFiles);
    connect(exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(addToArchiveAction, &QAction::triggered, this, &MainWindow::addToArchive);
    connect(openFromArchiveAction, &QAction::triggered, this, &MainWindow::openFromArchive);
    connect(writeCsvAction, &QAction::triggered, this, &MainWindow::writeCsvFileRequested);
    connect(writeTlmAction, &QAction::triggered, this, &MainWindow::writeTlmFileRequested);
    connect(writeCsvAsAction, &QAction::triggered, this, &MainWindow::writeCsvFileAsRequested);
    connect(writeTlmAsAction, &QAction::triggered, this, &MainWindow::writeTlmFileAsRequested);
    connect(infoAction, &QAction::triggered, this, [this] { showAboutBox(aboutBox_); });
    connect(limitsAction, &QAction::triggered, this, &MainWindow::editLimits);
    connect(passesAction, &QAction::triggered, this, &MainWindow::showPasses);
    connect(widgets_.screenshotButton, &QPushButton::clicked, this,
            &MainWindow::screenshotRequested);

    connect(widgets_.options, &QButtonGroup::idClicked, this, &MainWindow::selectChannel);
    connect(widgets_.navigator, &QScrollBar::valueChanged, this, &MainWindow::showPosition);
    connect(widgets_.barFormBox, &QCheckBox::clicked, this, &MainWindow::applyBarForm);
    connect(widgets_.utcBox, &QCheckBox::toggled, this, [this](bool on) {
        widgets_.chart->setAxis(on ? ChartAxis::Time : ChartAxis::Records);
        saveWindowSettings();
    });
    connect(widgets_.splitter, &RegionSplitter::moved, this, &MainWindow::saveWindowSettings);
    // A click on the chart moves the navigator to that record.
    connect(widgets_.chart, &QtChannelChart::rowClicked, this, [this](std::size_t row) {
        widgets_.navigator->setValue(static_cast<int>(std::min<std::size_t>(row, INT_MAX)));
    });
    connect(widgets_.chart, &QtChannelChart::pictureSaveFailed, this, &MainWindow::setStatusText);
    connectChartChannels();
    connect(widgets_.bulletinsText, &QPlainTextEdit::textChanged, this,
            &MainWindow::takeBulletinsFromView);
}

void MainWindow::writeChannelCaptions() {
    for (const ChannelSpec& row : ChannelCatalogue::all()) {
        const auto c = static_cast<std::size_t>(row.number);
        widgets_.channelOptions[c]->setText(
            QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size())));
        widgets_.channelCaptions[c]->setText(
            QString::fromLatin1(row.unit.data(), static_cast<qsizetype>(row.unit.size())));
    }
}

QSize MainWindow::defaultSize() const {
    return {kClientWidth, kClientHeight + menuBar()->sizeHint().height()};
}

void MainWindow::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        resize(defaultSize());
        return;
    }
    // The frame is not known before the window is first shown.
    QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isEmpty()) frame = kFrameAllowance;
    // Scaled by a fraction (150 %), the window system may round the window
    // a pixel smaller than asked, which brings up both scroll bars: one pixel
    // more each way, which goes to the chart.
    const qreal ratio = screen->devicePixelRatio();
    const int slack = ratio == std::floor(ratio) ? 0 : 1;
    const QRect place =
        windowPlaceOn(screen->availableGeometry(), defaultSize() + QSize(slack, slack),
                      defaultSize() - QSize(0, kClientHeight - kLeastClientHeight), frame,
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    resize(place.size());
    move(place.topLeft());
}

QRect windowPlaceOn(const QRect& available, const QSize& wanted, const QSize& least,
                    const QSize& frame, int scrollBarExtent) {
    const QSize room = available.size() - frame;
    QSize size = wanted.boundedTo(room);
    // Where one side is cut short its scroll bar takes room from the other;
    // that side grows by the bar where the screen allows, so that only one
    // direction scrolls.
    if (size.height() < least.height())
        size.setWidth(std::min(room.width(), wanted.width() + scrollBarExtent));
    if (size.width() < least.width())
        size.setHeight(std::min(room.height(), wanted.height() + scrollBarExtent));
    const QSize outer = size + frame;
    return {QPoint(available.left() + std::max(0, (available.width() - outer.width()) / 2),
                   available.top() + std::max(0, (available.height() - outer.height()) / 2)),
            size};
}

void MainWindow::exitProgram() {
    // Ends at once; a read in progress finishes its current file unseen and
    // reads no further file.
    stopRequested_ = true;
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    stopRequested_ = true;
    event->accept();
}

void MainWindow::showProblem(const QString& text) { messageBar_->addProblem(text); }

QString MainWindow::problemsShown() const {
    return messageBar_->isHidden() ? QString() : messageBar_->text();
}

QString MainWindow::valueBoxText(int box) const {
    if (box < 0 || box > kUptimeBox) return {};
    return widgets_.valueBoxes[static_cast<std::size_t>(box)]->text();
}

void MainWindow::setStatusText(const QString& text) {
    statusBase_ = text;
    showStatusLine();
}

QString MainWindow::statusText() const { return widgets_.statusLine->text(); }

const ChannelChart& MainWindow::chart() const { return *widgets_.chart; }

void MainWindow::showBulletinsFromStore() {
    // While a file is read, its bulletins show after the records' as they come.
    const std::string_view held = store_->bulletins();
    const std::string_view reading =
        incoming_ != nullptr ? std::string_view(incoming_->bulletins()) : std::string_view();
    const std::size_t total = held.size() + reading.size();
    if (total == bulletinBytesShown_) return;
    showingBulletins_ = true;
    if (total > bulletinBytesShown_) {
        // The stores only append; the view holds everything up to the last sync.
        QTextCursor end(widgets_.bulletinsText->document());
        end.movePosition(QTextCursor::End);
        if (bulletinBytesShown_ < held.size()) {
            end.insertText(bulletinsForView(held.substr(bulletinBytesShown_)));
        }
        const std::size_t readingShown =
            bulletinBytesShown_ > held.size() ? bulletinBytesShown_ - held.size() : 0;
        if (readingShown < reading.size()) {
            end.insertText(bulletinsForView(reading.substr(readingShown)));
        }
    } else {
        widgets_.bulletinsText->setPlainText(
            bulletinsForView(std::string(held) + std::string(reading)));
    }
    showingBulletins_ = false;
    bulletinBytesShown_ = total;
}

void MainWindow::takeBulletinsFromView() {
    // What the user types becomes part of the bulletins text.
    if (showingBulletins_) return;
    store_->setBulletins(bulletinsFromView(widgets_.bulletinsText->toPlainText()));
    // The view held the bulletins of the file being read too: they are in
    // that text now, and must not be added again when the read ends.
    if (incoming_ != nullptr) incoming_->setBulletins({});
    bulletinBytesShown_ = store_->bulletins().size();
}

}  // namespace tarvik
