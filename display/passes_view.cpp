#include "passes_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "channel_catalogue.h"
#include "channel_limits.h"
#include "time_text.h"

namespace tarvik {
namespace {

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
    kColumns
};

QString numberText(double v) { return std::isnan(v) ? QString() : QLocale().toString(v, 'g', 7); }

QTableWidgetItem* cell(const QString& text, bool number) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

QString durationText(std::int64_t seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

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
         QStringLiteral("Min"), QStringLiteral("Mean"), QStringLiteral("Max")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);
    connect(table_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { emit passChosen(row); });
    resize(900, 320);
}

QString PassesView::captionText() const { return caption_->text(); }

void PassesView::showPasses(const RecordStore& store, const PassIndex& index, int channel) {
    const ChannelSpec& channelRow = ChannelCatalogue::channel(channel);
    const QString unit =
        QString::fromLatin1(channelRow.unit.data(), static_cast<qsizetype>(channelRow.unit.size()));
    const std::vector<Pass>& passes = index.passes();
    caption_->setText(
        QStringLiteral("%1 %2; minimum, mean and maximum of %3%4. "
                       "Double-click a pass to go to it.")
            .arg(passes.size())
            .arg(passes.size() == 1 ? QStringLiteral("pass") : QStringLiteral("passes"))
            .arg(QString::fromUtf8(channelDisplayName(channel)))
            .arg(unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit)));
    const std::vector<ChannelSummary> summaries = index.channelSummaries(store, channel);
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
        table_->setItem(row, kPass, cell(QString::number(p + 1), true));
        table_->setItem(row, kStart, cell(time(pass.start), false));
        table_->setItem(row, kEnd, cell(time(pass.end), false));
        table_->setItem(row, kDuration, cell(durationText(pass.durationSeconds()), true));
        table_->setItem(row, kBeacon,
                        cell(locale.toString(static_cast<qulonglong>(pass.frames[0])), true));
        table_->setItem(row, kMem,
                        cell(locale.toString(static_cast<qulonglong>(pass.frames[1])), true));
        table_->setItem(row, kAdcs,
                        cell(locale.toString(static_cast<qulonglong>(pass.frames[2])), true));
        table_->setItem(row, kBulletins,
                        cell(locale.toString(static_cast<qulonglong>(pass.bulletins)), true));
        table_->setItem(row, kStations, cell(stations.join(QStringLiteral(", ")), false));
        table_->setItem(row, kMin, cell(numberText(summaries[p].min), true));
        table_->setItem(row, kMean, cell(numberText(summaries[p].mean), true));
        table_->setItem(row, kMax, cell(numberText(summaries[p].max), true));
    }
    table_->resizeColumnsToContents();
}

}  // namespace tarvik
