// A year of the archive at a glance: one square a day, a column a week,
// shaded by the day's frames, so the gaps of a network's year stand out
// before a day is chosen. The arrows move among the days, Page Up and Page
// Down among the years; a click or the arrows choose a day, a double click or
// Return opens it.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

#include "frame_archive.h"

namespace tarvik {

// The frames of each day (UTC) of `station`, or of every station when it is
// empty.
std::map<QDate, std::uint64_t> framesPerDay(const std::vector<ArchiveDay>& days,
                                            const QString& station);

class ArchiveYearView : public QWidget {
    Q_OBJECT
  public:
    explicit ArchiveYearView(QWidget* parent = nullptr);

    // The archive's days; the view shows the year of the latest.
    void setDays(const std::vector<ArchiveDay>& days);
    // Only this station's frames; empty: all stations'.
    void setStation(const QString& station);

    int year() const { return year_; }
    // Moves to `year` within the archive's years; false when outside them.
    bool setYear(int year);
    int firstYear() const { return firstYear_; }
    int lastYear() const { return lastYear_; }

    QDate currentDay() const { return current_; }
    // Makes `day` current (and its year shown) without choosing it.
    void setCurrentDay(QDate day);

    std::uint64_t framesOn(QDate day) const;
    // "2017: 4,312 frames on 37 days", the locale's digit grouping.
    QString yearSummary() const;
    // The square of `day` in the view's coordinates; empty outside the year.
    QRect dayRect(QDate day) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  signals:
    void dayChosen(QDate day);
    void dayOpened(QDate day);
    void yearChanged(int year);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int cell() const;
    QPoint gridOrigin() const;
    QDate dayAt(QPoint point) const;
    void moveCurrent(QDate day);

    std::vector<ArchiveDay> days_;
    std::map<QDate, std::uint64_t> frames_;
    std::uint64_t yearMost_ = 0;
    int year_ = 0;
    int firstYear_ = 0;
    int lastYear_ = 0;
    QDate current_;
    QString station_;
};

}  // namespace tarvik
