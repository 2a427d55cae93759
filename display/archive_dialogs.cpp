/*
 * Builds the "Open from archive" form and turns what it shows into a time range to read. The
 * archive's days appear twice: as a year view and as a table of day, station and frame count.
 * Picking a day in either one switches the span to Range and sets that day's first and last
 * second, and opening a day accepts the form. After exec, choice() reads the span, the times and
 * the station back; archiveRangeFor then resolves relative spans against a given now and last
 * pass. archiveOpenedText makes a short title from the range that was read, and
 * makeArchiveProgress makes a non-modal progress window for adding files.
 */
#include "archive_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "archive_year_view.h"

namespace tarvik {
namespace {

constexpr std::int64_t kDaySeconds = 86400;
const QString kDateTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime utcOf(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

QString stationShown(const std::string& station) {
    return station.empty() ? QStringLiteral("(none named)") : QString::fromStdString(station);
}

// An end is shown as a date alone where it lies on the day's edge.
bool atDayEdge(std::int64_t seconds, bool end) {
    // The double modulo keeps the remainder in 0..86399 for times before 1970 as well; -1 gives
    // 86399, the last second of a day.
    const std::int64_t intoDay = ((seconds % kDaySeconds) + kDaySeconds) % kDaySeconds;
    // An end lies on the edge at the day's last second, and a start at its first second.
    return end ? intoDay == kDaySeconds - 1 : intoDay == 0;
}

}  // namespace

std::optional<ArchiveChoice> ArchiveDialogPrompt::choose(QWidget* parent,
                                                         const std::vector<ArchiveDay>& days) {
    ArchiveOpenForm form(parent, days);
    // A cancelled form yields nothing; otherwise the result is the choice as it stood when the
    // form was accepted.
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.choice();
}

ArchiveOpenForm::ArchiveOpenForm(QWidget* parent, const std::vector<ArchiveDay>& days)
    : QDialog(parent), days_(days) {
    setWindowTitle(QStringLiteral("Open from archive"));
    setObjectName(QStringLiteral("archiveOpenForm"));
    auto* layout = new QVBoxLayout(this);

    // There is one row per archive day, in the order given, and takeRow relies on the row number
    // being the index into days_.
    table_ = new QTableWidget(static_cast<int>(days_.size()), 3, this);
    table_->setObjectName(QStringLiteral("archiveDays"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Day (UTC)"), QStringLiteral("Station"), QStringLiteral("Frames")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Collects the distinct named stations for the station box; an unnamed day still appears in
    // the table but adds no entry to the box.
    QStringList stations;
    for (int row = 0; row < static_cast<int>(days_.size()); ++row) {
        const ArchiveDay& day = days_[static_cast<std::size_t>(row)];
        table_->setItem(
            row, 0, new QTableWidgetItem(utcOf(day.day).toString(QStringLiteral("yyyy-MM-dd"))));
        table_->setItem(row, 1, new QTableWidgetItem(stationShown(day.station)));
        auto* frames = new QTableWidgetItem(QString::number(day.frames));
        frames->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, 2, frames);
        const QString station = QString::fromStdString(day.station);
        if (!station.isEmpty() && !stations.contains(station)) stations << station;
    }
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setMinimumSize(360, 120);
    // The latest days are the likeliest to be wanted. The last row is current
    // without being chosen, so that entering the table chooses nothing.
    if (!days_.empty()) {
        table_->setCurrentCell(table_->rowCount() - 1, 0, QItemSelectionModel::NoUpdate);
        table_->scrollToBottom();
    }
    // A day is chosen however the current row moves (a click, the arrows, a
    // letter); Return and a double click open the row they act on.
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) { takeRow(row); });
    // These connections are made after the initial current cell is set, so that setting does not
    // already choose the last day. A row of -1 is ignored by takeRow.
    connect(table_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { takeRow(row); });
    connect(table_, &QTableWidget::cellActivated, this, [this](int row, int) { takeRow(row); });
    // takeRow runs again right before accept, so the row that was double-clicked is the one
    // opened.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        takeRow(row);
        accept();
    });
    // The year above the days: where the archive has gaps, at a glance.
    year_ = new ArchiveYearView(this);
    year_->setDays(days_);
    auto* yearLabel = new QLabel(QStringLiteral("Frames per day of the &year:"), this);
    yearLabel->setBuddy(year_);
    auto* yearRow = new QHBoxLayout();
    yearRow->addWidget(yearLabel);
    yearRow->addStretch();
    auto* before = new QToolButton(this);
    before->setObjectName(QStringLiteral("archiveYearBefore"));
    before->setArrowType(Qt::LeftArrow);
    before->setToolTip(QStringLiteral("The year before (Page Up)"));
    before->setFocusPolicy(Qt::NoFocus);
    yearSummary_ = new QLabel(this);
    yearSummary_->setObjectName(QStringLiteral("archiveYearSummary"));
    auto* after = new QToolButton(this);
    after->setObjectName(QStringLiteral("archiveYearAfter"));
    after->setArrowType(Qt::RightArrow);
    after->setToolTip(QStringLiteral("The year after (Page Down)"));
    after->setFocusPolicy(Qt::NoFocus);
    yearRow->addWidget(before);
    yearRow->addWidget(yearSummary_);
    yearRow->addWidget(after);
    layout->addLayout(yearRow);
    layout->addWidget(year_, 0, Qt::AlignHCenter);
    // Refreshes the summary and enables each arrow only while another year lies within the view's
    // first and last years.
    auto showYear = [this, before, after] {
        yearSummary_->setText(year_->yearSummary());
        before->setEnabled(year_->year() > year_->firstYear());
        after->setEnabled(year_->year() < year_->lastYear());
    };
    connect(before, &QToolButton::clicked, this, [this] { year_->setYear(year_->year() - 1); });
    connect(after, &QToolButton::clicked, this, [this] { year_->setYear(year_->year() + 1); });
    connect(year_, &ArchiveYearView::yearChanged, this, showYear);
    connect(year_, &ArchiveYearView::dayChosen, this, [this](QDate day) { takeDay(day); });
    connect(year_, &ArchiveYearView::dayOpened, this, [this](QDate day) {
        takeDay(day);
        accept();
    });
    // Runs once here so the summary and arrows match the starting year before any change arrives.
    showYear();
    // The keyboard meets the year before the table, as the eye does.
    setTabOrder(year_, table_);

    layout->addWidget(new QLabel(QStringLiteral("Frames per day and station:"), this));
    layout->addWidget(table_);

    auto* grid = new QGridLayout();
    spans_ = new QButtonGroup(this);
    // Each span's enum value serves as its button id, so checkedId converts straight back to the
    // Span in choice().
    const std::pair<ArchiveChoice::Span, QString> spans[] = {
        {ArchiveChoice::Span::LastPass, QStringLiteral("The last &pass")},
        {ArchiveChoice::Span::LastDay, QStringLiteral("The last &24 hours")},
        {ArchiveChoice::Span::LastWeek, QStringLiteral("The last &7 days")},
        {ArchiveChoice::Span::All, QStringLiteral("&All")},
        {ArchiveChoice::Span::Range, QStringLiteral("&From (UTC)")},
    };
    int row = 0;
    for (const auto& [span, text] : spans) {
        auto* button = new QRadioButton(text, this);
        spans_->addButton(button, static_cast<int>(span));
        grid->addWidget(button, row++, 0);
    }
    spans_->button(static_cast<int>(ArchiveChoice::Span::LastPass))->setChecked(true);
    // The range starts as the archive's whole time: the first and last days.
    const QDateTime first =
        days_.empty() ? QDateTime::currentDateTimeUtc() : utcOf(days_.front().day);
    // The end of the range is the last second of the last day. An empty archive gives a
    // zero-length range at the current time, and Open is disabled in that case.
    const QDateTime last = days_.empty() ? first : utcOf(days_.back().day + kDaySeconds - 1);
    from_ = new QDateTimeEdit(first, this);
    to_ = new QDateTimeEdit(last, this);
    for (QDateTimeEdit* edit : {from_, to_}) {
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(kDateTimeForm);
        edit->setCalendarPopup(true);
        // Room for the whole time, seconds too, beside the popup button.
        edit->setMinimumWidth(
            edit->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 40);
    }
    from_->setObjectName(QStringLiteral("archiveFrom"));
    to_->setObjectName(QStringLiteral("archiveTo"));
    auto* rangeRow = new QHBoxLayout();
    rangeRow->addWidget(from_);
    rangeRow->addWidget(new QLabel(QStringLiteral("to"), this));
    rangeRow->addWidget(to_);
    // row - 1 is the grid row of the last radio button, "From", so the two edits sit beside it;
    // this depends on Range staying last in the list.
    grid->addLayout(rangeRow, row - 1, 1);
    auto enableRange = [this] {
        const bool range = spans_->checkedId() == static_cast<int>(ArchiveChoice::Span::Range);
        from_->setEnabled(range);
        to_->setEnabled(range);
    };
    // idToggled fires for both the button turned off and the one turned on; since enableRange
    // reads checkedId, both calls give the same result.
    connect(spans_, &QButtonGroup::idToggled, this, enableRange);
    enableRange();
    layout->addLayout(grid);

    auto* form = new QFormLayout();
    station_ = new QComboBox(this);
    station_->setObjectName(QStringLiteral("archiveStation"));
    // Empty data stands for all stations and reaches the range as an empty station name.
    station_->addItem(QStringLiteral("All stations"), QString());
    stations.sort();
    for (const QString& station : stations) station_->addItem(station, station);
    form->addRow(QStringLiteral("&Station:"), station_);
    // The year shows the frames of the station to be read.
    connect(station_, &QComboBox::currentIndexChanged, this, [this, showYear] {
        year_->setStation(station_->currentData().toString());
        showYear();
    });
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An empty archive has nothing to open, so Open stays disabled.
    buttons->button(QDialogButtonBox::Open)->setEnabled(!days_.empty());
    layout->addWidget(buttons);
    // Return at once opens what the form shows chosen: the last pass.
    spans_->checkedButton()->setFocus();
}

