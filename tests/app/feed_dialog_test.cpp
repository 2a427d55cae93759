// "Dashboard feed…" checks its fields before it closes: each problem under
// its field, the dialog open until the settings can work.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "feed_binding.h"
#include "main_window.h"

namespace tarvik {
namespace {

TEST(FeedDialog, EachFieldsProblemIsFoundAndWorkingSettingsHaveNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString token = dir.filePath(QStringLiteral("token"));
    {
        QFile file(token);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret\n");
    }
    DashboardFeedSettings good;
    good.enabled = true;
    good.url = QStringLiteral("http://127.0.0.1:8086");
    good.database = QStringLiteral("telemetry");
    good.tokenFile = token;
    good.mqttUrl = QStringLiteral("mqtt://127.0.0.1:1883");
    EXPECT_TRUE(feedSettingsProblems(good).empty());

    struct Case {
        const char* what;
        std::function<void(DashboardFeedSettings&)> change;
        FeedField field;
    };
    const std::vector<Case> cases{
        {"no scheme", [](auto& s) { s.url = QStringLiteral("127.0.0.1:8086"); }, FeedField::Url},
        {"port out of range", [](auto& s) { s.url = QStringLiteral("http://host:99999"); },
         FeedField::Url},
        {"password in the address",
         [](auto& s) { s.url = QStringLiteral("http://me:pw@host:8086"); }, FeedField::Url},
        {"no database or bucket", [](auto& s) { s.database.clear(); }, FeedField::Database},
        {"missing token file",
         [&](auto& s) { s.tokenFile = dir.filePath(QStringLiteral("none")); }, FeedField::TokenFile},
        {"broker without a scheme", [](auto& s) { s.mqttUrl = QStringLiteral("broker.example"); },
         FeedField::MqttUrl},
        {"broker port out of range",
         [](auto& s) { s.mqttUrl = QStringLiteral("mqtt://broker.example:70000"); },
         FeedField::MqttUrl},
        {"wildcard in the prefix", [](auto& s) { s.mqttPrefix = QStringLiteral("a/#"); },
         FeedField::MqttPrefix},
        {"missing password file",
         [&](auto& s) { s.mqttPasswordFile = dir.filePath(QStringLiteral("none")); },
         FeedField::MqttPasswordFile},
        {"nothing to send to",
         [](auto& s) {
             s.url.clear();
             s.mqttUrl.clear();
         },
         FeedField::None},
    };
    for (const Case& c : cases) {
        DashboardFeedSettings s = good;
        c.change(s);
        const auto found = feedSettingsProblems(s);
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].field, c.field) << c.what;
        EXPECT_FALSE(found[0].reason.isEmpty()) << c.what;
    }
}

// A broker without its scheme is told under its field and the dialog stays
// open; corrected, OK takes it.
TEST(FeedDialog, ABadFieldKeepsTheDialogOpenWithTheReasonUnderIt) {
    MainWindow window;
    QString told;
    bool stayed = false;
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* broker = dialog->findChild<QLineEdit*>(QStringLiteral("feedMqttUrl"));
        auto* problem = dialog->findChild<QLabel*>(QStringLiteral("feedMqttUrlProblem"));
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        broker->setText(QStringLiteral("broker.example"));
        ok->click();
        stayed = dialog->isVisible();
        told = problem->isVisibleTo(dialog) ? problem->text() : QString();
        broker->setText(QStringLiteral("mqtt://broker.example"));
        EXPECT_FALSE(problem->isVisibleTo(dialog));  // gone as the field changes
        ok->click();
    });
    DashboardFeedSettings last;
    last.enabled = true;
    const auto chosen = dashboardFeedDialog(&window)(last);
    EXPECT_TRUE(stayed);
    EXPECT_NE(told.indexOf(QStringLiteral("mqtt://")), -1) << told.toStdString();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->mqttUrl, QStringLiteral("mqtt://broker.example"));
}

}  // namespace
}  // namespace tarvik
