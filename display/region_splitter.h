// The handle between the channel pages and the chart: dragged, it moves room
// from the chart to the pages (where the dump and the bulletins use it) and
// back. The value rows keep their laid-out places either way.
#pragma once

#include <QWidget>
#include <functional>

namespace tarvik {

class RegionSplitter : public QWidget {
    Q_OBJECT
  public:
    // `pages` is the region above the handle; its height beyond `laidOutHeight`
    // is the share it has taken.
    RegionSplitter(QWidget* parent, QWidget* pages, int laidOutHeight);

    // The share asked for; the layout gives what the window's height allows.
    int pagesShare() const { return share_; }
    void setPagesShare(int pixels);
    // Places the regions again after the share changed.
    void setPlacer(std::function<void()> place) { place_ = std::move(place); }

  signals:
    // The user moved the handle; `pixels` is the share now given.
    void moved(int pixels);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int givenShare() const;

    QWidget* pages_;
    int laidOutHeight_;
    int share_ = 0;
    std::function<void()> place_;
    // While dragging: where the press was (in the parent) and the share then.
    int pressY_ = -1;
    int pressShare_ = 0;
};

}  // namespace tarvik
