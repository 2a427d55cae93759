// Limits and passes in the window: the colours of values out of range, the
// "Limits…" dialog and its file, and the "Passes" window.
#include <QFile>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "channel_catalogue.h"
#include "limits_dialog.h"
#include "main_window.h"
#include "passes_view.h"
#include "qt_channel_chart.h"
#include "value_formatter.h"

namespace tarvik {
namespace {

// Amber with dark text and red with light text: both keep their text
// readable in any colour scheme, since setBackground sets it with them.
const QColor kLimitYellow(255, 204, 0);
const QColor kLimitRed(204, 32, 32);

// Which bound the value crossed, for the box's tooltip: the colours alone
// leave amber and the charted box's pale yellow easy to confuse.
QString boundCrossedText(const ChannelLimits& bounds, Band band) {
    // Formats the crossed bound in the plain Number style. applyChartBounds uses the channel's own
    // style and unit instead.
    const auto text = [](const char* what, const std::optional<double>& bound) {
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(what),
                                           FormatValue(DisplayStyle::Number, bound.value_or(0)));
    };
    // Band::Ok gives an empty string, so a box whose value is back in range gets an empty note.
    switch (band) {
        case Band::RedLow:
            return text("below the red low limit", bounds.redLow);
        case Band::YellowLow:
            return text("below the yellow low limit", bounds.yellowLow);
        case Band::YellowHigh:
            return text("above the yellow high limit", bounds.yellowHigh);
        case Band::RedHigh:
            return text("above the red high limit", bounds.redHigh);
        case Band::Ok:
            break;
    }
    return {};
}

// Keeps what follows the last '/': "/home/u/.config/tarvik/limits.ini" gives "limits.ini", and a
// path without a slash comes back whole.
QString limitsFileName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

}  // namespace

// Empties the table before reading, so bounds of an earlier file never outlive it. A missing file
// leaves every channel unbounded, repaints the boxes and chart and emits limitsChanged(). An
// unreadable file is reported on the status line and the bar, then the method returns at once,
// with the table empty and without repainting or emitting.
void MainWindow::setLimitsFile(const QString& path) {
    limitsFile_ = path;
    QFile file(path);
    limits_ = LimitTable{};
    if (!file.exists()) {  // none is shipped: the limits are the operators' to set
        applyLimitColours();
        applyChartBounds();
        emit limitsChanged();
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        const QString problem = QStringLiteral("cannot read %1 (%2)").arg(path, file.errorString());
        setStatusText(problem);
        showProblem(problem);
        return;
    }
    const QByteArray text = file.readAll();
    // The lines that parsed are kept even when others have problems; only the faulty lines are
    // reported.
    const LimitsFile parsed =
        parseLimits(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    limits_ = parsed.limits;
    if (!parsed.problems.empty()) {
        QStringList problems;
        for (const LimitsProblem& p : parsed.problems) {
            problems << QStringLiteral("line %1: %2").arg(p.line).arg(QString::fromUtf8(p.text));
        }
        const QString problem =
            limitsFileName(path) + QStringLiteral(": ") + problems.join(QStringLiteral("; "));
        setStatusText(problem);
        showProblem(problem);
    }
    applyLimitColours();
    applyChartBounds();
    emit limitsChanged();
}

// A channel outside 0..kChannelCount-1 gives false with no status text. The new bounds take effect
// (colours, chart, limitsChanged()) before the save is tried, so they hold for this run even if
// saving fails. With no limits file set they live in memory only, and the result is true.
bool MainWindow::setChannelLimits(int channel, const ChannelLimits& limits) {
    if (channel < 0 || channel >= kChannelCount) return false;
    limits_[static_cast<std::size_t>(channel)] = limits;
    applyLimitColours();
    applyChartBounds();
    emit limitsChanged();
    if (limitsFile_.isEmpty()) return true;
    // The file's other lines, the operators' comments among them, stay as written.
    QByteArray old;
    // A limits file that does not exist yet leaves `old` empty, so withChannelLimits builds the
    // text from nothing.
    if (QFile in(limitsFile_); in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            setStatusText(QStringLiteral("cannot save the limits: %1 (%2)")
                              .arg(limitsFile_, in.errorString()));
            return false;
        }
        old = in.readAll();
    }
    const std::string text = withChannelLimits(
        std::string_view(old.constData(), static_cast<std::size_t>(old.size())), channel, limits);
    // QSaveFile writes to a temporary file that commit() puts in place. A failed open, a short
    // write or a failed commit leaves the old file as it was and yields false.
    QSaveFile out(limitsFile_);
    const bool saved = out.open(QIODevice::WriteOnly) &&
                       out.write(text.data(), static_cast<qint64>(text.size())) ==
                           static_cast<qint64>(text.size()) &&
                       out.commit();
    if (!saved) {
        setStatusText(
            QStringLiteral("cannot save the limits: %1 (%2)").arg(limitsFile_, out.errorString()));
    }
    return saved;
}

