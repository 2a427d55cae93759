// Limits and passes in the real window: coloured value boxes and the count
// in the status line, the limits file and its dialog, and the "Passes" window.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "limits_dialog.h"
#include "passes_view.h"
#include "qt_channel_chart.h"
#include "window_fixture.h"

namespace tarvik::testing {
namespace {

constexpr int kTemp = 9;     // "batt A temp"
constexpr int kCharge = 5;   // "charge batt A", the channel selected after a file
constexpr int kVoltage = 7;  // "batt A voltage"

class AnalysisWindowTest : public WindowTest {
  protected:
    // One beacon a record, each after its own timestamp frame.
    QString beacons(const QString& name,
                    const std::vector<std::pair<std::string, ChannelValues>>& records) {
        Bytes capture;
        for (const auto& [time, v] : records) {
            append(capture, kissTimestamp(time));
            addRecord(capture, RecordGroup::Beacon, v);
        }
        return write(name, capture);
    }
    QByteArray fileText(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QColor background(int channel) const {
        return backgroundOf(w().valueBoxes[static_cast<std::size_t>(channel)]);
    }
    QColor textColour(int channel) const {
        return w().valueBoxes[static_cast<std::size_t>(channel)]->palette().color(QPalette::Text);
    }
};

TEST_F(AnalysisWindowTest, ValuesOutOfRangeColourTheirBoxesAndAreCounted) {
    const QString limits = writeText("limits.ini",
                                     "[batt A temp]\nyellow_high=40\nred_high=50\n"
                                     "[charge batt A]\nred_low=20\n"
                                     "[batt A voltage]\nyellow_low=3000\nwhat is this\n");
    window->setLimitsFile(limits);
    EXPECT_EQ(
        window->statusText(),
        "limits.ini: line 8: expected \"key=value\" or \"[channel name]\", not \"what is this\"");
    openKiss({beacons(
        "pass.kss",
        {{"2017-03-04 10:00:00 UTC", values({{kTemp, 20}, {kCharge, 50}, {kVoltage, 3000}})},
         {"2017-03-04 10:01:00 UTC", values({{kTemp, 45}, {kCharge, 50}, {kVoltage, 3000}})},
         {"2017-03-04 10:02:00 UTC", values({{kTemp, 55}, {kCharge, 10}, {kVoltage, 2999}})},
         {"2017-03-04 10:03:00 UTC", values({{kTemp, 50}, {kCharge, 20}, {kVoltage, 4000}})}})});
    const QString report = window->statusText();
    // The file's report took the status line; the problem stays in sight
    // above the client area until dismissed.
    EXPECT_EQ(
        window->problemsShown(),
        "limits.ini: line 8: expected \"key=value\" or \"[channel name]\", not \"what is this\"");
    window->findChild<QPushButton*>(QStringLiteral("messageBarDismiss"))->click();
    EXPECT_TRUE(window->problemsShown().isEmpty());
    const QColor amber(255, 204, 0);
    const QColor red(204, 32, 32);
    struct Case {
        int position;
        QColor temp, charge, voltage;
        std::size_t out;
        const char* tempNote;  // the temperature box's tooltip
    };
    // The charge is the selected channel: marked by a stripe, its background
    // kept for the limits' colours.
    const std::vector<Case> cases = {
        {1, kBoxWhite, kBoxWhite, kBoxWhite, 0, ""},
        {2, amber, kBoxWhite, kBoxWhite, 1, "above the yellow high limit 40"},
        {3, red, red, amber, 3, "above the red high limit 50"},
        // equal to a bound is inside it
        {4, amber, kBoxWhite, kBoxWhite, 1, "above the yellow high limit 40"},
        {1, kBoxWhite, kBoxWhite, kBoxWhite, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        scrollTo(c.position);
        EXPECT_EQ(background(kTemp), c.temp);
        EXPECT_EQ(w().valueBoxes[kTemp]->toolTip(), QString::fromUtf8(c.tempNote));
        EXPECT_EQ(background(kCharge), c.charge);
        EXPECT_EQ(background(kVoltage), c.voltage);
        // The text colour goes with the background, whatever the scheme's.
        EXPECT_EQ(textColour(kTemp), textColourOn(c.temp));
        EXPECT_EQ(window->valuesOutOfRangeShown(), c.out);
        const QString count = c.out == 0 ? QString()
                              : c.out == 1
                                  ? QStringLiteral(" \u2013 1 value out of range")
                                  : QStringLiteral(" \u2013 %1 values out of range").arg(c.out);
        EXPECT_EQ(window->statusText(), report + count);
    }

    // Another channel selected: the charge keeps its red.
    scrollTo(3);
    window->selectChannel(kVoltage);
    scrollTo(3);
    EXPECT_EQ(background(kCharge), red);
    EXPECT_EQ(background(kVoltage), amber);
    scrollTo(1);
    EXPECT_EQ(background(kCharge), kBoxWhite);
    EXPECT_EQ(background(kVoltage), kBoxWhite);

    // Several channels charted: each out of range keeps its colour, and is
    // white again when in range.
    scrollTo(3);
    window->setChartChannels({kVoltage, kTemp, kCharge});
    EXPECT_EQ(background(kTemp), red);
    EXPECT_EQ(background(kCharge), red);
    EXPECT_EQ(background(kVoltage), amber);
    scrollTo(1);
    EXPECT_EQ(background(kTemp), kBoxWhite);
    EXPECT_EQ(background(kCharge), kBoxWhite);
    EXPECT_EQ(background(kVoltage), kBoxWhite);
    // Each charted box's stripe is its series' colour, far from amber.
    const std::vector<int> charted{kVoltage, kTemp, kCharge};
    for (std::size_t s = 0; s < charted.size(); ++s) {
        EXPECT_EQ(w().valueBoxes[static_cast<std::size_t>(charted[s])]->stripe(),
                  QtChannelChart::seriesColour(s));
    }
    EXPECT_FALSE(w().valueBoxes[kTemp + 1]->stripe().isValid());
    // The stripe is drawn along the box's bottom edge.
    ValueBox* box = w().valueBoxes[kVoltage];
    const QImage picture = box->grab().toImage();
    EXPECT_EQ(picture.pixelColor(QPoint(box->width() / 2, box->height() - 3) *
                                 picture.devicePixelRatio()),
              QtChannelChart::seriesColour(0));
}

// The charted channels' bound lines say which bound and whose: in a pane the
// temperature shares with the voltage, each label in its series' colour.
TEST_F(AnalysisWindowTest, BoundLinesOfChartedChannelsAreLabelledInTheirColour) {
    window->setLimitsFile(
        writeText("limits.ini",
                  "[batt A temp]\nyellow_high=49\nred_high=50\n[batt A voltage]\nred_low=2950\n"));
    openKiss({beacons("pass.kss",
                      {{"2017-03-04 10:00:00 UTC", values({{kTemp, 20}, {kVoltage, 3000}})},
                       {"2017-03-04 10:01:00 UTC", values({{kTemp, 45}, {kVoltage, 2900}})}})});
    window->setChartChannels({kVoltage, kTemp});
    const QtChannelChart& chart = *w().chart;
    ASSERT_EQ(chart.paneCount(), 1);
    const auto texts = [&](std::size_t s) {
        QStringList found;
        for (const QtChannelChart::BoundLabel& label : chart.drawnBoundLabels(s)) {
            EXPECT_EQ(label.colour, QtChannelChart::seriesColour(s)) << label.text.toStdString();
            found.append(label.text);
        }
        found.sort();
        return found;
    };
    EXPECT_EQ(texts(0), QStringList({"red low 2950 mV"}));
    EXPECT_EQ(texts(1), QStringList({"red high 50 C", "yellow high 49 C"}));
    // Close bounds: their labels stand apart, none over another.
    std::vector<QRectF> boxes;
    for (std::size_t s : {0u, 1u}) {
        for (const QtChannelChart::BoundLabel& label : chart.drawnBoundLabels(s)) {
            for (const QRectF& other : boxes)
                EXPECT_FALSE(label.box.intersects(other)) << label.text.toStdString();
            boxes.push_back(label.box);
        }
    }
}

TEST_F(AnalysisWindowTest, TheDialogSavesTheChannelsBoundsAndKeepsTheRestOfTheFile) {
    const QString limits =
        writeText("limits.ini", "; ours\n[batt A temp]\nred_high=50\n[charge batt A]\nred_low=1\n");
    window->setLimitsFile(limits);
    openKiss({beacons("pass.kss", {{"2017-03-04 10:00:00 UTC", values({{kTemp, 45}})}})});
    window->selectChannel(kTemp);
    EXPECT_EQ(background(kTemp), kBoxWhite);

    int changes = 0;
    QObject::connect(window.get(), &MainWindow::limitsChanged, [&] { ++changes; });
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* limitsDialog = qobject_cast<LimitsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(limitsDialog, nullptr);
        QPushButton* ok =
            limitsDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        EXPECT_EQ(limitsDialog->field(3)->text(), "50");
        // Out of order, then not a number: OK is refused with the reason.
        limitsDialog->field(2)->setText(QStringLiteral("60"));
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_FALSE(limitsDialog->problem().isEmpty());
        limitsDialog->field(2)->setText(QStringLiteral("warm"));
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_NE(limitsDialog->problem().indexOf(QStringLiteral("warm")), -1);
        limitsDialog->field(2)->setText(QStringLiteral("40,5"));  // the German decimal comma
        limitsDialog->field(1)->setText(QStringLiteral("-10"));
        EXPECT_TRUE(ok->isEnabled());
        answered = true;
        ok->click();
    });
    window->editLimits();
    ASSERT_TRUE(answered);
    EXPECT_EQ(window->limitsOf(kTemp), (ChannelLimits{std::nullopt, -10.0, 40.5, 50.0}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(background(kTemp), QColor(255, 204, 0));
    // The chart draws the channel's bands: yellow on both sides, red above only.
    const ChartState& chart = window->widgets().chart->state();
    ASSERT_EQ(chart.bounds.size(), 1u);
    ASSERT_EQ(chart.bounds[0].size(), 2u);
    EXPECT_EQ(chart.bounds[0][0].low, -10.0);
    EXPECT_EQ(chart.bounds[0][0].high, 40.5);
    EXPECT_TRUE(std::isnan(chart.bounds[0][1].low));
    EXPECT_EQ(chart.bounds[0][1].high, 50.0);
    EXPECT_EQ(fileText(limits),
              "; ours\n[batt A temp]\nyellow_low=-10\nyellow_high=40.5\nred_high=50\n"
              "[charge batt A]\nred_low=1\n");
    // Read again by a new window, the file gives the same bounds.
    MainWindow again;
    again.setLimitsFile(limits);
    EXPECT_EQ(again.limits(), window->limits());
    EXPECT_TRUE(again.statusText().isEmpty());

    // A file that cannot be saved is told; nothing is left beside it.
    window->setLimitsFile(dir.filePath(QStringLiteral("no folder/limits.ini")));
    EXPECT_FALSE(window->setChannelLimits(kTemp, {}));
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("cannot save the limits: ")))
        << window->statusText().toStdString();
    EXPECT_EQ(background(kTemp), kBoxWhite);
}

// The list of passes goes beside the window, not over the records it lists.
TEST(PassesPlace, BesideTheWindowWhereTheScreenHasRoom) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(900, 320);
    const struct {
        QRect frame;
        QPoint at;
    } cases[] = {
        {{100, 50, 702, 640}, {802, 50}},    // room on the right
        {{1000, 50, 702, 640}, {100, 50}},   // room on the left only
        {{100, 900, 702, 640}, {802, 760}},  // kept above the screen's bottom
        {{0, 0, 1920, 1080}, {40, 40}},      // full screen: over it, a little in
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeBeside(c.frame, size, screen), c.at) << c.frame.x() << "," << c.frame.y();
    }
}