void ArchiveOpenForm::takeRow(int row) {
    if (row < 0 || row >= static_cast<int>(days_.size())) return;
    const ArchiveDay& day = days_[static_cast<std::size_t>(row)];
    spans_->button(static_cast<int>(ArchiveChoice::Span::Range))->setChecked(true);
    from_->setDateTime(utcOf(day.day));
    to_->setDateTime(utcOf(day.day + kDaySeconds - 1));
    // A station missing from the box, such as an unnamed one, makes findData return -1, and the
    // box falls back to index 0, "All stations".
    const int station = station_->findData(QString::fromStdString(day.station));
    station_->setCurrentIndex(std::max(station, 0));
    // Keeps the year view's marked day in step with the table; takeDay does not move the table,
    // however.
    year_->setCurrentDay(utcOf(day.day).date());
}

void ArchiveOpenForm::takeDay(QDate day) {
    // The station stays as chosen: the year shows that station's frames.
    spans_->button(static_cast<int>(ArchiveChoice::Span::Range))->setChecked(true);
    // Sets a whole UTC day, from 00:00:00 to 23:59:59.
    from_->setDateTime(QDateTime(day, QTime(0, 0), Qt::UTC));
    to_->setDateTime(QDateTime(day, QTime(23, 59, 59), Qt::UTC));
}

