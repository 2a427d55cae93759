#include <gtest/gtest.h>

#include "export_file.h"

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

}  // namespace
}  // namespace tarvik