TEST_F(AnalysisWindowTest, PassesListEachPassAndADoubleClickGoesToIt) {
    openKiss({beacons("pass.kss", {{"2017-03-04 10:00:00 UTC;QS1GS", values({{kCharge, 40}})},
                                   {"2017-03-04 10:10:00 UTC;QS1GS", values({{kCharge, 60}})},
                                   {"2017-03-04 11:00:00 UTC;DL0ABC", values({{kCharge, 70}})},
                                   {"2017-03-04 11:02:30 UTC;QS1GS", values({{kCharge, 90}})},
                                   {"local time", values({{kCharge, 99}})}})});
    window->showPasses();
    PassesView* view = window->passesView();
    ASSERT_NE(view, nullptr);
    QTableWidget* table = view->table();
    ASSERT_EQ(table->rowCount(), 2);
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
        return cells.join(QLatin1Char('|'));
    };
    // Min and max as the channel's box shows them, the mean of whole numbers
    // with two decimals, in the user's form of numbers (German: decimal comma).
    // Without limits nothing is counted beyond them.
    EXPECT_EQ(row(0),
              "1|2017-03-04 10:00:00|2017-03-04 10:10:00|0:10:00|2|0|0|0|QS1GS|40|50,00|60||");
    EXPECT_EQ(row(1), "2|2017-03-04 11:00:00|2017-03-04 11:02:30|0:02:30|2|0|0|0|DL0ABC, QS1GS|70|"
                      "80,00|90||");
    EXPECT_NE(view->captionText().indexOf(QStringLiteral("charge batt A")), -1);
    // Limits read while the list is open: each pass's records beyond them.
    window->setLimitsFile(writeText("limits.ini", "[charge batt A]\nyellow_high=55\nred_high=80\n"));
    EXPECT_TRUE(row(0).endsWith("|60|1|0")) << row(0).toStdString();
    EXPECT_TRUE(row(1).endsWith("|90|1|1")) << row(1).toStdString();

    // Another channel: its summaries.
    window->selectChannel(kTemp);
    EXPECT_EQ(table->item(0, 9)->text(), "0");

    // A double-click on the second pass: the navigator at its first record, the chart on the pass.
    scrollTo(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const QRect cell = table->visualItemRect(table->item(1, 1));
    // The view takes a double-click only on the cell a press went to.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w().navigator->value(), 3);
    EXPECT_TRUE(w().chart->isZoomed());
    EXPECT_DOUBLE_EQ(w().chart->view().low, 2.5);
    EXPECT_DOUBLE_EQ(w().chart->view().high, 4.5);
    // Return goes to the current pass as a double-click does; Escape closes the list.
    table->setFocus();
    table->setCurrentCell(0, 1);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(w().navigator->value(), 1);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    window->showPasses();

    // A longer gap makes one pass of them.
    window->setPassGapMinutes(60);
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 4)->text(), "4");
}

}  // namespace
}  // namespace tarvik::testing