ArchiveChoice ArchiveOpenForm::choice() const {
    ArchiveChoice choice;
    choice.span = static_cast<ArchiveChoice::Span>(spans_->checkedId());
    // from and to are read for every span, but archiveRangeFor uses them only for Range.
    choice.from = from_->dateTime().toUTC();
    choice.to = to_->dateTime().toUTC();
    choice.station = station_->currentData().toString();
    return choice;
}

QProgressDialog* makeArchiveProgress(QWidget* parent, int files) {
    auto* progress = new QProgressDialog(QStringLiteral("Adding to the archive\u2026"),
                                         QStringLiteral("Stop after this file"), 0, files, parent);
    progress->setObjectName(QStringLiteral("archiveProgress"));
    progress->setWindowTitle(QStringLiteral("Add to archive"));
    // The window stays usable while files are added.
    progress->setWindowModality(Qt::NonModal);
    // With auto close and auto reset off, the dialog stays open at its maximum until the caller
    // closes it, instead of vanishing once the last file is counted.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // A minimum duration of 0 shows the dialog at once rather than after Qt's default delay.
    progress->setMinimumDuration(0);
    progress->setValue(0);
    return progress;
}

std::optional<ArchiveRange> archiveRangeFor(const ArchiveChoice& choice, std::int64_t now,
                                            const std::optional<ArchiveRange>& lastPass) {
    ArchiveRange range;
    switch (choice.span) {
        case ArchiveChoice::Span::LastPass:
            // When no last pass is known, there is no range.
            if (!lastPass) return std::nullopt;
            range = *lastPass;
            break;
        case ArchiveChoice::Span::LastDay:
            // Relative spans end at `now`; with now = 1000000 the last 24 hours run from 913600 to
            // 1000000.
            range.since = now - kDaySeconds;
            range.until = now;
            break;
        case ArchiveChoice::Span::LastWeek:
            range.since = now - 7 * kDaySeconds;
            range.until = now;
            break;
        // since and until stay unset, which leaves both sides without a bound.
        case ArchiveChoice::Span::All:
            break;
        case ArchiveChoice::Span::Range:
            if (!choice.from.isValid() || !choice.to.isValid()) return std::nullopt;
            range.since = choice.from.toSecsSinceEpoch();
            range.until = choice.to.toSecsSinceEpoch();
            // A reversed range is refused, while equal ends are allowed.
            if (*range.until < *range.since) return std::nullopt;
            break;
    }
    // The station is empty when all stations are chosen.
    range.station = choice.station.toStdString();
    return range;
}

