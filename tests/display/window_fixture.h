// Helpers for tests on the real main window: capture files written from
// channel values, and a file dialog that answers from a script.
#pragma once

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"
#include "frame_builder.h"

namespace tarvik::testing {

class ScriptedDialog : public OpenDialog {
public:
    std::deque<OpenDialogAnswer> answers;  // an empty script cancels
    std::vector<ReaderKind> asked;
    std::function<void()> onChoose;  // runs inside choose(), before answering

    OpenDialogAnswer choose(QWidget*, ReaderKind kind) override {
        asked.push_back(kind);
        if (onChoose) onChoose();
        if (answers.empty()) return {OpenDialogAnswer::Outcome::Cancelled, {}};
        OpenDialogAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

inline OpenDialogAnswer chosen(const QStringList& paths) {
    return {OpenDialogAnswer::Outcome::Chosen, paths};
}

// Channel values of one record; unset channels are 0.
inline ChannelValues values(std::initializer_list<std::pair<int, double>> set) {
    ChannelValues v{};
    for (const auto& [channel, value] : set) v[static_cast<std::size_t>(channel)] = value;
    return v;
}

// Appends one KISS data frame of a group's packet.
inline void addRecord(Bytes& capture, RecordGroup group, const ChannelValues& v) {
    append(capture, kissEncode(packetFrame(group, v)));
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Day.month.year dates, a 24-hour clock and a decimal comma.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        window = std::make_unique<MainWindow>();
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        window->setOpenDialog(std::move(scripted));
    }

    QString write(const QString& name, const Bytes& bytes) const;
    QString writeText(const QString& name, const std::string& text) const;
    // Chooses the files in the KISS dialog (or the log dialog) and reads them.
    void openKiss(const QStringList& paths);
    void openLog(const QStringList& paths);

    const WindowWidgets& w() const { return window->widgets(); }
    QString box(int channel) const { return window->valueBoxText(channel); }
    void scrollTo(int position);

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    ScriptedDialog* dialog = nullptr;
};

}  // namespace tarvik::testing
