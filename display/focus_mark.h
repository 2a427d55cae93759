// A visible mark around a widget while it has the keyboard focus, for widgets
// whose style draws none (a scroll bar, the chart).
#pragma once

#include <QWidget>

namespace tarvik {

class FocusMark : public QWidget {
    Q_OBJECT
  public:
    // Marks `target`; the mark is a sibling of it, drawn over its edge.
    explicit FocusMark(QWidget* target);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();

    QWidget* target_;
};

}  // namespace tarvik
