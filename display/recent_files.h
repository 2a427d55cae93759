// The last selections of files, newest first, for the File menu. Kept in an
// INI file in the user's config folder so they outlive the program.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "open_dialog.h"
#include "recent_selections.h"

class QMimeData;

namespace tarvik {

struct RecentFile {
    QString path;
    ReaderKind reader = ReaderKind::Kiss;
    bool operator==(const RecentFile&) const = default;
};
using RecentSelection = QList<RecentFile>;

class RecentFiles {
  public:
    static constexpr qsizetype kLimit = RecentSelections::kLimit;

    // Loaded from `settingsFile` and saved there after every change; with an
    // empty name they are kept for this run only.
    explicit RecentFiles(QString settingsFile = {});

    const QList<RecentSelection>& selections() const { return selections_; }
    // Puts `selection` first; an equal one further down is taken out (its
    // chart channels come along), and the oldest falls off beyond ten.
    void add(const RecentSelection& selection);
    // The channels the chart showed together with selection `index`; empty for none.
    QList<int> channelsOf(qsizetype index) const { return channels_.value(index); }
    void setChannels(qsizetype index, const QList<int>& channels);

  private:
    void load();
    void save() const;

    QString settingsFile_;
    QList<RecentSelection> selections_;
    QList<QList<int>> channels_;  // same index as selections_
};

// The menu item of the selection at `index` (0 for the newest): its number as
// the Alt key letter, then the first file's name, and how many more it held.
QString recentMenuText(qsizetype index, const RecentSelection& selection);
// The menu items of all selections: where first files share a name, each
// shows as many of its folders as it takes to tell them apart
// ("&1 …/north/pass.kss", "&2 …/south/pass.kss").
QStringList recentMenuTexts(const QList<RecentSelection>& selections);

// The local files among the URLs of a drag; empty when it carries none.
QStringList droppedFiles(const QMimeData* data);

// The text the status line shows while it is empty.
QString openHintText();

}  // namespace tarvik
