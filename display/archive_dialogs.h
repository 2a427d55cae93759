// The dialogs of the archive commands: what "Open from archive…" reads (the
// archive's days with frames per station, a span of time and a station), and
// the progress of "Add to archive…". Behind an interface so that tests can
// answer in the user's place.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "frame_archive.h"

class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QProgressDialog;
class QTableWidget;

namespace tarvik {

class ArchiveYearView;

// What to read from the archive.
struct ArchiveChoice {
    enum class Span { LastPass, LastDay, LastWeek, All, Range };
    Span span = Span::LastPass;
    QDateTime from;   // UTC, for Range
    QDateTime to;     // UTC, included
    QString station;  // empty: every station's frames
};

class ArchivePrompt {
  public:
    virtual ~ArchivePrompt() = default;
    // Shows the archive's `days`; nothing when the user cancels.
    virtual std::optional<ArchiveChoice> choose(QWidget* parent,
                                                const std::vector<ArchiveDay>& days) = 0;
};

// The real dialog, run modally.
class ArchiveDialogPrompt : public ArchivePrompt {
  public:
    std::optional<ArchiveChoice> choose(QWidget* parent,
                                        const std::vector<ArchiveDay>& days) override;
};

// The form of "Open from archive…": the year's days shaded by their frames, a
// table of day, station and frames, the spans to read and the station to read.
class ArchiveOpenForm : public QDialog {
  public:
    ArchiveOpenForm(QWidget* parent, const std::vector<ArchiveDay>& days);
    ArchiveChoice choice() const;

  private:
    // A click on a row: that day of that station.
    void takeRow(int row);
    // A day of the year view: that day of the chosen station.
    void takeDay(QDate day);

    std::vector<ArchiveDay> days_;
    ArchiveYearView* year_ = nullptr;
    QLabel* yearSummary_ = nullptr;
    QTableWidget* table_ = nullptr;
    QButtonGroup* spans_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    QComboBox* station_ = nullptr;
};

// The progress of adding `files` files; the bar moves one step per file.
QProgressDialog* makeArchiveProgress(QWidget* parent, int files);

// The gap between frames that ends the last pass.
inline constexpr std::int64_t kPassGapSeconds = 600;

// The frames `choice` asks for at `now` (UTC seconds); `lastPass` is the
// archive's last pass, if it has one. Nothing when there is nothing to read
// (no last pass, a range that ends before it starts).
std::optional<ArchiveRange> archiveRangeFor(const ArchiveChoice& choice, std::int64_t now,
                                            const std::optional<ArchiveRange>& lastPass);

// What was opened, for the status line: "archive 2026-12-01 – 2026-12-13,
// QS1GS"; times of day where an end is not a day's; the ends left open in
// `range` are taken from `firstTime` and `lastTime` (the archive's own).
QString archiveOpenedText(const ArchiveRange& range, std::optional<std::int64_t> firstTime,
                          std::optional<std::int64_t> lastTime);

}  // namespace tarvik
