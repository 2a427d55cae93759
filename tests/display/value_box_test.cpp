// Every box shows its whole text, or a visibly shortened one with the whole
// text in its tool tip: never a part that reads as another value.
#include <QFontInfo>
#include <QStyle>

#include "channel_catalogue.h"
#include "value_formatter.h"
#include "window_fixture.h"

namespace tarvik::testing {
namespace {

using ValueBoxTest = WindowTest;

// The longest texts each style gives for values the decoder can produce.
std::vector<double> extremesOf(DisplayStyle style) {
    switch (style) {
        case DisplayStyle::Number:
            return {4294967295.0, -2147483648.0, 4294967.295, -4294967.295, 1163717.912, 24043500};
        case DisplayStyle::Integer:
            return {2147483647.0, -2147483648.0, 4294967295.0, 3940442, 255};
        case DisplayStyle::Fixed2:
            return {-2147483648.0, 4294967.295, 3.4028234663852886e38, -3.4028234663852886e38,
                    -99999.99};
        case DisplayStyle::Duration:
            return {2147483647.0, -2147483648.0, 4294967295.0, 24043500};
        case DisplayStyle::MinuteTimeOrBlank:
        case DisplayStyle::DateTime:
            // midnight, a time, the largest count of a 32-bit field, the last year
            return {
                0,     3697574400.0, 3697619640.0, 4294967295.0, 60825600.0 + 6 * 3600 + 33 * 60,
                2.5e11};
        case DisplayStyle::AdcsModeName:
            return {6, 255};
        case DisplayStyle::EclipseName:
            return {0, 1, 255};
        case DisplayStyle::TorquerName:
            return {0, 1, 2, 255};
    }
    return {};
}

// Pixels a line edit has for its text before it scrolls it: inside its frame,
// two pixels each side, one for the cursor.
int roomOf(const ValueBox* box) {
    const int frame = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QMargins margins = box->textMargins();
    return box->width() - 2 * frame - margins.left() - margins.right() - 4 - 1;
}

void expectWholeOrMarked(const ValueBox* box, const QString& text, const std::string& where) {
    SCOPED_TRACE(where + " \"" + text.toStdString() + "\"");
    EXPECT_EQ(box->text(), text);  // what the exports read never changes
    const int drawn = box->fontMetrics().horizontalAdvance(box->shownText());
    EXPECT_LE(drawn, roomOf(box));
    // A box that grows for its text stays clear of its neighbours.
    if (!box->isHidden()) {
        for (QObject* child : box->parentWidget()->children()) {
            auto* other = qobject_cast<QWidget*>(child);
            if (other == nullptr || other == box || other->isHidden()) continue;
            EXPECT_FALSE(box->geometry().intersects(other->geometry()))
                << other->metaObject()->className() << " "
                << other->property("text").toString().toStdString();
        }
    }
    if (box->shownText() == text) {
        EXPECT_FALSE(box->isShortened());
        EXPECT_EQ(box->toolTip(), "");
    } else {
        EXPECT_TRUE(box->isShortened());
        EXPECT_TRUE(box->shownText().contains(QChar(0x2026)));
        EXPECT_EQ(box->toolTip(), text);
    }
}

TEST_F(ValueBoxTest, EveryBoxShowsItsLongestTextsWholeOrMarkedShortened) {
    window->show();
    for (int c = 0; c < kChannelCount; ++c) {
        const DisplayStyle style = ChannelCatalogue::channel(c).style;
        ValueBox* box = w().Text1[static_cast<std::size_t>(c)];
        for (double v : extremesOf(style)) {
            const QString text = FormatValue(style, v);
            box->setText(text);
            expectWholeOrMarked(box, text, "channel " + std::to_string(c));
        }
    }
    for (double v : extremesOf(DisplayStyle::Duration)) {
        const QString text = FormatValue(DisplayStyle::Duration, v);
        w().Text1[kUptimeBox]->setText(text);
        expectWholeOrMarked(w().Text1[kUptimeBox], text, "uptime");
    }
    for (const char* counter : {"#10000 / 10000", "#1 / 1000000", "#999999 / 1000000"}) {
        w().Text2->setText(counter);
        expectWholeOrMarked(w().Text2, counter, "counter");
    }
    const QString path = "/home/operator/captures/2017/03/" + QString(120, 'x') + ".kss";
    w().Text4->setText(path);
    expectWholeOrMarked(w().Text4, path, "status line");
}

// What fits stays in the box's own face and width; a wider text makes a box
// without a unit grow over the unit's place, then takes the narrow face, and
// only then is shortened. A shorter text afterwards gets face and width back.
TEST_F(ValueBoxTest, GrowingAndANarrowerFaceComeBeforeShortening) {
    window->show();
    struct Case {
        int channel;  // 5 has a unit ("%"), 24 has none
        QString text;
        bool narrow;
        bool grown;
        bool shortened;
    };
    const std::vector<Case> cases{
        {5, "255", false, false, false},
        {5, "-2147483648", true, false, true},
        {5, "123456", true, false, false},
        {5, "12", false, false, false},
        {24, "15.12.1901 06:33", false, true, false},
        {24, "", false, false, false},
        {24, "-4294967,295 -4294967,295", true, true, true},
        {24, "01.01.1900", false, true, false},
        {24, "7", false, false, false},
    };
    for (const Case& c : cases) {
        ValueBox* box = w().Text1[static_cast<std::size_t>(c.channel)];
        const QFont face = w().Text1[6]->font();
        box->setText(c.text);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(box->font() != face, c.narrow);
        EXPECT_EQ(box->width() > 41, c.grown);
        EXPECT_LE(box->width(), 96);
        EXPECT_EQ(box->isShortened(), c.shortened);
    }
}

}  // namespace
}  // namespace tarvik::testing
