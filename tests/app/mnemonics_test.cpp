// Every Alt-key letter of the window's menus and dialogs leads to one place:
// a letter given twice leaves its second item out of the keyboard's reach.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "archive_dialogs.h"
#include "feed_binding.h"
#include "limits_dialog.h"
#include "main_window.h"
#include "mnemonics.h"
#include "receive_binding.h"

namespace tarvik {
namespace {

// The clashes of a dialog in each form its choice lists give it.
QStringList clashesInEveryForm(QDialog& dialog) {
    QStringList clashes = testing::clashingMnemonics(dialog);
    for (QComboBox* choice : dialog.findChildren<QComboBox*>()) {
        if (!choice->isVisibleTo(&dialog)) continue;
        for (int i = 0; i < choice->count(); ++i) {
            choice->setCurrentIndex(i);
            for (const QString& letter : testing::clashingMnemonics(dialog))
                clashes << choice->itemText(i) + ": " + letter;
        }
    }
    return clashes;
}

TEST(Mnemonics, EveryMenuAndDialogGivesEachLetterOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto settings = [&] {
        return std::make_unique<QSettings>(dir.filePath(QStringLiteral("tarvik2.ini")),
                                           QSettings::IniFormat);
    };
    MainWindow window;
    auto* receive = new ReceiveBinding(window, settings(), windowPrompts(&window),
                                       dir.filePath(QStringLiteral("queue")));
    new FeedBinding(window, *receive, settings(), dashboardFeedDialog(&window),
                    dir.filePath(QStringLiteral("points")), dir.filePath(QStringLiteral("spool")));

    QStringList clashes;
    for (const QString& letter : testing::clashingMnemonics(window.menuBar()->actions()))
        clashes << "menu bar: " + letter;
    for (const QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
        for (const QString& letter : testing::clashingMnemonics(menu->actions()))
            clashes << menu->title() + ": " + letter;
    }

    // Each dialog as the window opens it, looked at and cancelled.
    const auto walk = [&](const QString& name, const std::function<void()>& open) {
        bool shown = false;
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            shown = true;
            for (const QString& clash : clashesInEveryForm(*dialog)) clashes << name + ": " + clash;
            dialog->reject();
        });
        open();
        EXPECT_TRUE(shown) << name.toStdString();
    };
    const ReceivePrompts prompts = windowPrompts(&window);
    walk(QStringLiteral("receive"),
         [&] { prompts.source(KissSourceSettings{}, QStringLiteral("GS1")); });
    walk(QStringLiteral("audio"),
         [&] { prompts.audioSource(AudioSettings{}, QStringLiteral("GS1")); });
    walk(QStringLiteral("submission"), [&] { prompts.submission(SidsStation{}); });
    walk(QStringLiteral("dashboard feed"),
         [&] { dashboardFeedDialog(&window)(DashboardFeedSettings{}); });
    walk(QStringLiteral("limits"), [&] {
        LimitsDialog limits(5, ChannelLimits{}, &window);
        limits.exec();
    });
    walk(QStringLiteral("open from archive"), [&] {
        ArchiveOpenForm form(&window, {});
        form.exec();
    });
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QStringLiteral("; ")).toStdString();
}

}  // namespace
}  // namespace tarvik
