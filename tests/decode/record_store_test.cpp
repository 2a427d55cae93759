#include "record_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

// A MEM-sized frame whose information field starts with the record's number.
FrameBuffer numberedFrame(std::size_t n) {
    FrameBuffer frame;
    for (int b = 0; b < 4; ++b) frame.set(18 + b, static_cast<std::uint8_t>(n >> (8 * b)));
    frame.set(40, 0xAB);
    return frame;
}

std::string expectedDump(std::size_t n) {
    std::string dump;
    const FrameBuffer frame = numberedFrame(n);
    static const char* const kHex = "0123456789ABCDEF";
    for (int p = 18; p <= 40; ++p) {
        dump += kHex[frame.at(p) >> 4];
        dump += kHex[frame.at(p) & 15];
        dump += ' ';
    }
    return dump;
}

// Live reception joins one small batch after another onto the window's
// store: each batch costs its records, not a block of its own (a block per
// batch made the window grow by 2 MB a frame). The batch store, reused,
// reads its next records right.
TEST(RecordStore, SmallBatchesJoinedCostTheirRecordsOnly) {
    constexpr std::size_t kBatches = 400;
    RecordStore store;
    RecordStore batch;
    store.setCurrentTimestamp("2017-03-04 10:00:00 UTC");
    for (std::size_t n = 1; n <= kBatches; ++n) {
        if (n % 100 == 0) batch.setCurrentTimestamp("2017-03-04 10:00:0" + std::to_string(n / 100) + " UTC");
        batch.appendRecord(RecordGroup::Mem, numberedFrame(n), FrameSource::Kiss, 40);
        store.appendStore(batch);
        ASSERT_EQ(batch.count(RecordGroup::Mem), 0u);
    }
    ASSERT_EQ(store.count(RecordGroup::Mem), kBatches);
    for (std::size_t n : {std::size_t{1}, std::size_t{99}, std::size_t{100}, kBatches}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(store.hexDumpAt(RecordGroup::Mem, n), expectedDump(n));
    }
    EXPECT_EQ(store.timestampAt(RecordGroup::Mem, 99), "2017-03-04 10:00:00 UTC");
    EXPECT_EQ(store.timestampAt(RecordGroup::Mem, 100), "2017-03-04 10:00:01 UTC");
    // One block of entries and one of bytes, not one of each per batch.
    EXPECT_LT(store.memoryBytes(), std::size_t{8} << 20);
}

// Lists and their bytes lie in blocks: records on both sides of a block's
// end, and a store joined behind another, read back as they were appended.
TEST(RecordStore, RecordsAcrossBlocksAndJoinedStoresReadBack) {
    constexpr std::size_t kFirst = 150'000;  // more than a block of records and of bytes
    constexpr std::size_t kLater = 100'000;
    RecordStore store;
    RecordStore later;
    store.setCurrentTimestamp("2017-03-04 10:00:00 UTC");
    for (std::size_t n = 1; n <= kFirst; ++n) {
        if (n == kFirst / 2) store.setCurrentTimestamp("2017-03-04 11:00:00 UTC");
        store.appendRecord(RecordGroup::Mem, numberedFrame(n), FrameSource::Kiss, 40);
    }
    for (std::size_t n = kFirst + 1; n <= kFirst + kLater; ++n) {
        if (n == kFirst + kLater / 2) later.setCurrentTimestamp("2017-03-04 12:00:00 UTC");
        later.appendRecord(RecordGroup::Mem, numberedFrame(n), FrameSource::Kiss, 40);
    }
    later.appendBulletin("later");
    store.appendBulletin("first");
    store.appendStore(later);

    EXPECT_EQ(later.count(RecordGroup::Mem), 0u);
    ASSERT_EQ(store.count(RecordGroup::Mem), kFirst + kLater);
    for (std::size_t n : {std::size_t{1}, std::size_t{74'999}, std::size_t{75'000},
                          std::size_t{87'381}, std::size_t{87'382}, kFirst, kFirst + 1,
                          kFirst + 49'999, kFirst + 50'000, kFirst + kLater}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(store.hexDumpAt(RecordGroup::Mem, n), expectedDump(n));
        const char* stamp = n < kFirst / 2            ? "2017-03-04 10:00:00 UTC"
                            : n < kFirst + kLater / 2 ? "2017-03-04 11:00:00 UTC"
                                                      : "2017-03-04 12:00:00 UTC";
        EXPECT_EQ(store.timestampAt(RecordGroup::Mem, n), stamp);
    }
    EXPECT_EQ(store.bulletins(), "first\r\nlater\r\n");
    EXPECT_EQ(store.bulletinCount(), 2u);
    EXPECT_EQ(store.currentTimestamp(), "2017-03-04 12:00:00 UTC");
    // Appending goes on behind the joined records.
    store.appendRecord(RecordGroup::Mem, numberedFrame(7), FrameSource::Kiss, 40);
    EXPECT_EQ(store.hexDumpAt(RecordGroup::Mem, kFirst + kLater + 1), expectedDump(7));
    EXPECT_EQ(store.timestampAt(RecordGroup::Mem, kFirst + kLater + 1), "2017-03-04 12:00:00 UTC");
}

