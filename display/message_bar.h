// A bar above the window's client area for problems found at start (a
// damaged limits file, …): unlike the status line, which the next command
// overwrites, it stays until the user dismisses it.
#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QPushButton;

namespace tarvik {

class MessageBar : public QFrame {
    Q_OBJECT
  public:
    explicit MessageBar(QWidget* parent = nullptr);

    // Adds a problem (one line each; the same text once) and shows the bar.
    void addProblem(const QString& text);
    // Hides the bar and forgets its problems.
    void dismiss();
    QString text() const;

  private:
    QStringList problems_;
    QLabel* label_;
    QPushButton* dismissButton_;
};

}  // namespace tarvik
