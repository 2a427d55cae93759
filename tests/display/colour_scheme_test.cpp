// The window in a light and a dark colour scheme: every text stands out from
// what is drawn behind it, on the backgrounds the layout fixes (value boxes,
// bulletins, the chart, the Info window) as on those of the scheme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "about_box.h"
#include "main_window.h"
#include "frame_builder.h"
#include "value_box.h"
#include "window_layout.h"

namespace tarvik {
namespace {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance(QRgb c) {
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text of `part` drawn as it is and drawn in no colour at all: the
// pixels that differ are its ink, and the others what lies behind it. The
// strongest contrast between the two; 0 when nothing differs.
double inkContrast(QWidget* top, QWidget* part, QPalette::ColorRole role) {
    const QRect area(part->mapTo(top, QPoint(0, 0)), part->size());
    const QImage with = top->grab(area).toImage();
    const QPalette saved = part->palette();
    QPalette clear = saved;
    clear.setColor(role, Qt::transparent);
    part->setPalette(clear);
    const QImage without = top->grab(area).toImage();
    part->setPalette(saved);
    double best = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                best = std::max(best, contrast(with.pixel(x, y), without.pixel(x, y)));
            }
        }
    }
    return best;
}

// The colour role a widget's text is drawn in, or none for widgets without text.
std::optional<QPalette::ColorRole> textRole(const QWidget* part) {
    if (const auto* box = qobject_cast<const QLineEdit*>(part)) {
        if (box->text().isEmpty()) return std::nullopt;
        return QPalette::Text;
    }
    if (const auto* page = qobject_cast<const QPlainTextEdit*>(part)) {
        if (page->toPlainText().isEmpty()) return std::nullopt;
        return QPalette::Text;
    }
    if (const auto* label = qobject_cast<const QLabel*>(part)) {
        if (label->text().trimmed().isEmpty()) return std::nullopt;
        return QPalette::WindowText;
    }
    if (qobject_cast<const QPushButton*>(part) != nullptr) return QPalette::ButtonText;
    if (const auto* button = qobject_cast<const QAbstractButton*>(part)) {
        if (button->text().trimmed().isEmpty()) return std::nullopt;
        return QPalette::WindowText;
    }
    return std::nullopt;
}

// The least contrast a text may have: the status line's grey is meant to be
// quieter than the rest, but stays legible.
constexpr double kLeastContrast = 3.0;

void expectReadable(QWidget* top, std::set<QWidget*>& checked) {
    for (QWidget* part : top->findChildren<QWidget*>()) {
        if (!part->isVisible() || checked.count(part) != 0) continue;
        const auto role = textRole(part);
        if (!role) continue;
        // A reading that is not there is greyed on purpose.
        if (const auto* box = qobject_cast<const ValueBox*>(part); box && box->isMissing())
            continue;
        checked.insert(part);
        const double ratio = inkContrast(top, part, *role);
        QString text = part->property("text").toString();
        if (const auto* page = qobject_cast<const QPlainTextEdit*>(part))
            text = page->toPlainText();
        EXPECT_GE(ratio, kLeastContrast)
            << part->metaObject()->className() << " \"" << text.toStdString() << "\"";
    }
}

QPalette darkScheme() {
    QPalette dark;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor text(230, 230, 230);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::PlaceholderText, QColor(150, 150, 150));
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
        dark.setColor(group, QPalette::ToolTipBase, window);
        dark.setColor(group, QPalette::ToolTipText, text);
    }
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    return dark;
}

