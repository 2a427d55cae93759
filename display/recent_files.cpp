/*
 * Keeps the recently opened file selections, newest first, in an INI settings file, and builds the
 * text for their menu entries. Each selection is a list of files with the reader each went to;
 * `channels_` runs parallel to `selections_`, one channel list per selection, and every change
 * re-saves both. The menu texts add folders only where two first files share a name, so equal
 * names can be told apart. An empty settings file name turns loading and saving off.
 */
#include "recent_files.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace tarvik {
namespace {

// The reader each file went to, by name in the settings file.
const std::pair<ReaderKind, QString> kReaderNames[] = {
    {ReaderKind::Kiss, QStringLiteral("kiss")},
    {ReaderKind::ServerLog, QStringLiteral("serverlog")},
    {ReaderKind::Frames, QStringLiteral("frames")},
    {ReaderKind::Auto, QStringLiteral("auto")},
};

QString readerName(ReaderKind kind) {
    for (const auto& [k, name] : kReaderNames) {
        if (k == kind) return name;
    }
    // An unknown kind is stored as "kiss".
    return QStringLiteral("kiss");
}

ReaderKind readerOf(const QString& name) {
    for (const auto& [k, text] : kReaderNames) {
        if (text == name) return k;
    }
    // A name not in the table, such as one edited by hand, loads as `Kiss`.
    return ReaderKind::Kiss;
}

}  // namespace

RecentFiles::RecentFiles(QString settingsFile) : settingsFile_(std::move(settingsFile)) { load(); }

void RecentFiles::add(const RecentSelection& selection) {
    if (selection.isEmpty()) return;
    // Re-adding a selection moves it to the front and keeps the channels it already had.
    const qsizetype was = selections_.indexOf(selection);
    const QList<int> channels = was >= 0 ? channels_.value(was) : QList<int>();
    if (was >= 0) {
        selections_.removeAt(was);
        // The guard allows a `channels_` shorter than `selections_`.
        if (was < channels_.size()) channels_.removeAt(was);
    }
    selections_.prepend(selection);
    channels_.prepend(channels);
    while (selections_.size() > kLimit) selections_.removeLast();
    // Trimming and resizing keep the two lists the same length.
    channels_.resize(selections_.size());
    save();
}

void RecentFiles::setChannels(qsizetype index, const QList<int>& channels) {
    // `value()` yields an empty list past the end, so the comparison holds even when `channels_`
    // is short; an unchanged list skips the write.
    if (index < 0 || index >= selections_.size() || channels_.value(index) == channels) return;
    channels_.resize(selections_.size());
    channels_[index] = channels;
    save();
}

void RecentFiles::load() {
    if (settingsFile_.isEmpty()) return;
    const QSettings settings(settingsFile_, QSettings::IniFormat);
    const RecentSelections loaded = RecentSelections::load(settings);
    for (const StoredSelection& stored : loaded.selections) {
        RecentSelection selection;
        for (const RecentEntry& file : stored) selection.append({file.path, readerOf(file.reader)});
        selections_.append(selection);
    }
    channels_ = loaded.channels;
    // Pads or cuts the stored channel lists to one per loaded selection.
    channels_.resize(selections_.size());
}

void RecentFiles::save() const {
    if (settingsFile_.isEmpty()) return;
    RecentSelections stored;
    for (const RecentSelection& selection : selections_) {
        StoredSelection& files = stored.selections.emplace_back();
        for (const RecentFile& file : selection) files.append({file.path, readerName(file.reader)});
    }
    stored.channels = channels_;
    // QSettings writes through a temporary file and renames it into place.
    QSettings settings(settingsFile_, QSettings::IniFormat);
    stored.save(settings);
    settings.sync();
}

namespace {

// The last `depth` parts of `path` ("2017/pass.kss" for 2), "…/" in front
// where folders are left out.
QString pathTail(const QString& path, int depth) {
    const QString shown = QDir::toNativeSeparators(path);
    const QChar separator = QDir::separator();
    qsizetype start = shown.size();
    for (int part = 0; part < depth; ++part) {
        const qsizetype at = shown.lastIndexOf(separator, start - 1);
        // No separator left, or only a leading one: the whole path is shown. For
        // "/data/2017/pass.kss", depth 2 gives "…/2017/pass.kss", and depth 3 the whole path.
        if (at <= 0) return shown;
        start = at;
    }
    return QStringLiteral("\u2026") + shown.mid(start);
}

QString menuText(qsizetype index, const RecentSelection& selection, int depth) {
    const qsizetype number = index + 1;
    // 1..9 take their digit as the Alt key letter, 10 its 0.
    const QString numberText = number < 10
                                   ? QStringLiteral("&%1").arg(number)
                                   : QStringLiteral("%1&%2").arg(number / 10).arg(number % 10);
    if (selection.isEmpty()) return numberText;
    // Depth 1 shows the bare file name, with no "…/".
    QString name = depth <= 1 ? QFileInfo(selection.front().path).fileName()
                              : pathTail(selection.front().path, depth);
    // A single "&" in a file name would otherwise mark a letter.
    name.replace(u'&', QStringLiteral("&&"));
    QString text = numberText + u' ' + name;
    if (selection.size() > 1) text += QStringLiteral(" + %1 more").arg(selection.size() - 1);
    return text;
}

QString firstPath(const RecentSelection& selection) {
    return selection.isEmpty() ? QString() : selection.front().path;
}

}  // namespace

QString recentMenuText(qsizetype index, const RecentSelection& selection) {
    return menuText(index, selection, 1);
}

QStringList recentMenuTexts(const QList<RecentSelection>& selections) {
    // A selection whose first file shares its name with another's shows as
    // many folders as it takes to differ from each of them.
    QStringList texts;
    for (qsizetype i = 0; i < selections.size(); ++i) {
        const QString path = firstPath(selections[i]);
        int depth = 1;
        for (qsizetype j = 0; j < selections.size(); ++j) {
            const QString other = firstPath(selections[j]);
            // Only other selections whose first file has the same name but a different path widen
            // the text.
            if (path == other || QFileInfo(path).fileName() != QFileInfo(other).fileName())
                continue;
            int differs = 1;
            // Grows the depth until the tails differ or the whole path is shown. For "/a/x/p.kss"
            // against "/b/x/p.kss", depths 1 and 2 match and depth 3 gives each full path, so 3 is
            // used.
            while (pathTail(path, differs) == pathTail(other, differs) &&
                   pathTail(path, differs) != pathTail(path, differs + 1)) {
                ++differs;
            }
            depth = std::max(depth, differs);
        }
        texts << menuText(i, selections[i], depth);
    }
    return texts;
}

QStringList droppedFiles(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        // URLs that are not local files are dropped; null data gives an empty list.
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    return paths;
}

QString openHintText() {
    return QStringLiteral("Open a file from the File menu, or drop .kss and .log files here");
}

}  // namespace tarvik
