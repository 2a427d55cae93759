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
#include <QScrollBar>
#include <QTextCursor>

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

Form1::Form1(QWidget* parent)
    : QMainWindow(parent), dialog_(std::make_unique<FileOpenDialog>()) {
    setWindowTitle(mainWindowTitle());
    setWindowIcon(QIcon(AboutBox::picture()));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* client = new QWidget(this);
    widgets_ = buildForm1Layout(client);
    setCentralWidget(client);
    buildMenus();
    connectHandlers();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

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
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    MenuFileOpen = file->addAction(QStringLiteral("Open KISS File"));
    MnuOpenServerLog = file->addAction(QStringLiteral("Open Serverlog"));
    MenuFileExit = file->addAction(QStringLiteral("Exit"));
    QMenu* tlm = bar->addMenu(QStringLiteral("TLM File"));
    tlm->setObjectName(QStringLiteral("MnuSettings"));
    WriteCSVFile = tlm->addAction(QStringLiteral("Write CSV File"));
    WriteTLMFile = tlm->addAction(QStringLiteral("Write TLM File"));
    // "Info" has no items: choosing it on the menu bar acts at once.
    MnuInfo = bar->addAction(QStringLiteral("Info"));

    MenuFileOpen->setObjectName(QStringLiteral("MenuFileOpen"));
    MnuOpenServerLog->setObjectName(QStringLiteral("MnuOpenServerLog"));
    MenuFileExit->setObjectName(QStringLiteral("MenuFileExit"));
    WriteCSVFile->setObjectName(QStringLiteral("WriteCSVFile"));
    WriteTLMFile->setObjectName(QStringLiteral("WriteTLMFile"));
    MnuInfo->setObjectName(QStringLiteral("MnuInfo"));
}

void Form1::connectHandlers() {
    connect(MenuFileOpen, &QAction::triggered, this, &Form1::MenuFileOpen_Click);
    connect(MnuOpenServerLog, &QAction::triggered, this, &Form1::MnuOpenServerLog_Click);
    connect(MenuFileExit, &QAction::triggered, this, &Form1::exitProgram);
    connect(WriteCSVFile, &QAction::triggered, this, &Form1::writeCsvFileRequested);
    connect(WriteTLMFile, &QAction::triggered, this, &Form1::writeTlmFileRequested);
    connect(MnuInfo, &QAction::triggered, this, [this] { showAboutBox(aboutBox_); });
    connect(widgets_.Command1, &QPushButton::clicked, this, &Form1::screenshotRequested);

    connect(widgets_.options, &QButtonGroup::idClicked, this, &Form1::Option1_Click);
    connect(widgets_.HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(widgets_.Check1, &QCheckBox::clicked, this, &Form1::Check1_Click);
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

void Form1::centreOnScreen() {
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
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
