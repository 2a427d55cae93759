// dump, the dump on its tab page. It draws only the lines in sight and makes
// each from the records as it is drawn, so a list of a million records shows
// as quickly as one of ten. The user reads, selects and copies whole lines.
// It takes no typing: nothing reads the dump back, the next scroll would
// throw an edit away, and an editable text of a million lines is what held
// the window still for seconds.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstddef>
#include <memory>
#include <string_view>

#include "dump_text.h"

namespace tarvik {

class DumpView : public QAbstractScrollArea {
public:
    explicit DumpView(QWidget* parent = nullptr, DumpLines::Limits limits = {});

    // Empties the dump.
    void clear();
    // Shows the lines of the records of `group` in `store` as they stand.
    void showRecords(std::shared_ptr<const RecordStore> store, RecordGroup group);
    // Adds a line at the end. Cheap enough to call per line of a long read;
    // the scroll bars and the picture follow when the event loop next runs.
    void appendLine(std::string_view latin1) {
        lines_.appendLine(latin1);
        if (!catchUpPosted_) postCatchUp();
    }

    const DumpLines& lines() const { return lines_; }
    bool isEmpty() const { return lines_.empty(); }
    // The whole dump, each line followed by a line break. Builds every line:
    // for small dumps and tests.
    QString toPlainText() const;

    // The first line in sight (0-based) and the number of whole lines that fit.
    std::size_t firstVisibleLine() const;
    int linesPerPage() const;

    // Whole lines from `anchor` to `current`, both included, in either order.
    void selectLines(std::size_t anchor, std::size_t current);
    void selectAll();
    bool hasSelection() const { return current_ != kNone; }
    // The selected lines, each followed by a line break; of a larger selection
    // the first kMaxCopiedLines (a whole list of a million records would take
    // seconds and gigabytes to copy; the CSV file is the way to take all of it).
    static constexpr std::size_t kMaxCopiedLines = 100'000;
    QString selectedText() const;
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    void contentReplaced();
    void catchUp();
    void postCatchUp();
    void updateScrollBars();
    int lineHeight() const;
    std::size_t lineAt(int y) const;
    void moveCurrentTo(std::size_t line, bool extend);
    void ensureVisible(std::size_t line);

    DumpLines lines_;
    int widest_ = 0;  // the widest line drawn so far, in pixels
    std::size_t anchor_ = kNone;
    std::size_t current_ = kNone;
    std::size_t droppedSeen_ = 0;
    bool catchUpPosted_ = false;
};

}  // namespace tarvik