QString archiveOpenedText(const ArchiveRange& range, std::optional<std::int64_t> firstTime,
                          std::optional<std::int64_t> lastTime) {
    // An open side of the range takes the first or last time that was actually read.
    const std::optional<std::int64_t> since = range.since ? range.since : firstTime;
    const std::optional<std::int64_t> until = range.until ? range.until : lastTime;
    QString text = QStringLiteral("archive");
    // Without both ends, as with an All range that read nothing, only the word and the station
    // remain.
    if (since && until) {
        // Dates alone are shown only where each bound that was set lies on a day's edge, and a
        // side filled in from a read time is not checked. An All range read from 10:03 to 17:40 of
        // one day therefore shows that date alone.
        const bool datesOnly =
            (!range.since || atDayEdge(*since, false)) && (!range.until || atDayEdge(*until, true));
        const QDateTime from = utcOf(*since);
        const QDateTime to = utcOf(*until);
        const QString dateForm = QStringLiteral("yyyy-MM-dd");
        const QString timeForm = QStringLiteral("yyyy-MM-dd HH:mm");
        if (datesOnly) {
            text += u' ' + from.toString(dateForm);
            // A range that falls within one day shows its date only once.
            if (to.date() != from.date())
                text += QStringLiteral(" \u2013 ") + to.toString(dateForm);
        } else {
            // Otherwise times are shown to the minute, and the end's date is left out when it
            // falls on the start's day; a pass from 10:15 to 10:27 gives "archive <date> 10:15 –
            // 10:27 UTC".
            text += u' ' + from.toString(timeForm) + QStringLiteral(" \u2013 ") +
                    to.toString(to.date() == from.date() ? QStringLiteral("HH:mm") : timeForm) +
                    QStringLiteral(" UTC");
        }
    }
    if (!range.station.empty())
        text += QStringLiteral(", ") + QString::fromStdString(range.station);
    return text;
}

}  // namespace tarvik
