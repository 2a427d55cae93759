/*
 * Checks that RecentSelections saved through the fixture come back unchanged from a fresh copy of
 * the file. A longer list is cut to RecentSelections::kLimit, and a shorter save replaces a longer
 * one. Damaged or hand-edited entries are dropped one by one, and the limit counts only entries
 * that survive loading.
 */
#include "recent_selections.h"

#include <gtest/gtest.h>

#include "settings_file_fixture.h"

namespace tarvik {
namespace {

using RecentSelectionsTest = testing::SettingsFileTest;

// A one-entry selection with reader kiss, so numbered(3) is /data/p3.kss.
StoredSelection numbered(int n) {
    return {{QStringLiteral("/data/p%1.kss").arg(n), QStringLiteral("kiss")}};
}

TEST_F(RecentSelectionsTest, SavedSelectionsLoadAsTheyWere) {
    RecentSelections many;
    for (int n = 1; n <= 12; ++n) many.selections.append(numbered(n));
    RecentSelections odd;
    odd.selections = {
        {{QStringLiteral("/data/pass, north/\u0151 1.kss"), QStringLiteral("kiss")},
         {QStringLiteral("/data/\"quoted\".log"), QStringLiteral("serverlog")},
         {QStringLiteral("/data/f.txt"), QStringLiteral("a reader of a later version")}},
        numbered(1),
    };
    RecentSelections firstTen;
    firstTen.selections = many.selections.first(RecentSelections::kLimit);
    // The chart's channels come back with their selection.
    RecentSelections charted = odd;
    charted.channels = {{}, {7, 8, 9}};

    // (saved, loaded); each saved over the twelve, so fewer replace more.
    const std::pair<RecentSelections, RecentSelections> cases[] = {
        {many, firstTen},
        {odd, odd},
        {charted, charted},
        {RecentSelections{}, RecentSelections{}},
    };
    // Saving the twelve before each case shows that a shorter or empty list leaves none of the
    // earlier entries in the file.
    for (const auto& [saved, loaded] : cases) {
        save(many);
        save(saved);
        EXPECT_EQ(load<RecentSelections>(), loaded);
    }
}

TEST_F(RecentSelectionsTest, DamagedEntriesAreLeftOut) {
    // As earlier versions wrote it, with entries edited by hand.
    write(
        "[recent]\n"
        "1\\paths=/a/p 1.kss, \"/b/x,y.log\"\n"
        "1\\readers=kiss, serverlog\n"
        "2\\paths=/a/no readers.kss\n"
        "3\\paths=/a/three.kss, /a/four.kss\n"
        "3\\readers=frames\n"
        "4\\paths=\n"
        "4\\readers=\n"
        "5\\paths=/a/one.kss\n"
        "5\\readers=auto\n"
        "size=6\n");
    // Entry 1 keeps both its paths even though the quoted one holds a comma. Entry 2 has no
    // readers, entry 3 has two paths for one reader and entry 4 is empty, so those three go. A
    // size of 6 finds no entry 6.
    RecentSelections expected;
    expected.selections = {
        {{QStringLiteral("/a/p 1.kss"), QStringLiteral("kiss")},
         {QStringLiteral("/b/x,y.log"), QStringLiteral("serverlog")}},
        {{QStringLiteral("/a/one.kss"), QStringLiteral("auto")}},
    };
    EXPECT_EQ(load<RecentSelections>(), expected);

    // A size that is not a number loads nothing, not even the well-formed first entry.
    write("[recent]\n1\\paths=/a/one.kss\n1\\readers=auto\nsize=many\n");
    EXPECT_EQ(load<RecentSelections>(), RecentSelections{});

    // A size no file could hold: the entries there are are read, and no more
    // is looked for (it would keep the window from starting).
    write("[recent]\n1\\paths=/a/one.kss\n1\\readers=auto\nsize=2000000000\n");
    expected.selections = {{{QStringLiteral("/a/one.kss"), QStringLiteral("auto")}}};
    EXPECT_EQ(load<RecentSelections>(), expected);
}

TEST_F(RecentSelectionsTest, TheLimitCountsWholeEntries) {
    QByteArray text = "[recent]\n1\\paths=/a/damaged.kss\n";
    for (int n = 2; n <= 12; ++n) {
        text += QByteArray::number(n) + "\\paths=/data/p" + QByteArray::number(n) + ".kss\n";
        text += QByteArray::number(n) + "\\readers=kiss\n";
    }
    // Entry 1 has no readers and is dropped, leaving eleven good entries. Only the first ten, 2 to
    // 11, are kept, so the damaged entry takes no place under the limit.
    write(text + "size=12\n");
    RecentSelections expected;
    for (int n = 2; n <= 11; ++n) expected.selections.append(numbered(n));
    EXPECT_EQ(load<RecentSelections>(), expected);
}

}  // namespace
}  // namespace tarvik
