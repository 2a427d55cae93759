#include "recent_selections.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>

namespace tarvik {
namespace {

const QString kArray = QStringLiteral("recent");
const QString kPaths = QStringLiteral("paths");
const QString kReaders = QStringLiteral("readers");
const QString kChannels = QStringLiteral("channels");
constexpr int kChannelNumbers = 105;
constexpr int kLookedAt = 1000;

}  // namespace

RecentSelections RecentSelections::load(const QSettings& settings) {
    // QSettings keeps an array as "recent/size" and "recent/<n>/<key>" with n
    // from 1; read that way, loading needs no write access to the settings.
    RecentSelections result;
    // A damaged size is no reason to look for millions of entries: the
    // program writes kLimit, a hand-edited file holds a few more at most.
    const int count = std::min(settings.value(kArray + QStringLiteral("/size")).toInt(),
                               kLookedAt);
    for (int i = 1; i <= count && result.selections.size() < kLimit; ++i) {
        const QString entry = kArray + u'/' + QString::number(i) + u'/';
        const QStringList paths = settings.value(entry + kPaths).toStringList();
        const QStringList readers = settings.value(entry + kReaders).toStringList();
        if (paths.isEmpty() || paths.contains(QString()) || paths.size() != readers.size())
            continue;
        StoredSelection selection;
        for (qsizetype f = 0; f < paths.size(); ++f) selection.append({paths[f], readers[f]});
        result.selections.append(selection);
        QList<int> channels;
        for (const QString& text : settings.value(entry + kChannels).toStringList()) {
            bool number = false;
            const int channel = text.toInt(&number);
            if (number && channel >= 0 && channel < kChannelNumbers) channels.append(channel);
        }
        result.channels.append(channels);
    }
    // Without any channels stored the list stays empty, as it was saved.
    if (std::all_of(result.channels.begin(), result.channels.end(),
                    [](const QList<int>& channels) { return channels.isEmpty(); })) {
        result.channels.clear();
    }
    return result;
}

void RecentSelections::save(QSettings& settings) const {
    const qsizetype count = std::min(selections.size(), kLimit);
    settings.remove(kArray);
    settings.beginWriteArray(kArray, static_cast<int>(count));
    for (qsizetype i = 0; i < count; ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        QStringList paths;
        QStringList readers;
        for (const RecentEntry& file : selections[i]) {
            paths << file.path;
            readers << file.reader;
        }
        settings.setValue(kPaths, paths);
        settings.setValue(kReaders, readers);
        if (i < channels.size() && !channels[i].isEmpty()) {
            QStringList numbers;
            for (int channel : channels[i]) numbers << QString::number(channel);
            settings.setValue(kChannels, numbers);
        }
    }
    settings.endArray();
}

}  // namespace tarvik
