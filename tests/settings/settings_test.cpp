#include "settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "settings_test_support.h"

namespace tarvik {
namespace {

struct SettingsCase {
    const char* text;       // conf.ini contents
    const char* directory;  // screenshot directory afterwards
    bool visible;           // "S" shown afterwards
};

constexpr const char* kDefaultDir = "/opt/tarvik2/";

TEST(SettingsTest, AppliesTheLinesOfConfIni) {
    const SettingsCase cases[] = {
        {"", kDefaultDir, true},
        // SCREENSHOT: YES in any case shows "S", anything else hides it.
        {"SCREENSHOT=YES\r\n", kDefaultDir, true},
        {"screenshot = yes\r\n", kDefaultDir, true},
        {"Screenshot=Yes \r\n", kDefaultDir, true},
        {"SCREENSHOT=NO\r\n", kDefaultDir, false},
        {"SCREENSHOT=\r\n", kDefaultDir, false},
        {"SCREENSHOT=YES\t\r\n", kDefaultDir, false},  // only spaces are trimmed
        // IMAGE_PATH keeps its letter case and gets a final separator.
        {"IMAGE_PATH=/srv/Shots/\r\n", "/srv/Shots/", true},
        {"image_path = /srv/Shots\r\n", "/srv/Shots/", true},
        {"IMAGE_PATH=  /srv/my shots/  \r\n", "/srv/my shots/", true},
        {"IMAGE_PATH=/srv/a=b/\r\n", "/srv/a=b/", true},  // the first "=" splits
        {"IMAGE_PATH=\r\n", "", true},                    // a bare file name
        // Comments are lines whose very first character is "#".
        {"#IMAGE_PATH=/x/\r\n", kDefaultDir, true},
        {" #IMAGE_PATH=/x/\r\n", kDefaultDir, true},  // key "#IMAGE_PATH": unknown
        {"   IMAGE_PATH=/x/\r\n", "/x/", true},
        {"   \r\n", kDefaultDir, true},
        // Lines without "=" or with other keys are ignored; the rest still count.
        {"IMAGE_PATH /x/\r\nCOLOUR=RED\r\nSCREENSHOT=NO\r\n", kDefaultDir, false},
        // The last of repeated keys counts.
        {"IMAGE_PATH=/a/\r\nIMAGE_PATH=/b/\r\n", "/b/", true},
        {"SCREENSHOT=NO\r\nSCREENSHOT=YES\r\n", kDefaultDir, true},
        // Other line ends, and a last line without one.
        {"SCREENSHOT=NO\nIMAGE_PATH=/x/", "/x/", false},
        {"IMAGE_PATH=/x/\rSCREENSHOT=NO\r", "/x/", false},
    };
    for (const SettingsCase& c : cases) {
        Settings settings = Settings::defaults(QStringLiteral("/opt/tarvik2"));
        settings.applyText(QString::fromLatin1(c.text));
        EXPECT_EQ(settings.screenshotDirectory, QString::fromLatin1(c.directory)) << c.text;
        EXPECT_EQ(settings.screenshotButtonVisible, c.visible) << c.text;
    }
}

TEST(SettingsTest, ReadsConfIniBesideTheProgram) {
    QTemporaryDir programDir;
    testing::writeBytes(programDir.filePath(QStringLiteral("conf.ini")),
                        "# screenshots\r\nIMAGE_PATH=/srv/Shots\r\nSCREENSHOT=no\r\n");
    const Settings settings = readSettings({.programDirectory = programDir.path()});
    EXPECT_EQ(settings.screenshotDirectory, QStringLiteral("/srv/Shots/"));
    EXPECT_FALSE(settings.screenshotButtonVisible);
}

TEST(SettingsTest, WithoutAReadableConfIniTheDefaultsStay) {
    QTemporaryDir missing;
    QTemporaryDir directoryInstead;
    ASSERT_TRUE(QDir(directoryInstead.path()).mkdir(QStringLiteral("conf.ini")));
    for (const QTemporaryDir* programDir : {&missing, &directoryInstead}) {
        const Settings settings = readSettings(
            {.programDirectory = programDir->path(), .userConfigDirectory = programDir->path()});
        EXPECT_EQ(settings.screenshotDirectory, programDir->path() + u'/');
        EXPECT_TRUE(settings.screenshotButtonVisible);
    }
}

struct PlacesCase {
    const char* name;
    bool programWritable;
    bool withPictures;
    const char* userConf;     // nullptr: no conf.ini in the user's config folder
    const char* programConf;  // nullptr: none beside the executable
    const char* directory;    // relative to the scratch folder unless absolute
    bool visible;
};

// An installed program lives in a read-only folder: its settings come from the
// user's config folder and its screenshots go to the Pictures folder.
TEST(SettingsTest, InstalledProgramsUseTheUsersFolders) {
    const PlacesCase cases[] = {
        {"portable", true, true, nullptr, nullptr, "program/", true},
        {"read-only program folder", false, true, nullptr, nullptr, "pictures/", true},
        {"no Pictures folder known", false, false, nullptr, nullptr, "program/", true},
        {"user's conf.ini", false, true, "SCREENSHOT=NO\r\nIMAGE_PATH=/u\r\n", nullptr, "/u/",
         false},
        {"beside the program counts last", true, true, "IMAGE_PATH=/u/\r\nSCREENSHOT=NO\r\n",
         "IMAGE_PATH=/p/\r\n", "/p/", false},
    };
    for (const PlacesCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        const QString root = scratch.path() + u'/';
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("program")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("config")));
        if (c.userConf) testing::writeBytes(root + QStringLiteral("config/conf.ini"), c.userConf);
        if (c.programConf) {
            testing::writeBytes(root + QStringLiteral("program/conf.ini"), c.programConf);
        }
        const SettingsPlaces places{
            .programDirectory = root + QStringLiteral("program"),
            .programDirectoryWritable = c.programWritable,
            .userConfigDirectory = root + QStringLiteral("config"),
            .picturesDirectory = c.withPictures ? root + QStringLiteral("pictures") : QString()};
        const Settings settings = readSettings(places);
        const QString expected = QString::fromLatin1(c.directory);
        EXPECT_EQ(settings.screenshotDirectory,
                  expected.startsWith(u'/') ? expected : root + expected);
        EXPECT_EQ(settings.screenshotButtonVisible, c.visible);
    }
}

}  // namespace
}  // namespace tarvik
