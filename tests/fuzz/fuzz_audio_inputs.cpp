// What the audio dialog reads from outside: the sound cards arecord lists
// with the kernel's card table, the kernel's pcm table, and raw samples from a
// card or a UDP sender. A listed card is one the listing names, once, never one
// that only plays; a level stays on the soundmodem's scale whatever arrives.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "capture_devices.h"
#include "input_level.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Listing, card table and samples, split at the first two NUL bytes.
    const QList<QByteArray> parts = input.split('\0');
    const QString listing = QString::fromLocal8Bit(parts.value(0));
    const QString cards = QString::fromLocal8Bit(parts.value(1));

    QSet<QString> names;
    for (const QString& line : listing.split(u'\n')) {
        if (!line.isEmpty() && !line.at(0).isSpace()) names.insert(line.trimmed());
    }
    QSet<QString> seen;
    for (const tarvik::CaptureDevice& device : tarvik::captureDevicesOfListing(listing, cards)) {
        if (device.name.isEmpty() || !names.contains(device.name)) __builtin_trap();
        if (seen.contains(device.name)) __builtin_trap();
        seen.insert(device.name);
        const QString plugin = device.name.section(u':', 0, 0);
        if (plugin == QLatin1String("null") || plugin.startsWith(QLatin1String("surround")))
            __builtin_trap();
    }
    for (const tarvik::CaptureDevice& device : tarvik::captureDevicesOfPcmTable(listing, cards)) {
        if (device.name != QLatin1String("default") &&
            !device.name.startsWith(QLatin1String("plughw:")))
            __builtin_trap();
    }

    // The samples in pieces of every size the first byte says, at a low rate
    // so that blocks complete.
    const QByteArray samples = parts.size() > 2 ? input.mid(parts[0].size() + parts[1].size() + 2)
                                                : QByteArray();
    tarvik::LevelBlocks blocks(80);
    const qsizetype piece = samples.isEmpty() ? 1 : 1 + static_cast<std::uint8_t>(samples[0]) % 64;
    for (qsizetype at = 0; at < samples.size(); at += piece) {
        const int level = blocks.feed(samples.mid(at, piece));
        if (level < -1 || level > 200) __builtin_trap();
    }
    return 0;
}