// A store with no records of a group takes the later store's list over
// whole: the records read before the later store's first timestamp still get
// this store's current one, and both stores go on appending as before.
TEST(RecordStore, AnEmptyStoreTakesTheLaterRecordsOver) {
    RecordStore store;
    store.setCurrentTimestamp("2017-03-04 09:00:00 UTC");
    store.appendRecord(RecordGroup::Beacon, numberedFrame(99), FrameSource::Kiss, 40);
    RecordStore later;
    later.appendRecord(RecordGroup::Mem, numberedFrame(1), FrameSource::Kiss, 40);
    later.setCurrentTimestamp("2017-03-04 10:00:00 UTC");
    later.appendRecord(RecordGroup::Mem, numberedFrame(2), FrameSource::Kiss, 40);
    store.appendStore(later);

    EXPECT_EQ(later.count(RecordGroup::Mem), 0u);
    ASSERT_EQ(store.count(RecordGroup::Mem), 2u);
    EXPECT_EQ(store.count(RecordGroup::Beacon), 1u);
    EXPECT_EQ(store.timestampAt(RecordGroup::Mem, 1), "2017-03-04 09:00:00 UTC");
    EXPECT_EQ(store.timestampAt(RecordGroup::Mem, 2), "2017-03-04 10:00:00 UTC");
    EXPECT_EQ(store.hexDumpAt(RecordGroup::Mem, 2), expectedDump(2));
    store.appendRecord(RecordGroup::Mem, numberedFrame(3), FrameSource::Kiss, 40);
    store.setCurrentTimestamp("2017-03-04 11:00:00 UTC");
    store.appendRecord(RecordGroup::Mem, numberedFrame(4), FrameSource::Kiss, 40);
    EXPECT_EQ(store.timestampAt(RecordGroup::Mem, 3), "2017-03-04 10:00:00 UTC");
    EXPECT_EQ(store.timestampAt(RecordGroup::Mem, 4), "2017-03-04 11:00:00 UTC");
    EXPECT_EQ(store.hexDumpAt(RecordGroup::Mem, 4), expectedDump(4));
    later.appendRecord(RecordGroup::Mem, numberedFrame(5), FrameSource::Kiss, 40);
    EXPECT_EQ(later.hexDumpAt(RecordGroup::Mem, 1), expectedDump(5));
    EXPECT_EQ(later.timestampAt(RecordGroup::Mem, 1), "2017-03-04 10:00:00 UTC");
}

// Each bulletin keeps the time it came at; those a later store read before
// its first timestamp take this store's, as its records do, and editing the
// text keeps them.
TEST(RecordStore, BulletinsKeepTheirTimeAcrossJoinedStores) {
    RecordStore store;
    store.appendBulletin("untimed");
    store.setCurrentTimestamp("2017-03-04 09:00:00 UTC");
    store.appendBulletin("first");
    RecordStore later;
    later.appendBulletin("early");
    later.setCurrentTimestamp("2017-03-04 10:00:00 UTC");
    later.appendBulletin("later");
    store.appendStore(later);
    store.setBulletins("edited");
    EXPECT_EQ(store.bulletinTimestamps(),
              (std::vector<std::string>{"", "2017-03-04 09:00:00 UTC", "2017-03-04 09:00:00 UTC",
                                        "2017-03-04 10:00:00 UTC"}));
    EXPECT_TRUE(later.bulletinTimestamps().empty());

    // Two stores without a time yet: the joined bulletins still wait for one.
    RecordStore none;
    RecordStore noneLater;
    noneLater.appendBulletin("a");
    none.appendStore(noneLater);
    RecordStore timed;
    timed.setCurrentTimestamp("2017-03-04 08:00:00 UTC");
    timed.appendStore(none);
    EXPECT_EQ(timed.bulletinTimestamps(), (std::vector<std::string>{"2017-03-04 08:00:00 UTC"}));
}

}  // namespace
}  // namespace tarvik
