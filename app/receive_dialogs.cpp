// The dialogs of the Receive menu.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimeZone>

#include "receive_binding.h"
#include "time_text.h"

namespace tarvik {
namespace {

std::optional<std::pair<KissSourceSettings, QString>> askSource(QWidget* parent,
                                                                 const KissSourceSettings& last,
                                                                 const QString& lastStation) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Connect to TNC"));
    auto* form = new QFormLayout(&dialog);
    auto* kind = new QComboBox;
    kind->addItems({QStringLiteral("KISS over TCP"), QStringLiteral("KISS over a serial port")});
    kind->setCurrentIndex(last.kind == KissSourceSettings::Kind::Serial ? 1 : 0);
    auto* host = new QLineEdit(last.host);
    auto* port = new QSpinBox;
    port->setRange(1, 65535);
    port->setValue(last.port);
    auto* device = new QComboBox;
    device->setEditable(true);
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) device->addItem(info.systemLocation());
    device->setCurrentText(last.device);
    auto* baud = new QComboBox;
    baud->setEditable(true);
    baud->setValidator(new QIntValidator(50, 4000000, baud));
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) baud->addItem(QString::number(rate));
    baud->setCurrentText(QString::number(last.baud));
    auto* station = new QLineEdit(lastStation);
    station->setPlaceholderText(QStringLiteral("your callsign, written into the recording"));
    form->addRow(QStringLiteral("&Source:"), kind);
    form->addRow(QStringLiteral("&Host:"), host);
    form->addRow(QStringLiteral("&Port:"), port);
    form->addRow(QStringLiteral("&Device:"), device);
    form->addRow(QStringLiteral("&Baud rate:"), baud);
    form->addRow(QStringLiteral("S&tation:"), station);
    const auto showKind = [=] {
        const bool tcp = kind->currentIndex() == 0;
        for (QWidget* w : {static_cast<QWidget*>(host), static_cast<QWidget*>(port)}) form->setRowVisible(w, tcp);
        for (QWidget* w : {static_cast<QWidget*>(device), static_cast<QWidget*>(baud)}) form->setRowVisible(w, !tcp);
    };
    QObject::connect(kind, &QComboBox::currentIndexChanged, &dialog, showKind);
    showKind();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Connect"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    KissSourceSettings chosen;
    chosen.kind = kind->currentIndex() == 0 ? KissSourceSettings::Kind::Tcp : KissSourceSettings::Kind::Serial;
    chosen.host = host->text().trimmed();
    chosen.port = static_cast<quint16>(port->value());
    chosen.device = device->currentText().trimmed();
    chosen.baud = baud->currentText().toInt();
    return std::make_pair(chosen, station->text().trimmed());
}

