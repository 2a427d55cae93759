// A settings file in a temporary folder, saved to and loaded from through
// QSettings objects of their own, so that what is checked is what the file holds.
#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <ostream>

#include "program_settings.h"
#include "recent_selections.h"
#include "settings_test_support.h"

namespace tarvik {

// Readable failures.
inline void PrintTo(const ReceptionSettings& r, std::ostream* os) {
    const KissSourceSettings& s = r.source;
    *os << (s.kind == KissSourceSettings::Kind::Serial ? "serial " : "tcp ") << s.host.toStdString()
        << ':' << s.port << ' ' << s.device.toStdString() << '@' << s.baud << " station "
        << (r.station ? '"' + r.station->toStdString() + '"' : "none") << " folder \""
        << r.recordingFolder.toStdString() << '"';
}
inline void PrintTo(const SubmissionSettings& s, std::ostream* os) {
    const SidsStation& t = s.station;
    *os << (t.enabled ? "on " : "off ") << t.url.toStdString() << " norad "
        << (t.noradId ? std::to_string(*t.noradId) : "none") << ' ' << t.callsign.toStdString()
        << ' ' << t.latitude << ' ' << t.longitude;
}
inline void PrintTo(const RecentSelections& r, std::ostream* os) {
    for (const StoredSelection& selection : r.selections) {
        *os << '[';
        for (const RecentEntry& e : selection) {
            *os << '"' << e.path.toStdString() << "\" " << e.reader.toStdString() << "; ";
        }
        *os << ']';
    }
}

}  // namespace tarvik

namespace tarvik::testing {

class SettingsFileTest : public ::testing::Test {
  protected:
    QString path() const { return dir_.filePath(QStringLiteral("tarvik2-%1.ini").arg(files_)); }
    // `text` as the whole file, as a user or an earlier version left it. Each
    // in a new file: QSettings keeps what it read of a file and takes one of
    // the same size and time for unchanged.
    void write(const QByteArray& text) {
        ++files_;
        writeBytes(path(), text);
    }

    template <class T>
    void save(const T& value) const {
        QSettings settings(path(), QSettings::IniFormat);
        value.save(settings);
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }
    // From a copy of the file, so that what is loaded is what the file holds,
    // not what QSettings kept of it when saving.
    template <class T>
    T load() {
        const QString saved = path();
        ++files_;
        EXPECT_TRUE(QFile::copy(saved, path()));
        const QSettings settings(path(), QSettings::IniFormat);
        return T::load(settings);
    }

  private:
    QTemporaryDir dir_;
    int files_ = 0;
};

}  // namespace tarvik::testing
