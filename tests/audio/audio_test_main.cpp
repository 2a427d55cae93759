// Audio reception needs an event loop, not a window. Its temporary folders go
// to a folder of this run's own, so a test sees every one that is left.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <cstdlib>

int main(int argc, char** argv) {
    char folder[] = "/tmp/tarvik2-audio-tests-XXXXXX";
    if (::mkdtemp(folder)) ::setenv("TMPDIR", folder, 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    return status;
}
