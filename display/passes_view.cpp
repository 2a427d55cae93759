/*
 * Fills a separate top-level window with a read-only table of passes, one row per pass of a
 * PassIndex, and defines the helpers placeBeside and durationText. showPasses takes the index's
 * passes, one channel's per-pass summaries and its per-pass counts beyond the limits, and writes
 * fourteen cells per row. Activating a row emits passChosen with the row's 0-based index. Counts
 * use the locale's digit grouping and channel values do not; numeric cells are right-aligned.
 */
#include "passes_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QShortcut>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "channel_catalogue.h"
#include "channel_limits.h"
#include "time_text.h"
#include "value_formatter.h"

namespace tarvik {
namespace {

// Column indices in header order; kColumns is the number of columns and sizes the table.
enum Column {
    kPass,
    kStart,
    kEnd,
    kDuration,
    kBeacon,
    kMem,
    kAdcs,
    kBulletins,
    kStations,
    kMin,
    kMean,
    kMax,
    kYellow,
    kRed,
    kColumns
};

// A minimum or maximum in the channel's own form, as its value box shows it;
// a mean of whole numbers with two decimals. Never grouped, so the column
// reads alike whatever the size of its numbers.
QString numberText(double v, DisplayStyle style, bool mean) {
    // A NaN summary gives an empty cell rather than the text "nan".
    if (std::isnan(v)) return QString();
    switch (style) {
        // An integer channel shows its extremes as its value box would, but the mean of integers
        // is seldom whole, so the mean gets two decimals: minimum 3, mean 3.50, maximum 4.
        case DisplayStyle::Integer:
            return mean ? FixedTwoText(v) : FormatValue(style, v);
        case DisplayStyle::Fixed2:
            return FixedTwoText(v);
        // Every other style is shown in the plain Number form.
        default:
            return FormatValue(DisplayStyle::Number, v);
    }
}

QTableWidgetItem* cell(const QString& text, bool number) {
    // Selectable and enabled but not editable, so rows can be picked without their text being
    // changed.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

QPoint placeBeside(const QRect& frame, const QSize& size, const QRect& screen) {
    // Starts just right of the frame, level with its top.
    QPoint at(frame.right() + 1, frame.top());
    // Example: a frame spanning x 100..899, a window 400 wide and a screen whose right edge is
    // 1279. The window would end at 1299, so x becomes 100 - 400 = -300. That is left of a screen
    // starting at 0, so the window goes to the frame's top-left plus (40, 40).
    if (at.x() + size.width() - 1 > screen.right()) at.setX(frame.left() - size.width());
    if (at.x() < screen.left()) at = frame.topLeft() + QPoint(40, 40);
    // When the window is wider or taller than the screen, the maximum falls back to the screen's
    // left or top edge, so that edge stays visible.
    const int maxX = std::max(screen.left(), screen.right() + 1 - size.width());
    const int maxY = std::max(screen.top(), screen.bottom() + 1 - size.height());
    return {std::clamp(at.x(), screen.left(), maxX), std::clamp(at.y(), screen.top(), maxY)};
}

// Hours are neither wrapped at 24 nor padded; minutes and seconds get two digits. 3725 s gives
// 1:02:05, and 90000 s gives 25:00:00.
QString durationText(std::int64_t seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Qt::Window makes this a top-level window of its own even though it has a parent, which still
// owns it.
PassesView::PassesView(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Passes"));
    setObjectName(QStringLiteral("passesView"));
    auto* layout = new QVBoxLayout(this);
    caption_ = new QLabel(this);
    layout->addWidget(caption_);
    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("passesTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Pass"), QStringLiteral("Start (UTC)"), QStringLiteral("End (UTC)"),
         QStringLiteral("Duration"), QStringLiteral("Beacon"), QStringLiteral("MEM"),
         QStringLiteral("ADCS"), QStringLiteral("Bulletins"), QStringLiteral("Stations"),
         QStringLiteral("Min"), QStringLiteral("Mean"), QStringLiteral("Max"),
         QStringLiteral("Yellow"), QStringLiteral("Red")});
    table_->horizontalHeaderItem(kYellow)->setToolTip(
        QStringLiteral("Records of the pass beyond the channel's yellow bounds but within its red ones"));
    table_->horizontalHeaderItem(kRed)->setToolTip(
        QStringLiteral("Records of the pass beyond the channel's red bounds"));
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);
    // Return and a double click alike go to the pass.
    connect(table_, &QTableWidget::cellActivated, this, [this](int row, int) { emit passChosen(row); });
    // The platform's Cancel key sequence closes the window, as a dialog would.
    auto* close = new QShortcut(QKeySequence::Cancel, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    resize(900, 320);
}

QString PassesView::captionText() const { return caption_->text(); }

void PassesView::showPasses(const RecordStore& store, const PassIndex& index, int channel,
                            const ChannelLimits& limits) {
    // Row p reads element p of passes, summaries and beyond, so the index must give all three per
    // pass in the same order.
    const ChannelSpec& channelRow = ChannelCatalogue::channel(channel);
    const QString unit =
        QString::fromLatin1(channelRow.unit.data(), static_cast<qsizetype>(channelRow.unit.size()));
    const std::vector<Pass>& passes = index.passes();
    caption_->setText(
        QStringLiteral("%1 %2; minimum, mean and maximum of %3%4. "
                       "Double-click a pass or press Return to go to it.")
            .arg(passes.size())
            .arg(passes.size() == 1 ? QStringLiteral("pass") : QStringLiteral("passes"))
            .arg(QString::fromUtf8(channelDisplayName(channel)))
            .arg(unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit)));
    const std::vector<ChannelSummary> summaries = index.channelSummaries(store, channel);
    const std::vector<LimitCounts> beyond = index.limitCounts(store, channel, limits);
    // Rows past the new count are dropped, and every cell of a kept row is replaced below, so
    // nothing from an earlier call is left.
    table_->setRowCount(static_cast<int>(passes.size()));
    const QLocale locale;
    for (std::size_t p = 0; p < passes.size(); ++p) {
        const Pass& pass = passes[p];
        const int row = static_cast<int>(p);
        const auto time = [](std::int64_t t) {
            return QString::fromStdString(utcTimestampText(t))
                .chopped(4);  // " UTC" is in the header
        };
        QStringList stations;
        for (const std::string& s : pass.stations)
            stations << QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
        // The number shown is 1-based, while passChosen carries the 0-based row.
        table_->setItem(row, kPass, cell(QString::number(p + 1), true));
        table_->setItem(row, kStart, cell(time(pass.start), false));
        table_->setItem(row, kEnd, cell(time(pass.end), false));
        table_->setItem(row, kDuration, cell(durationText(pass.durationSeconds()), true));
        // frames holds the beacon, MEM and ADCS counts at indices 0, 1 and 2, in the order of the
        // headers.
        table_->setItem(row, kBeacon,
                        cell(locale.toString(static_cast<qulonglong>(pass.frames[0])), true));
        table_->setItem(row, kMem,
                        cell(locale.toString(static_cast<qulonglong>(pass.frames[1])), true));
        table_->setItem(row, kAdcs,
                        cell(locale.toString(static_cast<qulonglong>(pass.frames[2])), true));
        table_->setItem(row, kBulletins,
                        cell(locale.toString(static_cast<qulonglong>(pass.bulletins)), true));
        table_->setItem(row, kStations, cell(stations.join(QStringLiteral(", ")), false));
        table_->setItem(row, kMin, cell(numberText(summaries[p].min, channelRow.style, false), true));
        table_->setItem(row, kMean, cell(numberText(summaries[p].mean, channelRow.style, true), true));
        table_->setItem(row, kMax, cell(numberText(summaries[p].max, channelRow.style, false), true));
        // Without bounds there is nothing to count: the cells stay empty.
        const auto count = [&](std::size_t n) {
            return limits.any() ? locale.toString(static_cast<qulonglong>(n)) : QString();
        };
        table_->setItem(row, kYellow, cell(count(beyond[p].yellow), true));
        table_->setItem(row, kRed, cell(count(beyond[p].red), true));
    }
    // Column widths follow the new contents on each call, so a long station list widens its
    // column.
    table_->resizeColumnsToContents();
}

}  // namespace tarvik
