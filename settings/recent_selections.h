// The recent selections of files, newest first, as kept in recent.ini in the
// user's config folder: array "recent", each entry the string lists "paths"
// and "readers", and "channels" (the channel numbers the chart showed
// together, absent for one channel). The window maps reader names to its readers.
#pragma once

#include <QList>
#include <QString>

class QSettings;

namespace tarvik {

// One file of a selection and the name of the reader it went to ("kiss",
// "serverlog", "frames", "auto"; other names are kept as they are).
struct RecentEntry {
    QString path;
    QString reader;
    bool operator==(const RecentEntry&) const = default;
};
using StoredSelection = QList<RecentEntry>;

struct RecentSelections {
    static constexpr qsizetype kLimit = 10;

    QList<StoredSelection> selections;  // newest first
    // The chart's channels of each selection (same index, missing at the end
    // for none, empty altogether when no selection has any); numbers that are
    // no channel are left out.
    QList<QList<int>> channels;

    // The first kLimit whole entries; an entry without paths, with an empty
    // one, or with not one reader for each path (hand-edited or damaged) is
    // left out, not guessed at.
    static RecentSelections load(const QSettings& settings);
    // Replaces the stored list with the first kLimit selections.
    void save(QSettings& settings) const;

    bool operator==(const RecentSelections&) const = default;
};

}  // namespace tarvik
