// "Passes": a window of its own listing each pass of the records shown (start
// and end UTC, duration, frames of each kind, bulletins, the stations that
// heard it) with the selected channel's minimum, mean and maximum and its
// records beyond the yellow and the red bounds.
// A double-click on a pass asks the window to go to it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <vector>

#include "passes.h"

class QLabel;
class QTableWidget;

namespace tarvik {

class PassesView : public QWidget {
    Q_OBJECT
  public:
    explicit PassesView(QWidget* parent = nullptr);

    // Lists `index`'s passes of `store`, with `channel`'s summaries and how
    // many of its records lie beyond `limits` in each.
    void showPasses(const RecordStore& store, const PassIndex& index, int channel,
                    const ChannelLimits& limits);
    QTableWidget* table() const { return table_; }
    QString captionText() const;

  signals:
    // A double-click on the row of pass `pass` (0-based).
    void passChosen(int pass);

  private:
    QLabel* caption_ = nullptr;
    QTableWidget* table_ = nullptr;
};

// Where a secondary window of `size` goes beside the window framed by `frame`
// on a screen's available area: to its right, else to its left, else over it
// a little down and right; always inside the screen where it fits.
QPoint placeBeside(const QRect& frame, const QSize& size, const QRect& screen);

// "1:02:05" of a count of seconds.
QString durationText(std::int64_t seconds);

}  // namespace tarvik
