/*
 * Turns ALSA's listings into the capture devices offered to the operator, best first. When arecord
 * is found, CaptureDeviceListing runs "arecord -L" as a process of its own and, once it exits
 * cleanly, parses its output together with /proc/asound/cards for card names. When arecord is
 * absent, fails to start or exits badly, the /proc/asound/pcm table is parsed instead. Either way
 * the result arrives through `listed`, and without arecord it is emitted inside start(), so a
 * receiver must be connected before start() is called.
 */
#include "capture_devices.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

namespace tarvik {
namespace {

// The plugins that only play: opened for capture they fail or give silence.
bool onlyPlays(const QString& plugin) {
    // The caller passes only the part of a device name before its first colon, so "dmix:CARD=x"
    // counts as dmix; every "surround…" variant is dropped by its prefix.
    static const QStringList playing{
        QStringLiteral("null"),   QStringLiteral("dmix"),     QStringLiteral("hdmi"),
        QStringLiteral("iec958"), QStringLiteral("spdif"),    QStringLiteral("usbstream"),
        QStringLiteral("upmix"),  QStringLiteral("vdownmix"), QStringLiteral("speakers")};
    return playing.contains(plugin) || plugin.startsWith(QStringLiteral("surround"));
}

// Lower first: the system's choice, sound servers, then each card's entry
// that converts whatever rate the soundmodem asks for.
int rankOf(const QString& plugin, bool card) {
    // Ranks: "default" 0, any name without CARD= 1, then a card's entries from 2 by their place in
    // cardOrder (plughw 2, sysdefault 3, dsnoop 4, hw 5, front 6), and an unlisted card plugin 2 +
    // 5 = 7.
    if (plugin == QLatin1String("default")) return 0;
    if (!card) return 1;
    static const QStringList cardOrder{QStringLiteral("plughw"), QStringLiteral("sysdefault"),
                                       QStringLiteral("dsnoop"), QStringLiteral("hw"),
                                       QStringLiteral("front")};
    const qsizetype at = cardOrder.indexOf(plugin);
    return 2 + static_cast<int>(at < 0 ? cardOrder.size() : at);
}

// Card id ("CODEC") and number ("1") to its name ("USB Audio CODEC"), from
// " 1 [CODEC          ]: USB-Audio - USB Audio CODEC" (the driver's name,
// "USB-Audio", has no space).
QHash<QString, QString> cardNames(const QString& cards) {
    QHash<QString, QString> names;
    // Group 1 is the card number, group 2 the bracketed id (padded, hence trimmed), group 3 the
    // long name after the driver and its dash; a line without a number and a bracketed id does not
    // match and is skipped.
    static const QRegularExpression entry(
        QStringLiteral("^\\s*(\\d+)\\s+\\[([^\\]]*)\\]\\s*:\\s*\\S+\\s+-\\s+(.+)$"));
    for (const QString& line : cards.split(u'\n')) {
        const auto m = entry.match(line);
        if (!m.hasMatch()) continue;
        const QString name = m.captured(3).trimmed();
        // Both the number and the id map to the same name, so a card is found whichever form a
        // device name uses.
        names.insert(m.captured(1), name);
        names.insert(m.captured(2).trimmed(), name);
    }
    return names;
}

// The card named in "plughw:CARD=CODEC,DEV=0", or none.
QString cardOfName(const QString& name) {
    // Everything after CARD= up to the next comma; a name without it ("pulse") gives an empty
    // string, which callers treat as "not a card".
    static const QRegularExpression card(QStringLiteral("CARD=([^,]+)"));
    const auto m = card.match(name);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

QList<CaptureDevice> captureDevicesOfListing(const QString& listing, const QString& cards) {
    struct Entry {
        QString name;
        QStringList lines;
    };
    QList<Entry> entries;
    // Names start a line; their descriptions follow indented.
    for (const QString& line : listing.split(u'\n')) {
        // Indented lines that come before any name line are dropped, because there is no entry to
        // attach them to.
        if (line.trimmed().isEmpty()) continue;
        if (!line.at(0).isSpace()) {
            entries.append({line.trimmed(), {}});
        } else if (!entries.isEmpty()) {
            entries.last().lines << line.trimmed();
        }
    }
    const QHash<QString, QString> names = cardNames(cards);
    QList<std::pair<int, CaptureDevice>> ranked;
    for (const Entry& e : entries) {
        const QString plugin = e.name.section(u':', 0, 0);
        if (onlyPlays(plugin)) continue;
        // A name listed twice keeps only its first entry and description.
        if (std::any_of(ranked.cbegin(), ranked.cend(),
                        [&](const auto& r) { return r.second.name == e.name; }))
            continue;
        const QString card = cardOfName(e.name);
        QString description;
        // With the lines "USB Audio CODEC, USB Audio" and "Direct sample mixing device" the result
        // is "USB Audio CODEC, USB Audio (Direct sample mixing device)"; with no lines,
        // "plughw:CARD=CODEC,DEV=0" and a cards table naming CODEC give "USB Audio CODEC
        // (plughw)".
        if (e.lines.size() >= 2) {
            // "USB Audio CODEC, USB Audio" and what kind of entry it is.
            description = QStringLiteral("%1 (%2)").arg(e.lines.at(0), e.lines.mid(1).join(u' '));
        } else if (e.lines.size() == 1) {
            description = e.lines.at(0);
        } else if (names.contains(card)) {
            description = QStringLiteral("%1 (%2)").arg(names.value(card), plugin);
        } else {
            description = e.name;
        }
        // A card counts only when CARD= is present, so a numbered name such as "hw:0,0" ranks 1,
        // alongside the sound servers.
        ranked.append({rankOf(plugin, !card.isEmpty()), {e.name, description}});
    }
    // The sort is stable, so entries of equal rank, such as two cards' plughw entries, keep
    // arecord's order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<CaptureDevice> devices;
    for (const auto& r : ranked) devices << r.second;
    return devices;
}

QList<CaptureDevice> captureDevicesOfPcmTable(const QString& pcm, const QString& cards) {
    // "default" always comes first, even when the table is empty or could not be read.
    QList<CaptureDevice> devices{{QStringLiteral("default"), QStringLiteral("default")}};
    const QHash<QString, QString> names = cardNames(cards);
    static const QRegularExpression entry(
        QStringLiteral("^(\\d+)-(\\d+):\\s*([^:]*?)\\s*:.*capture"));
    for (const QString& line : pcm.split(u'\n')) {
        const auto m = entry.match(line);
        if (!m.hasMatch()) continue;
        // toInt turns "00" into "0", the form cardNames keys on, so "00-01" becomes plughw:0,1.
        const QString card = QString::number(m.captured(1).toInt());
        const QString name = QStringLiteral("plughw:%1,%2").arg(card).arg(m.captured(2).toInt());
        const QString what = m.captured(3);
        // With the card known: "USB Audio CODEC, USB Audio"; otherwise the field alone, or the
        // device name when the field is empty.
        devices.append({name, names.contains(card)
                                  ? QStringLiteral("%1, %2").arg(names.value(card), what)
                                  : what.isEmpty() ? name : what});
    }
    return devices;
}

namespace {

// A small file of the kernel's (procfs: no disk behind it), or empty.
QString kernelTable(const char* path) {
    QFile file(QString::fromLatin1(path));
    // A file that cannot be opened gives an empty text, which both parsers turn into no entries.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(file.readAll());
}

}  // namespace

CaptureDeviceListing::CaptureDeviceListing(QObject* parent) : QObject(parent) {}

CaptureDeviceListing::~CaptureDeviceListing() {
    // Disconnecting first keeps the finished handler from emitting `listed` while this object is
    // being destroyed; the wait is capped at one second.
    if (arecord_) {
        arecord_->disconnect(this);
        arecord_->kill();
        arecord_->waitForFinished(1000);  // killed, it ends at once
    }
}

void CaptureDeviceListing::start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("arecord"));
    if (program.isEmpty()) {
        fromKernelTables();
        return;
    }
    arecord_ = std::make_unique<QProcess>();
    // With stderr discarded, only the exit status and code tell whether the listing worked.
    arecord_->setStandardErrorFile(QProcess::nullDevice());
    connect(arecord_.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // A crash or a non-zero exit falls back to the kernel tables, so `listed` still comes.
        if (status != QProcess::NormalExit || code != 0) {
            fromKernelTables();
            return;
        }
        emit listed(captureDevicesOfListing(QString::fromLocal8Bit(arecord_->readAllStandardOutput()),
                                            kernelTable("/proc/asound/cards")));
    });
    connect(arecord_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a process that never started is handled here; other errors are left to the finished
        // handler.
        if (error == QProcess::FailedToStart) fromKernelTables();
    });
    arecord_->start(program, {QStringLiteral("-L")});
}

void CaptureDeviceListing::fromKernelTables() {
    emit listed(captureDevicesOfPcmTable(kernelTable("/proc/asound/pcm"),
                                         kernelTable("/proc/asound/cards")));
}

}  // namespace tarvik