TEST(ColourScheme, EveryTextStandsOutInALightAndADarkScheme) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing::Bytes capture = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
    ChannelValues beacon{};
    for (int c = 0; c <= 20; ++c) beacon[static_cast<std::size_t>(c)] = 10 + c;
    beacon[3] = 3697619640;  // a date in the RTC box
    beacon[4] = 0x5F;
    ChannelValues mem{};
    for (int c = 21; c <= 30; ++c) mem[static_cast<std::size_t>(c)] = 600;
    ChannelValues adcs{};
    for (int c = 31; c <= 104; ++c) adcs[static_cast<std::size_t>(c)] = 1;
    testing::append(capture,
                    testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, beacon)));
    testing::append(capture, testing::kissEncode(testing::packetFrame(RecordGroup::Mem, mem)));
    testing::append(capture, testing::kissEncode(testing::packetFrame(RecordGroup::Adcs, adcs)));
    testing::append(capture, testing::kissEncode(testing::bulletinFrame("QSL via bureau")));
    const QString path = dir.filePath(QStringLiteral("pass.kss"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(capture.data()),
                   static_cast<qint64>(capture.size()));
    }

    const QString savedStyle = QApplication::style()->name();
    const QPalette savedPalette = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const struct {
        const char* scheme;
        QPalette palette;
    } schemes[] = {
        {"light", QApplication::style()->standardPalette()},
        {"dark", darkScheme()},
    };
    for (const auto& s : schemes) {
        SCOPED_TRACE(s.scheme);
        QApplication::setPalette(s.palette);
        MainWindow window;
        window.resize(window.defaultSize());
        window.show();
        window.openFiles({path});
        std::set<QWidget*> checked;
        for (int tab : {0, 1, 3}) {
            window.widgets().tabs->setCurrentIndex(tab);
            QApplication::processEvents();
            expectReadable(&window, checked);
        }
        // The fixed backgrounds the test is about were all looked at.
        for (QWidget* part : std::initializer_list<QWidget*>{
                 window.widgets().valueBoxes[5], window.widgets().valueBoxes[6],
                 window.widgets().valueBoxes[kUptimeBox], window.widgets().bulletinsText,
                 window.widgets().barFormBox, window.widgets().utcBox, window.widgets().statusLine}) {
            EXPECT_EQ(checked.count(part), 1u) << part->metaObject()->className();
        }
        // In the dark scheme radio buttons stand out from the window (3:1, as
        // for any control), and the chosen one's dot from its circle; the
        // style had filled them with the dark base.
        window.widgets().channelOptions[5]->click();
        QApplication::processEvents();
        for (int c : {1, 5}) {
            if (std::string(s.scheme) != "dark") break;
            QAbstractButton* option = window.widgets().channelOptions[static_cast<std::size_t>(c)];
            QStyleOptionButton shape;
            shape.initFrom(option);
            const QRect mark =
                option->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &shape, option);
            const QImage drawn = option->grab().toImage();
            const QRgb fill = drawn.pixel(mark.center() + QPoint(0, mark.height() / 3));
            const QRgb ground = window.palette().color(QPalette::Window).rgb();
            EXPECT_GE(contrast(fill, ground), 3.0) << c;
            if (option->isChecked()) {
                EXPECT_GE(contrast(drawn.pixel(mark.center()), fill), 3.0) << c;
            }
        }
        // The status line carries the errors: grey, yet as legible as body text.
        EXPECT_GE(inkContrast(&window, window.widgets().statusLine, QPalette::Text), 4.5);
        AboutBox about;
        about.show();
        QApplication::processEvents();
        std::set<QWidget*> aboutChecked;
        expectReadable(&about, aboutChecked);
        EXPECT_GE(aboutChecked.size(), 4u);
    }
    QApplication::setPalette(savedPalette);
    QApplication::setStyle(savedStyle);
    fitMarksToScheme();
}

// Values out of range: the amber and red boxes keep their text readable in
// both schemes, the selected channel's box among them.
TEST(ColourScheme, BoxesOutOfRangeStayReadable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing::Bytes capture = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
    ChannelValues beacon{};
    beacon[5] = 10;    // the selected channel, red
    beacon[7] = 3900;  // amber
    beacon[9] = 61.5;  // red
    beacon[6] = 90;    // amber
    testing::append(capture,
                    testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, beacon)));
    const QString path = dir.filePath(QStringLiteral("pass.kss"));
    const QString limits = dir.filePath(QStringLiteral("limits.ini"));
    for (const auto& [name, bytes] :
         {std::pair{path, QByteArray(reinterpret_cast<const char*>(capture.data()),
                                     static_cast<qsizetype>(capture.size()))},
          std::pair{limits, QByteArray("[charge batt A]\nred_low=20\n[batt A voltage]\n"
                                       "yellow_low=4000\n[batt A temp]\nred_high=50\n"
                                       "[charge batt B]\nyellow_high=80\n")}}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString savedStyle = QApplication::style()->name();
    const QPalette savedPalette = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QPalette& scheme : {QApplication::style()->standardPalette(), darkScheme()}) {
        QApplication::setPalette(scheme);
        MainWindow window;
        window.resize(window.defaultSize());
        window.show();
        window.setLimitsFile(limits);
        window.openFiles({path});
        QApplication::processEvents();
        EXPECT_EQ(window.valuesOutOfRangeShown(), 4u);
        for (int c : {5, 6, 7, 9}) {
            QWidget* box = window.widgets().valueBoxes[static_cast<std::size_t>(c)];
            EXPECT_NE(backgroundOf(box), kBoxWhite) << c;
            EXPECT_GE(inkContrast(&window, box, QPalette::Text), 4.5) << c;
        }
        // The status line with its count too.
        EXPECT_GE(inkContrast(&window, window.widgets().statusLine, QPalette::Text),
                  kLeastContrast);
    }
    QApplication::setPalette(savedPalette);
    QApplication::setStyle(savedStyle);
}

}  // namespace
}  // namespace tarvik
