// A read-only text box that never shows a part of its text that could be read
// as another value: a text too wide for the box is drawn in a narrower face,
// and one too wide even for that is drawn shortened, ending in an ellipsis,
// with the whole text in the tool tip. text() is always the whole text: what
// the exports read does not depend on how it is drawn.
#pragma once

#include <QFont>
#include <QLineEdit>
#include <QString>

namespace tarvik {

class ValueBox : public QLineEdit {
    Q_OBJECT
public:
    // `face` is used while the text fits; `elide` says where a shortened text
    // loses its characters.
    ValueBox(QWidget* parent, const QFont& face, Qt::TextElideMode elide = Qt::ElideRight);

    // A box with free room to its right may grow up to `width` pixels for a
    // text too wide for it, before it takes the narrow face.
    void setWidestWidth(int width) { widest_ = width; }

    // What the box draws: the whole text or its shortened form.
    QString shownText() const { return shown_; }
    bool isShortened() const { return shown_ != text(); }
    // Pixels the drawn text may take without the box scrolling it.
    int textRoom() const;

    // A box whose record is not there keeps its text but draws it greyed, so a
    // missing reading does not look like a real one.
    void setMissing(bool missing);
    // A line the tooltip adds to the box's text (a bound the value crossed);
    // empty for none.
    void setNote(const QString& note);
    QString note() const { return note_; }
    bool isMissing() const { return missing_; }
    // A stripe along the bottom edge in the colour the box's channel is charted
    // in (a colour of its own, unlike the limits' amber and red); an invalid
    // colour for a channel not charted.
    void setStripe(const QColor& colour);
    QColor stripe() const { return stripe_; }

    static QColor missingTextColour() { return {150, 150, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();
    void paintText(QPaintEvent* event);

    QFont face_;
    QFont narrow_;
    Qt::TextElideMode elide_;
    int laidOutWidth_ = -1;  // the width the layout gave, before any growing
    int ownWidth_ = -1;      // the width the box last gave itself
    int widest_ = 0;
    QString shown_;
    QString note_;
    void showToolTip();
    bool missing_ = false;
    QColor stripe_;
    bool fitting_ = false;
};

}  // namespace tarvik
