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

#include "receive_audio_dialog.h"
#include "receive_binding.h"
#include "time_text.h"

namespace tarvik {
namespace {

// Shows a modal dialog filled in from the last source and station name. It returns nothing on
// cancel; otherwise it returns the chosen source and the trimmed station name. Values are read
// from every field, whichever kind is chosen, so hidden host or serial settings come back
// unchanged and are offered again next time.
std::optional<std::pair<KissSourceSettings, QString>> askSource(QWidget* parent,
                                                                 const KissSourceSettings& last,
                                                                 const QString& lastStation) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Connect to TNC"));
    auto* form = new QFormLayout(&dialog);
    auto* kind = new QComboBox;
    kind->addItems({QStringLiteral("KISS over TCP"), QStringLiteral("KISS over a serial port")});
    // Index 0 is TCP and index 1 is serial; any kind other than Serial opens on TCP. This mapping
    // must match the one read back after the dialog closes.
    kind->setCurrentIndex(last.kind == KissSourceSettings::Kind::Serial ? 1 : 0);
    auto* host = new QLineEdit(last.host);
    auto* port = new QSpinBox;
    port->setRange(1, 65535);
    port->setValue(last.port);
    auto* device = new QComboBox;
    device->setEditable(true);
    // The list holds the serial ports present now, but the box is editable. setCurrentText then
    // restores the last device even when it is not plugged in.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) device->addItem(info.systemLocation());
    device->setCurrentText(last.device);
    auto* baud = new QComboBox;
    baud->setEditable(true);
    // The validator limits typed rates to 50–4000000. The listed rates are only suggestions, so
    // any rate in that range can be entered.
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
    // Shows the host and port rows for TCP, or the device and baud rows for serial, never both. It
    // is also called once before exec, so the first view matches the preselected kind.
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
    // exec blocks until the user closes the dialog. The widgets belong to the dialog on the stack,
    // so they must be read here, before the function returns and destroys it.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    KissSourceSettings chosen;
    chosen.kind = kind->currentIndex() == 0 ? KissSourceSettings::Kind::Tcp : KissSourceSettings::Kind::Serial;
    chosen.host = host->text().trimmed();
    chosen.port = static_cast<quint16>(port->value());
    chosen.device = device->currentText().trimmed();
    // Reads the editable text rather than the list index, so a rate typed by the user is kept as
    // typed.
    chosen.baud = baud->currentText().toInt();
    return std::make_pair(chosen, station->text().trimmed());
}

// Shows the submission settings filled in from `last`. It returns nothing on cancel; otherwise it
// returns a new station built only from these fields.
std::optional<SidsStation> askSubmission(QWidget* parent, const SidsStation& last) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Submission settings"));
    auto* form = new QFormLayout(&dialog);
    auto* enabled = new QCheckBox(QStringLiteral("Submit every frame received live to the server"));
    enabled->setChecked(last.enabled);
    auto* url = new QLineEdit(last.url);
    url->setPlaceholderText(QStringLiteral("https://…/api/telemetry/"));
    // An unset NORAD number shows as an empty field. The validator accepts only 1–999999.
    auto* norad = new QLineEdit(last.noradId ? QString::number(*last.noradId) : QString());
    norad->setValidator(new QIntValidator(1, 999999, norad));
    norad->setPlaceholderText(QStringLiteral("required"));
    auto* callsign = new QLineEdit(last.callsign);
    auto* latitude = new QDoubleSpinBox;
    // The spin box ranges keep latitude within ±90 and longitude within ±180 degrees, with six
    // decimals.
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
    // The number is set only when the text parses to a positive value. An empty field leaves
    // noradId unset in the returned station.
    if (ok && number > 0) chosen.noradId = number;
    chosen.callsign = callsign->text().trimmed();
    chosen.latitude = latitude->value();
    chosen.longitude = longitude->value();
    return chosen;
}

}  // namespace

// Builds every prompt of ReceivePrompts from real dialogs and message boxes parented to `parent`.
// The binding calls these functions instead of opening dialogs itself.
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
    // QFileDialog returns an empty string when the user cancels, so callers must treat an empty
    // folder as no choice.
    p.recordingFolder = [parent](const QString& current) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Recording folder"), current);
    };
    p.audioSource = [parent](const AudioSettings& last, const QString& station) {
        return askAudio(parent, last, station);
    };
    p.submission = [parent](const SidsStation& last) { return askSubmission(parent, last); };
    // Also returns an empty string on cancel. The filter offers .kss files.
    p.kissCapturePath = [parent] {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save as KISS capture"), QString(),
                                            QStringLiteral("KISS captures (*.kss)"));
    };
    // Only the Yes button counts as consent. Closing the box or pressing No both return false, and
    // the count shown is the caller's frame count.
    p.confirmSubmit = [parent](int frames) {
        return QMessageBox::question(parent, QStringLiteral("Submit frames"),
                                     QStringLiteral("Submit %1 frames with their reception times?").arg(frames)) ==
               QMessageBox::Yes;
    };
    return p;
}

}  // namespace tarvik
