/*
 * Builds and runs a modal dialog that asks where to receive audio from. It returns the chosen
 * source settings with the station name, or nothing when cancelled. Rows for the sound card, UDP
 * and the recording are shown or hidden by the source kind, and a problem label appears under its
 * field only while it holds text. While the dialog is open, a level probe listens to the chosen
 * card or UDP port and drives the meter, and a background listing replaces the device list when it
 * arrives. Accepting checks a chosen recording and its start time first and keeps the dialog open
 * on a problem; afterwards the probe stops before the answer is read from the widgets.
 */
#include "receive_audio_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <memory>

#include "capture_devices.h"
#include "input_level.h"
#include "level_meter.h"
#include "time_text.h"

namespace tarvik {

std::optional<std::pair<AudioSettings, QString>> askAudio(QWidget* parent, const AudioSettings& last,
                                                         const QString& lastStation) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Receive from audio"));
    auto* form = new QFormLayout(&dialog);
    // This is only a note at the top of the form; the dialog can still be accepted without the
    // program.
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
    // The index is cast to and from AudioSettings::Kind here and when the answer is read, so the
    // three items keep the enum's order: 0 card, 1 UDP, 2 recording.
    kind->setCurrentIndex(static_cast<int>(last.kind));
    // Sound cards by their descriptions, the ALSA name underneath; until the
    // list comes, the saved choice alone.
    auto* device = new QComboBox;
    device->setObjectName(QStringLiteral("audioDevice"));
    device->setEditable(true);
    device->setInsertPolicy(QComboBox::NoInsert);
    device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device->setMinimumContentsLength(28);
    // An empty saved device shows as "default". Each item's data holds the name that deviceName
    // returns, and its text holds what the user sees.
    const QString saved = last.device.isEmpty() ? QStringLiteral("default") : last.device;
    device->addItem(saved, saved);
    device->setItemData(0, saved, Qt::ToolTipRole);
    auto* port = new QSpinBox;
    port->setRange(1, 65535);
    port->setValue(last.udpPort);
    auto* rate = new QComboBox;
    rate->setEditable(true);
    // Typed rates are kept within 8000–192000. A rate that reads as 0 (an empty field) keeps the
    // probe from listening.
    rate->setValidator(new QIntValidator(8000, 192000, rate));
    for (int r : {48000, 44100, 96000, 22050}) rate->addItem(QString::number(r));
    // On an editable combo this sets the text even for a rate that is not among the items, such as
    // 32000.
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
    // Keeps the first 19 characters, the YYYY-MM-DD hh:mm:ss form that the placeholder asks for.
    auto* start = new QLineEdit(last.startTime ? QString::fromStdString(utcTimestampText(*last.startTime)).left(19)
                                               : QString());
    start->setObjectName(QStringLiteral("audioStart"));
    start->setPlaceholderText(QStringLiteral("YYYY-MM-DD hh:mm:ss UTC; empty: from the file's name"));
    auto* modem = new QComboBox;
    modem->setObjectName(QStringLiteral("audioModem"));
    for (int m : audioModems()) modem->addItem(modemName(m), m);
    // A saved modem that is no longer offered gives -1, so the first modem is chosen instead.
    modem->setCurrentIndex(std::max(0, modem->findData(last.modem)));
    auto* channel = new QComboBox;
    for (AudioChannel c : {AudioChannel::Left, AudioChannel::Right, AudioChannel::Both}) {
        channel->addItem(channelName(c), static_cast<int>(c));
    }
    // Selecting by index assumes that Left, Right and Both are the enum's values 0, 1 and 2. The
    // answer is read from the item data instead.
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
    auto* levelProblem = problemLabel("audioLevelProblem");
    auto* meter = new QProgressBar;
    meter->setObjectName(QStringLiteral("audioLevel"));
    meter->setRange(0, kFullScaleLevel);
    showLevelOn(*meter, -1);
    auto* startProblem = problemLabel("audioStartProblem");
    form->addRow(QStringLiteral("&Source:"), kind);
    form->addRow(QStringLiteral("&Device:"), device);
    form->addRow(QStringLiteral("&UDP port:"), port);
    form->addRow(QStringLiteral("Sample r&ate:"), rate);
    form->addRow(QStringLiteral("Input level:"), meter);
    form->addRow(QString(), levelProblem);
    form->addRow(QStringLiteral("&File:"), fileRow);
    form->addRow(QString(), fileProblem);
    form->addRow(QStringLiteral("Start t&ime:"), start);
    form->addRow(QString(), startProblem);
    form->addRow(QStringLiteral("&Modem:"), modem);
    form->addRow(QStringLiteral("C&hannel:"), channel);
    form->addRow(QStringLiteral("Statio&n:"), station);
    // For UDP (index 1), for example, only the port, rate, meter and any level problem are shown;
    // the device, file, start time and channel rows are hidden.
    const auto showKind = [=] {
        const int k = kind->currentIndex();
        form->setRowVisible(device, k == 0);
        form->setRowVisible(port, k == 1);
        form->setRowVisible(rate, k != 2);
        form->setRowVisible(meter, k != 2);
        form->setRowVisible(levelProblem, k != 2 && !levelProblem->text().isEmpty());
        form->setRowVisible(fileRow, k == 2);
        form->setRowVisible(start, k == 2);
        form->setRowVisible(fileProblem, k == 2 && !fileProblem->text().isEmpty());
        form->setRowVisible(startProblem, k == 2 && !startProblem->text().isEmpty());
        form->setRowVisible(channel, k != 1);  // SDR programs send mono
    };
    // Setting an empty problem also hides its row, because showKind runs again.
    const auto tell = [=](QLabel* label, const QString& problem) {
        label->setText(problem);
        showKind();
    };
    // Editing a field clears the problem shown under it.
    QObject::connect(file, &QLineEdit::textChanged, &dialog, [=] { tell(fileProblem, QString()); });
    QObject::connect(start, &QLineEdit::textChanged, &dialog, [=] { tell(startProblem, QString()); });
    // The chosen input's level, live, until the dialog closes: the operator
    // sets it before the pass.
    auto* probe = new InputLevelProbe(&dialog);
    probe->setObjectName(QStringLiteral("audioLevelProbe"));
    // When the edit text still matches the selected item's description, the item's data is
    // returned. For example, "USB Audio" with data "hw:1,0" returns "hw:1,0". Otherwise the text
    // typed is returned as a name.
    const auto deviceName = [device] {
        const int i = device->currentIndex();
        if (i >= 0 && device->itemText(i) == device->currentText()) return device->itemData(i).toString();
        return device->currentText().trimmed();  // a name typed in
    };
    // What the probe listens to, so leaving a field unchanged does not
    // reopen the card.
    const auto listened = std::make_shared<QString>();
    // Each connection below holds its own copy of this lambda. The shared string gives them one
    // record of the input last listened to.
    const auto listen = [=] {
        const int k = kind->currentIndex();
        const int r = rate->currentText().toInt();
        // The key joins kind, rate, port and device, such as "0 48000 7355 default". Firing again
        // with the same key, as a selection followed by editingFinished does, leaves the probe
        // alone.
        const QString input = QStringLiteral("%1 %2 %3 %4").arg(k).arg(r).arg(port->value()).arg(deviceName());
        if (input == *listened) return;
        *listened = input;
        levelProblem->clear();
        showLevelOn(*meter, -1);
        device->setToolTip(deviceName());
        // A card needs a rate and a name, and UDP needs a rate. A recording, or a rate of 0, stops
        // the probe.
        if (k == 0 && r > 0 && !deviceName().isEmpty()) {
            probe->listenToCard(deviceName(), r);
        } else if (k == 1 && r > 0) {
            probe->listenToUdp(static_cast<quint16>(port->value()), r);
        } else {
            probe->stop();
        }
        showKind();
    };
    QObject::connect(probe, &InputLevelProbe::levelChanged, meter,
                     [meter](int level) { showLevelOn(*meter, level); });
    // A probe failure empties the meter and shows the reason under it until the input changes.
    QObject::connect(probe, &InputLevelProbe::failed, &dialog, [=](const QString& reason) {
        showLevelOn(*meter, -1);
        tell(levelProblem, reason);
    });
    QObject::connect(kind, &QComboBox::currentIndexChanged, &dialog, listen);
    QObject::connect(device, &QComboBox::currentIndexChanged, &dialog, listen);
    // Typed names and rates count once editing finishes; chosen items count when the index
    // changes.
    QObject::connect(device->lineEdit(), &QLineEdit::editingFinished, &dialog, listen);
    QObject::connect(rate, &QComboBox::currentIndexChanged, &dialog, listen);
    QObject::connect(rate->lineEdit(), &QLineEdit::editingFinished, &dialog, listen);
    QObject::connect(port, &QSpinBox::valueChanged, &dialog, listen);
    auto* listing = new CaptureDeviceListing(&dialog);
    QObject::connect(listing, &CaptureDeviceListing::listed, device,
                     [=](const QList<CaptureDevice>& devices) {
                         const QString chosen = deviceName();
                         // Without the blocker, clearing and refilling the list would call listen
                         // for each passing index. With it, the probe keeps listening to the same
                         // device.
                         const QSignalBlocker quiet(device);
                         device->clear();
                         for (const CaptureDevice& d : devices) {
                             device->addItem(d.description, d.name);
                             device->setItemData(device->count() - 1, d.name, Qt::ToolTipRole);
                         }
                         // A choice the system does not list now (a card unplugged) stays.
                         if (device->findData(chosen) < 0) {
                             device->addItem(chosen, chosen);
                             device->setItemData(device->count() - 1, chosen, Qt::ToolTipRole);
                         }
                         device->setCurrentIndex(device->findData(chosen));
                     });
    listing->start();
    // Starts listening to the saved source as soon as the dialog opens.
    listen();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Receive"));
    // Capturing by reference holds because exec blocks until the dialog closes.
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
            // " UTC" is removed so that a time typed in the placeholder's full form also parses.
            const QString time = start->text().trimmed().remove(QStringLiteral(" UTC"));
            const bool badTime = !time.isEmpty() && !utcSecondsOfDateTime(time.toStdString());
            // Both labels are set before either return, so a bad file and a bad time show
            // together. Focus goes to the file first.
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
    const int answer = dialog.exec();
    // The probe stops whether or not the dialog was accepted.
    probe->stop();  // the card is free for the soundmodem
    if (answer != QDialog::Accepted) return std::nullopt;
    AudioSettings chosen;
    chosen.kind = static_cast<AudioSettings::Kind>(kind->currentIndex());
    chosen.device = deviceName();
    chosen.udpPort = static_cast<quint16>(port->value());
    chosen.rate = rate->currentText().toInt();
    chosen.file = file->text().trimmed();
    const QString time = start->text().trimmed().remove(QStringLiteral(" UTC"));
    // An empty field leaves startTime unset, which the placeholder describes as taking the time
    // from the file's name.
    if (!time.isEmpty()) chosen.startTime = utcSecondsOfDateTime(time.toStdString());
    chosen.modem = modem->currentData().toInt();
    chosen.channel = static_cast<AudioChannel>(channel->currentData().toInt());
    return std::make_pair(chosen, station->text().trimmed());
}

}  // namespace tarvik