// Edits the selected channel. A cancelled dialog, or one whose limits() is empty, changes nothing.
void MainWindow::editLimits() {
    const int channel = selectedChannel_;
    LimitsDialog dialog(channel, limits_[static_cast<std::size_t>(channel)], this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (const std::optional<ChannelLimits> chosen = dialog.limits())
        setChannelLimits(channel, *chosen);
}

// Builds one vector per charted channel, in chartChannels_ order, yellow band before red. A
// channel without bounds still gets an empty vector, so the vectors stay in step with the chart's
// series.
void MainWindow::applyChartBounds() {
    // Each charted channel's yellow band inside its red one, as lines where
    // a bound is set.
    static const QColor kYellow(230, 159, 0);
    static const QColor kRed(213, 94, 0);
    // An unset side becomes NaN. For example, red high 50 with no red low gives {NaN, 50, red, "",
    // "red high 50 C"}.
    const auto orNone = [](std::optional<double> bound) {
        return bound.value_or(std::numeric_limits<double>::quiet_NaN());
    };
    std::vector<std::vector<ChartBounds>> all;
    for (std::size_t series = 0; series < chartChannels_.size(); ++series) {
        const int channel = chartChannels_[series];
        const ChannelLimits& limits = limitsOf(channel);
        // "red high 50 C": the bound in the channel's own number format.
        const QString unit = channelUnit(channel);
        const auto text = [&](const char* what, std::optional<double> bound) {
            if (!bound) return QString();
            QString shown = QStringLiteral("%1 %2").arg(
                QString::fromLatin1(what),
                FormatValue(ChannelCatalogue::channel(channel).style, *bound));
            if (!unit.isEmpty()) shown += QLatin1Char(' ') + unit;
            return shown;
        };
        std::vector<ChartBounds>& bounds = all.emplace_back();
        if (limits.yellowLow || limits.yellowHigh) {
            bounds.push_back({orNone(limits.yellowLow), orNone(limits.yellowHigh), kYellow,
                              text("yellow low", limits.yellowLow),
                              text("yellow high", limits.yellowHigh)});
        }
        if (limits.redLow || limits.redHigh) {
            bounds.push_back({orNone(limits.redLow), orNone(limits.redHigh), kRed,
                              text("red low", limits.redLow), text("red high", limits.redHigh)});
        }
    }
    widgets_.chart->setAllBounds(std::move(all));
}

// The navigator's value is the 1-based position of the shown record in each group's list; 0 or
// below means no record is shown.
void MainWindow::applyLimitColours() {
    const int value = widgets_.navigator->value();
    const std::size_t n = value < 1 ? 0 : static_cast<std::size_t>(value);
    std::size_t out = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        const auto box = static_cast<std::size_t>(c);
        const ChannelLimits& bounds = limits_[box];
        // Channels with no bounds are skipped unless they were coloured last time. That one extra
        // visit turns a box white again once its bounds are removed.
        if (!bounds.any() && !limitColoured_[box]) continue;
        const RecordGroup group = ChannelCatalogue::groupOf(c);
        // A record that is not there was not read: it is in no band.
        Band band = Band::Ok;
        // A position beyond the group's count (navigator at 40 with only 12 ADCS records) leaves
        // the value in no band.
        if (bounds.any() && n >= 1 && n <= store_->count(group)) {
            band = bandOf(bounds, store_->valueAt(group, n, c));
        }
        // A charted box is marked by its stripe, not by a colour beside amber's.
        QColor colour = kBoxWhite;
        if (band != Band::Ok) {
            ++out;
            colour = isRed(band) ? kLimitRed : kLimitYellow;
        }
        limitColoured_[box] = band != Band::Ok;
        // The background is only set when it changes, which keeps repaints down on every
        // navigation step.
        if (backgroundOf(widgets_.valueBoxes[box]) != colour)
            setBackground(widgets_.valueBoxes[box], colour);
        widgets_.valueBoxes[box]->setNote(boundCrossedText(bounds, band));
    }
    // The status line is rebuilt only when the count of values out of range changes.
    if (out != outOfRange_) {
        outOfRange_ = out;
        showStatusLine();
    }
}

