#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <future>

#include "export_file.h"
#include "export_test_support.h"

namespace tarvik {
namespace {

struct PathCase {
    const char* input;
    const char* extension;
    const char* expected;
};

// The first "." of the file name starts the replaced part; a "." in a folder
// name must never cut the path short (it would write beside the folder).
TEST(ExportPathTest, ReplacesFromTheFirstDotOfTheFileName) {
    const PathCase cases[] = {
        {"/data/pass12.kss", ".csv", "/data/pass12.csv"},
        {"/data/pass12.kss", ".tlm", "/data/pass12.tlm"},
        {"a.b.kss", ".csv", "a.csv"},
        {"/data/pass.2017/a.kss", ".csv", "/data/pass.2017/a.csv"},
        {"/data/pass.2017/a.b.log", ".tlm", "/data/pass.2017/a.tlm"},
        {"/data/pass.2017/capture", ".csv", "/data/pass.2017/capture.csv"},
        {"capture", ".tlm", "capture.tlm"},
        {"/data/a.", ".csv", "/data/a.csv"},
        {"/data/.kss", ".csv", "/data/.csv"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(exportPathFor(QString::fromUtf8(c.input), QString::fromLatin1(c.extension)),
                  QString::fromUtf8(c.expected))
            << c.input << " " << c.extension;
    }
}

#ifdef Q_OS_LINUX
// What kind of file sits at a path, following links.
mode_t fileType(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Only a missing or regular target is replaced through a renamed temporary
// file; a FIFO or a device is written directly and stays what it was, and a
// failed write to it is reported.
TEST(SaveFileSafely, FifosAndDevicesAreWrittenDirectly) {
    QTemporaryDir scratch;
    const QString fifo = scratch.filePath(QStringLiteral("out.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = scratch.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(fifo, link));
    const struct {
        const char* name;
        QString path;
        bool fifo;         // a reader takes what is written
        QString failure;   // empty: written
    } cases[] = {
        {"FIFO", fifo, true, {}},
        {"link to a FIFO", link, true, {}},
        {"null device", QStringLiteral("/dev/null"), false, {}},
        {"full device", QStringLiteral("/dev/full"), false, QStringLiteral("No space left on device")},
    };
    const QByteArray content(100'000, 'x');  // more than any buffer holds
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mode_t type = fileType(c.path);
        std::future<QByteArray> received;
        if (c.fifo) {
            received = std::async(std::launch::async, [path = c.path] { return testing::readBytes(path); });
        }
        const QString reason = saveFileSafely(c.path, [&](QIODevice& file) {
            return file.write(content) == content.size() ? QString() : file.errorString();
        });
        if (c.failure.isEmpty()) {
            EXPECT_EQ(reason, QString());
        } else {
            EXPECT_TRUE(reason.contains(c.failure)) << reason.toStdString();
        }
        if (c.fifo) {
            EXPECT_EQ(received.get(), content);
        }
        EXPECT_EQ(fileType(c.path), type);
    }
    EXPECT_EQ(testing::entriesOf(scratch.path()), (QStringList{QStringLiteral("link.csv"), QStringLiteral("out.csv")}));
}
#endif

}  // namespace
}  // namespace tarvik
