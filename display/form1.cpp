#include "form1.h"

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
#include <algorithm>
#include <climits>
#include <cmath>

#include "channel_catalogue.h"
#include "qt_channel_chart.h"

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

Form1::Form1(QWidget* parent) : QMainWindow(parent), dialog_(std::make_unique<FileOpenDialog>()) {
    setWindowTitle(mainWindowTitle());
    setWindowIcon(QIcon(AboutBox::picture()));
    // The laid-out size is the window's default; it may be made larger (the
    // chart takes the room) or smaller than the screen needs (the client area
    // then scrolls, so every control stays reachable).
    auto* client = new QWidget();
    widgets_ = buildForm1Layout(client);
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("clientScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(client);
    setCentralWidget(scroller);
    buildMenus();
    connectHandlers();
    setUpKeyboard();
    setUpDesktop();

    // Start-up, in this order: captions, screenshot directory, then the
    // "ADCS Sun" tab (made unavailable by the layout already, re-stated here).
    writeChannelCaptions();
    screenshotDirectory_ =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator();
    widgets_.SSTab1->setTabEnabled(kAdcsSunTab, false);
    centreOnScreen();
}

Form1::~Form1() = default;

void Form1::buildMenus() {
    // The texts are the menus' own; the ampersand only marks the Alt key letter.
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    MenuFileOpen = file->addAction(QStringLiteral("&Open KISS File"));
    MnuOpenServerLog = file->addAction(QStringLiteral("Open &Serverlog"));
    MenuOpenAny = file->addAction(QStringLiteral("O&pen\u2026"));
    MenuOpenAny->setToolTip(QStringLiteral(
        "Opens KISS captures, server logs and frame files, each told by its content"));
    MenuFileExit = file->addAction(QStringLiteral("E&xit"));
    QMenu* tlm = bar->addMenu(QStringLiteral("&TLM File"));
    tlm->setObjectName(QStringLiteral("MnuSettings"));
    WriteCSVFile = tlm->addAction(QStringLiteral("Write &CSV File"));
    WriteTLMFile = tlm->addAction(QStringLiteral("Write T&LM File"));
    // The same files where the user chooses, for an input in a folder that
    // cannot be written.
    tlm->addSeparator();
    WriteCSVFileAs = tlm->addAction(QStringLiteral("Write CSV File &As\u2026"));
    WriteTLMFileAs = tlm->addAction(QStringLiteral("Write TLM File A&s\u2026"));
    // "Info" has no items: choosing it on the menu bar acts at once.
    MnuInfo = bar->addAction(QStringLiteral("&Info"));

    MenuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    MenuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    MenuFileOpen->setObjectName(QStringLiteral("MenuFileOpen"));
    MnuOpenServerLog->setObjectName(QStringLiteral("MnuOpenServerLog"));
    MenuOpenAny->setObjectName(QStringLiteral("MenuOpenAny"));
    MenuFileExit->setObjectName(QStringLiteral("MenuFileExit"));
    WriteCSVFile->setObjectName(QStringLiteral("WriteCSVFile"));
    WriteTLMFile->setObjectName(QStringLiteral("WriteTLMFile"));
    WriteCSVFileAs->setObjectName(QStringLiteral("WriteCSVFileAs"));
    WriteTLMFileAs->setObjectName(QStringLiteral("WriteTLMFileAs"));
    MnuInfo->setObjectName(QStringLiteral("MnuInfo"));
}

void Form1::connectHandlers() {
    connect(MenuFileOpen, &QAction::triggered, this, &Form1::MenuFileOpen_Click);
    connect(MnuOpenServerLog, &QAction::triggered, this, &Form1::MnuOpenServerLog_Click);
    connect(MenuOpenAny, &QAction::triggered, this, &Form1::MenuOpenAny_Click);
    connect(MenuFileExit, &QAction::triggered, this, &Form1::exitProgram);
    connect(WriteCSVFile, &QAction::triggered, this, &Form1::writeCsvFileRequested);
    connect(WriteTLMFile, &QAction::triggered, this, &Form1::writeTlmFileRequested);
    connect(WriteCSVFileAs, &QAction::triggered, this, &Form1::writeCsvFileAsRequested);
    connect(WriteTLMFileAs, &QAction::triggered, this, &Form1::writeTlmFileAsRequested);
    connect(MnuInfo, &QAction::triggered, this, [this] { showAboutBox(aboutBox_); });
    connect(widgets_.Command1, &QPushButton::clicked, this, &Form1::screenshotRequested);

    connect(widgets_.options, &QButtonGroup::idClicked, this, &Form1::Option1_Click);
    connect(widgets_.HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(widgets_.Check1, &QCheckBox::clicked, this, &Form1::Check1_Click);
    connect(widgets_.CheckUtc, &QCheckBox::toggled, this, [this](bool on) {
        widgets_.MSChart1->setAxis(on ? ChartAxis::Time : ChartAxis::Records);
    });
    // A click on the chart moves the navigator to that record.
    connect(widgets_.MSChart1, &QtChannelChart::rowClicked, this, [this](std::size_t row) {
        widgets_.HScroll1->setValue(static_cast<int>(std::min<std::size_t>(row, INT_MAX)));
    });
    connect(widgets_.MSChart1, &QtChannelChart::pictureSaveFailed, this, &Form1::setStatusText);
    connect(widgets_.Text6, &QPlainTextEdit::textChanged, this, &Form1::takeBulletinsFromView);
}

void Form1::writeChannelCaptions() {
    for (const ChannelSpec& row : ChannelCatalogue::all()) {
        const auto c = static_cast<std::size_t>(row.number);
        widgets_.Option1[c]->setText(
            QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size())));
        widgets_.Label2[c]->setText(
            QString::fromLatin1(row.unit.data(), static_cast<qsizetype>(row.unit.size())));
    }
}