std::optional<std::pair<AudioSettings, QString>> askAudio(QWidget* parent, const AudioSettings& last,
                                                         const QString& lastStation) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Receive from audio"));
    auto* form = new QFormLayout(&dialog);
    if (QStandardPaths::findExecutable(QString::fromLatin1(kSoundmodemProgram)).isEmpty()) {
        auto* missing = new QLabel(QStringLiteral("%1 is not installed; install it with: %2")
                                       .arg(kSoundmodemProgram, kSoundmodemInstall));
        missing->setObjectName(QStringLiteral("soundmodemMissing"));
        missing->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(missing);
    }
    auto* kind = new QComboBox;
    kind->setObjectName(QStringLiteral("audioKind"));
    kind->addItems({QStringLiteral("Sound card"), QStringLiteral("UDP audio from an SDR program"),
                    QStringLiteral("Recording (WAV, FLAC, OGG)")});
    kind->setCurrentIndex(static_cast<int>(last.kind));
    auto* device = new QComboBox;
    device->setEditable(true);
    device->addItems(captureDevices());
    if (!last.device.isEmpty()) device->setCurrentText(last.device);
    auto* port = new QSpinBox;
    port->setRange(1, 65535);
    port->setValue(last.udpPort);
    auto* rate = new QComboBox;
    rate->setEditable(true);
    rate->setValidator(new QIntValidator(8000, 192000, rate));
    for (int r : {48000, 44100, 96000, 22050}) rate->addItem(QString::number(r));
    rate->setCurrentText(QString::number(last.rate));
    auto* file = new QLineEdit(last.file);
    file->setObjectName(QStringLiteral("audioFile"));
    auto* browse = new QPushButton(QStringLiteral("&Browse\u2026"));
    auto* fileRow = new QWidget;
    auto* fileLayout = new QHBoxLayout(fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(file);
    fileLayout->addWidget(browse);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, file] {
        const QString chosen = QFileDialog::getOpenFileName(&dialog, QStringLiteral("Recording"), file->text(),
                                                            QStringLiteral("Recordings (*.wav *.flac *.ogg)"));
        if (!chosen.isEmpty()) file->setText(chosen);
    });
    auto* start = new QLineEdit(last.startTime ? QString::fromStdString(utcTimestampText(*last.startTime)).left(19)
                                               : QString());
    start->setObjectName(QStringLiteral("audioStart"));
    start->setPlaceholderText(QStringLiteral("YYYY-MM-DD hh:mm:ss UTC; empty: from the file's name"));
    auto* modem = new QComboBox;
    modem->setObjectName(QStringLiteral("audioModem"));
    for (int m : audioModems()) modem->addItem(modemName(m), m);
    modem->setCurrentIndex(std::max(0, modem->findData(last.modem)));
    auto* channel = new QComboBox;
    for (AudioChannel c : {AudioChannel::Left, AudioChannel::Right, AudioChannel::Both}) {
        channel->addItem(channelName(c), static_cast<int>(c));
    }
    channel->setCurrentIndex(static_cast<int>(last.channel));
    auto* station = new QLineEdit(lastStation);
    station->setPlaceholderText(QStringLiteral("your callsign, written into the recording"));
    // What is wrong with a field shows under it until the field changes.
    const auto problemLabel = [](const char* name) {
        auto* label = new QLabel;
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    auto* fileProblem = problemLabel("audioFileProblem");
    auto* startProblem = problemLabel("audioStartProblem");
    form->addRow(QStringLiteral("&Source:"), kind);
    form->addRow(QStringLiteral("&Device:"), device);
    form->addRow(QStringLiteral("&UDP port:"), port);
    form->addRow(QStringLiteral("Sample r&ate:"), rate);
    form->addRow(QStringLiteral("&File:"), fileRow);
    form->addRow(QString(), fileProblem);
    form->addRow(QStringLiteral("Start t&ime:"), start);
    form->addRow(QString(), startProblem);
    form->addRow(QStringLiteral("&Modem:"), modem);
    form->addRow(QStringLiteral("C&hannel:"), channel);
    form->addRow(QStringLiteral("Statio&n:"), station);
    const auto showKind = [=] {
        const int k = kind->currentIndex();
        form->setRowVisible(device, k == 0);
        form->setRowVisible(port, k == 1);
        form->setRowVisible(rate, k != 2);
        form->setRowVisible(fileRow, k == 2);
        form->setRowVisible(start, k == 2);
        form->setRowVisible(fileProblem, k == 2 && !fileProblem->text().isEmpty());
        form->setRowVisible(startProblem, k == 2 && !startProblem->text().isEmpty());
        form->setRowVisible(channel, k != 1);  // SDR programs send mono
    };
    const auto tell = [=](QLabel* label, const QString& problem) {
        label->setText(problem);
        showKind();
    };
    QObject::connect(file, &QLineEdit::textChanged, &dialog, [=] { tell(fileProblem, QString()); });
    QObject::connect(start, &QLineEdit::textChanged, &dialog, [=] { tell(startProblem, QString()); });
    QObject::connect(kind, &QComboBox::currentIndexChanged, &dialog, showKind);
    showKind();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Receive"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (kind->currentIndex() == 2) {
            // A recording that cannot be read is told here, not after the dialog closed.
            const QString path = file->text().trimmed();
            const QFileInfo info(path);
            QString problem;
            if (path.isEmpty()) {
                problem = QStringLiteral("Choose the recording to receive from.");
            } else if (!info.exists()) {
                problem = QStringLiteral("There is no such file.");
            } else if (!info.isFile() || !info.isReadable()) {
                problem = QStringLiteral("This file cannot be read.");
            }
            const QString time = start->text().trimmed().remove(QStringLiteral(" UTC"));
            const bool badTime = !time.isEmpty() && !utcSecondsOfDateTime(time.toStdString());
            tell(fileProblem, problem);
            tell(startProblem, badTime ? QStringLiteral("The start time needs the form "
                                                        "\"YYYY-MM-DD hh:mm:ss\" (UTC).")
                                       : QString());
            if (!problem.isEmpty()) {
                file->setFocus();
                return;
            }
            if (badTime) {
                start->setFocus();
                return;
            }
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    AudioSettings chosen;
    chosen.kind = static_cast<AudioSettings::Kind>(kind->currentIndex());
    chosen.device = device->currentText().trimmed();
    chosen.udpPort = static_cast<quint16>(port->value());
    chosen.rate = rate->currentText().toInt();
    chosen.file = file->text().trimmed();
    const QString time = start->text().trimmed().remove(QStringLiteral(" UTC"));
    if (!time.isEmpty()) chosen.startTime = utcSecondsOfDateTime(time.toStdString());
    chosen.modem = modem->currentData().toInt();
    chosen.channel = static_cast<AudioChannel>(channel->currentData().toInt());
    return std::make_pair(chosen, station->text().trimmed());
}

