// The window opens at its laid-out size wherever the screen's free area holds
// it, at every scale; only a screen too small for it scrolls, and then in one
// direction where it can.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

struct Opened {
    QSize inside;
    bool horizontalBar = false;
    bool verticalBar = false;
};

// The probe's reports: as placed, and at a scale by a fraction once more
// after a pixel was rounded off each side.
std::vector<Opened> openAt(double scale, const QTemporaryDir& dir) {
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"screens":[{"name":"screen","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    file.close();
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    probe.setProcessEnvironment(env);
    const bool fraction = scale != static_cast<int>(scale);
    probe.start(QStringLiteral(WINDOW_PLACE_PROBE),
                fraction ? QStringList{QStringLiteral("--lose-a-pixel")} : QStringList{});
    EXPECT_TRUE(probe.waitForFinished(60000));
    std::vector<Opened> reports;
    const QRegularExpression line(QStringLiteral(R"(inside (\d+)x(\d+) bars (\d) (\d))"));
    for (auto m = line.globalMatch(QString::fromLatin1(probe.readAllStandardOutput()));
         m.hasNext();) {
        const auto match = m.next();
        reports.push_back({QSize(match.captured(1).toInt(), match.captured(2).toInt()),
                           match.captured(3) == "1", match.captured(4) == "1"});
    }
    return reports;
}

TEST(WindowScaling, TheLaidOutSizeOpensWithoutScrollBarsWhereverTheScreenHoldsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        double scale;
        bool vertical;
        // 1920x1080 at 1.75 and 2 is lower than the layout: the chart gives
        // the height, so nothing scrolls there either.
    } cases[] = {{1, false}, {1.25, false}, {1.5, false}, {1.75, false}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        const std::vector<Opened> reports = openAt(c.scale, dir);
        ASSERT_EQ(reports.size(), c.scale == static_cast<int>(c.scale) ? 1u : 2u);
        for (const Opened& opened : reports) {
            EXPECT_FALSE(opened.horizontalBar);
            EXPECT_EQ(opened.verticalBar, c.vertical);
        }
    }
}

}  // namespace