QSize Form1::defaultSize() const {
    return {kClientWidth, kClientHeight + menuBar()->sizeHint().height()};
}

void Form1::centreOnScreen() {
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
        windowPlaceOn(screen->availableGeometry(), defaultSize() + QSize(slack, slack), frame,
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    resize(place.size());
    move(place.topLeft());
}

QRect windowPlaceOn(const QRect& available, const QSize& wanted, const QSize& frame,
                    int scrollBarExtent) {
    const QSize room = available.size() - frame;
    QSize size = wanted.boundedTo(room);
    // Where one side is cut short its scroll bar takes room from the other;
    // that side grows by the bar where the screen allows, so that only one
    // direction scrolls.
    if (size.height() < wanted.height())
        size.setWidth(std::min(room.width(), wanted.width() + scrollBarExtent));
    if (size.width() < wanted.width())
        size.setHeight(std::min(room.height(), wanted.height() + scrollBarExtent));
    const QSize outer = size + frame;
    return {QPoint(available.left() + std::max(0, (available.width() - outer.width()) / 2),
                   available.top() + std::max(0, (available.height() - outer.height()) / 2)),
            size};
}

void Form1::exitProgram() {
    // Ends at once; a read in progress finishes its current file unseen and
    // reads no further file.
    stopRequested_ = true;
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void Form1::closeEvent(QCloseEvent* event) {
    stopRequested_ = true;
    event->accept();
}

QString Form1::valueBoxText(int box) const {
    if (box < 0 || box > kUptimeBox) return {};
    return widgets_.Text1[static_cast<std::size_t>(box)]->text();
}

void Form1::setStatusText(const QString& text) { widgets_.Text4->setText(text); }

QString Form1::statusText() const { return widgets_.Text4->text(); }

const ChannelChart& Form1::chart() const { return *widgets_.MSChart1; }

void Form1::showBulletinsFromStore() {
    const std::string& bulletins = store_->bulletins();
    if (bulletins.size() == bulletinBytesShown_) return;
    showingBulletins_ = true;
    if (bulletins.size() > bulletinBytesShown_) {
        // The store only appends; the view holds everything up to the last sync.
        QTextCursor end(widgets_.Text6->document());
        end.movePosition(QTextCursor::End);
        end.insertText(bulletinsForView(std::string_view(bulletins).substr(bulletinBytesShown_)));
    } else {
        widgets_.Text6->setPlainText(bulletinsForView(bulletins));
    }
    showingBulletins_ = false;
    bulletinBytesShown_ = bulletins.size();
}

void Form1::takeBulletinsFromView() {
    // What the user types becomes part of the bulletins text.
    if (showingBulletins_) return;
    store_->setBulletins(bulletinsFromView(widgets_.Text6->toPlainText()));
    bulletinBytesShown_ = store_->bulletins().size();
}

}  // namespace tarvik