std::optional<SidsStation> askSubmission(QWidget* parent, const SidsStation& last) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Submission settings"));
    auto* form = new QFormLayout(&dialog);
    auto* enabled = new QCheckBox(QStringLiteral("Submit every frame received live to the server"));
    enabled->setChecked(last.enabled);
    auto* url = new QLineEdit(last.url);
    url->setPlaceholderText(QStringLiteral("https://…/api/telemetry/"));
    auto* norad = new QLineEdit(last.noradId ? QString::number(*last.noradId) : QString());
    norad->setValidator(new QIntValidator(1, 999999, norad));
    norad->setPlaceholderText(QStringLiteral("required"));
    auto* callsign = new QLineEdit(last.callsign);
    auto* latitude = new QDoubleSpinBox;
    latitude->setRange(-90, 90);
    latitude->setDecimals(6);
    latitude->setValue(last.latitude);
    auto* longitude = new QDoubleSpinBox;
    longitude->setRange(-180, 180);
    longitude->setDecimals(6);
    longitude->setValue(last.longitude);
    form->addRow(enabled);
    form->addRow(QStringLiteral("Server &URL:"), url);
    form->addRow(QStringLiteral("&NORAD number:"), norad);
    form->addRow(QStringLiteral("&Callsign:"), callsign);
    form->addRow(QStringLiteral("&Latitude (north +):"), latitude);
    form->addRow(QStringLiteral("L&ongitude (east +):"), longitude);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    SidsStation chosen;
    chosen.enabled = enabled->isChecked();
    chosen.url = url->text().trimmed();
    bool ok = false;
    const int number = norad->text().toInt(&ok);
    if (ok && number > 0) chosen.noradId = number;
    chosen.callsign = callsign->text().trimmed();
    chosen.latitude = latitude->value();
    chosen.longitude = longitude->value();
    return chosen;
}

}  // namespace

ReceivePrompts windowPrompts(QWidget* parent) {
    ReceivePrompts p;
    p.source = [parent](const KissSourceSettings& last, const QString& station) {
        return askSource(parent, last, station);
    };
    p.stopReceptionToOpen = [parent] {
        return QMessageBox::question(parent, QStringLiteral("Receiving"),
                                     QStringLiteral("Frames are being received. Stop receiving and open files?")) ==
               QMessageBox::Yes;
    };
    p.recordingFolder = [parent](const QString& current) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Recording folder"), current);
    };
    p.audioSource = [parent](const AudioSettings& last, const QString& station) {
        return askAudio(parent, last, station);
    };
    p.submission = [parent](const SidsStation& last) { return askSubmission(parent, last); };
    p.kissCapturePath = [parent] {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save as KISS capture"), QString(),
                                            QStringLiteral("KISS captures (*.kss)"));
    };
    p.confirmSubmit = [parent](int frames) {
        return QMessageBox::question(parent, QStringLiteral("Submit frames"),
                                     QStringLiteral("Submit %1 frames with their reception times?").arg(frames)) ==
               QMessageBox::Yes;
    };
    return p;
}

}  // namespace tarvik