// Appends the count to statusBase_. For example, "a.kss: 3 beacon records" with 2 values out gives
// "a.kss: 3 beacon records – 2 values out of range". The dash is added only when the base text is
// not empty.
void MainWindow::showStatusLine() {
    QString text = statusBase_;
    if (outOfRange_ > 0) {
        if (!text.isEmpty()) text += QStringLiteral(" \u2013 ");
        text += QStringLiteral("%1 %2 out of range")
                    .arg(outOfRange_)
                    .arg(outOfRange_ == 1 ? QStringLiteral("value") : QStringLiteral("values"));
    }
    widgets_.statusLine->setText(text);
}

void MainWindow::setPassGapMinutes(int minutes) {
    // A negative gap is taken as 0.
    passGapMinutes_ = std::max(0, minutes);
    refreshPasses();
}

PassesView* MainWindow::passesView() const { return passesView_; }

// The view is made once, as the window's child. The connections are made only at its creation, so
// repeated "Passes" commands do not duplicate them.
void MainWindow::showPasses() {
    if (passesView_ == nullptr) {
        passesView_ = new PassesView(this);
        connect(passesView_, &PassesView::passChosen, this, &MainWindow::goToPass);
        // The counts beyond the bounds follow the limits.
        connect(this, &MainWindow::limitsChanged, this, &MainWindow::refreshPasses);
        passesView_->move(placeBeside(frameGeometry(), passesView_->size(),
                                      screen()->availableGeometry()));
    }
    passesView_->show();
    passesView_->raise();
    refreshPasses();
}

// Passes are only recomputed while the view is visible, so passes_ may be stale while it is
// hidden; showPasses() refreshes them when the view is shown again. The gap is given in seconds:
// 10 minutes become 600.
void MainWindow::refreshPasses() {
    if (passesView_ == nullptr || !passesView_->isVisible()) return;
    passes_ = PassIndex::find(*store_, std::int64_t{passGapMinutes_} * 60, stationSightings_);
    passesView_->showPasses(*store_, passes_, selectedChannel_,
                            limits_[static_cast<std::size_t>(selectedChannel_)]);
}

// `pass` is 0-based; the status message numbers it from 1.
void MainWindow::goToPass(int pass) {
    if (pass < 0 || static_cast<std::size_t>(pass) >= passes_.passes().size()) return;
    const Pass& chosen = passes_.passes()[static_cast<std::size_t>(pass)];
    const RecordGroup group = ChannelCatalogue::groupOf(selectedChannel_);
    const auto g = static_cast<std::size_t>(group);
    if (chosen.frames[g] == 0) {
        // The names are indexed by the group's number, the same index as the pass's frames and
        // positions.
        static constexpr const char* kGroupNames[] = {"beacon", "MEM", "ADCS"};
        setStatusText(QStringLiteral("pass %1 has no %2 records")
                          .arg(pass + 1)
                          .arg(QLatin1StringView(kGroupNames[g])));
        return;
    }
    widgets_.navigator->setValue(static_cast<int>(chosen.firstPosition[g]));
    // The chart's horizontal axis is records or UTC seconds; a pass of one
    // record still gets a little room either side.
    if (widgets_.chart->state().axis == ChartAxis::Time) {
        // The margin is 5 % of the pass but at least 30 s: a 1200 s pass gets 60 s either side, a
        // 300 s pass 30 s.
        const double room = std::max(30.0, 0.05 * static_cast<double>(chosen.durationSeconds()));
        widgets_.chart->zoomTo(static_cast<double>(chosen.start) - room,
                               static_cast<double>(chosen.end) + room);
    } else {
        // Half a record either side, so a pass of a single record still spans one unit of the
        // axis.
        widgets_.chart->zoomTo(static_cast<double>(chosen.firstPosition[g]) - 0.5,
                               static_cast<double>(chosen.lastPosition[g]) + 0.5);
    }
}

}  // namespace tarvik
