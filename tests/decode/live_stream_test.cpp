// Live reception through the capture framer: pieces of any size, reception
// times, and a recording that reads back to the same records.
#include "live_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame_builder.h"
#include "recording_file.h"
#include "recording_listener.h"

namespace tarvik {
namespace {

using testing::Bytes;

// Sink held in memory: every write and sync succeeds, syncs are counted, and cutTo can only
// shorten the bytes, since a size past their end leaves them as they are.
struct MemorySink : RecordingSink {
    std::string bytes;
    int syncs = 0;
    bool write(std::string_view b) override {
        bytes.append(b);
        return true;
    }
    bool sync() override {
        ++syncs;
        return true;
    }
    std::uint64_t size() const override { return bytes.size(); }
    bool cutTo(std::uint64_t size) override {
        bytes.resize(std::min<std::size_t>(bytes.size(), size));
        return true;
    }
};

// A disk with room for `room` bytes, as the system fills it: a write takes
// what fits and fails. Either each write goes out at once, or the writes are
// gathered and go out on sync().
struct FullDisk : RecordingSink {
    // Most bytes this disk will ever hold; put keeps bytes.size() at or below it, so room -
    // bytes.size() in put cannot wrap.
    std::size_t room;
    bool gathered;
    std::string bytes;
    // Gathered writes not yet on the disk; only used when gathered is true.
    std::string pending;
    FullDisk(std::size_t r, bool g) : room(r), gathered(g) {}
    // Keeps the part of b that still fits and reports whether all of it fitted. Example: room 10
    // with 7 bytes written, a 5-byte write keeps 3 and returns false; with no room left, every
    // later write keeps nothing and fails.
    bool put(std::string_view b) {
        const std::size_t fits = std::min(b.size(), room - bytes.size());
        bytes.append(b.substr(0, fits));
        return fits == b.size();
    }
    bool write(std::string_view b) override {
        // Each-write mode: a write that does not fit fails at once. Gathered mode: the write
        // always succeeds and the failure shows only at sync().
        if (!gathered) return put(b);
        pending.append(b);
        return true;
    }
    bool sync() override {
        // In each-write mode pending stays empty, so put("") keeps nothing and returns true.
        const bool ok = put(pending);
        pending.clear();
        return ok;
    }
    std::uint64_t size() const override { return bytes.size(); }
    bool cutTo(std::uint64_t size) override {
        // Gathered bytes not yet synced are dropped too, so nothing from before the cut reaches
        // the disk after it.
        pending.clear();
        bytes.resize(std::min<std::size_t>(bytes.size(), size));
        return true;
    }
};

// Beacon frame whose charge snapshot() reads back as channel 5, so the tests can tell the frames
// apart by 11, 22, 33 and 44.
Bytes beacon(double charge) { return testing::beaconWithCharge(charge); }

// What a store holds as far as these tests compare it: beacon times, beacon charges and the
// bulletin text. The defaulted == compares all three.
struct Snapshot {
    std::vector<std::string> timestamps;
    std::vector<double> charges;
    std::string bulletins;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const RecordStore& store) {
    Snapshot s;
    // Record numbers run from 1 to count() inclusive.
    for (std::size_t n = 1; n <= store.count(RecordGroup::Beacon); ++n) {
        s.timestamps.push_back(store.timestampAt(RecordGroup::Beacon, n));
        s.charges.push_back(store.valueAt(RecordGroup::Beacon, n, 5));
    }
    s.bulletins = store.bulletins();
    return s;
}

// Decodes a recording as a KISS capture into a fresh store. Comparing its snapshot with the live
// store's checks that the recording alone gives back the same records and times.
Snapshot readBack(const std::string& recording) {
    RecordStore store;
    testing::RecordingListener quiet;
    readKissBytes({reinterpret_cast<const std::uint8_t*>(recording.data()), recording.size()}, store,
                  quiet);
    return snapshot(store);
}

// 1488622500 is 2017-03-04 10:15:00 UTC.
constexpr std::int64_t kStart = 1488622500;

// A TNC's stream with what real ones send and what they should not: junk
// before the first FEND, padding, a shared FEND, the source's own timestamp
// frame, escapes and a bulletin.
Bytes tncStream() {
    // Two junk bytes before any FEND.
    Bytes s{0x41, 0x42};
    testing::append(s, testing::kissEncode(beacon(11)));
    // A lone FEND after a closed frame: padding, giving an empty frame between two FENDs.
    testing::append(s, {0xC0});
    // The source's own stamp. The test below expects every beacon to carry the reception time, so
    // this 1999 time must not reach the records.
    testing::append(s, testing::kissTimestamp("1999-01-01 00:00:00 UTC"));
    Bytes shared = testing::kissEncode(beacon(22));
    // Drops the closing FEND, so the FEND that opens the next frame ends this one as well.
    testing::append(s, Bytes(shared.begin(), shared.end() - 1));  // closed by the next frame's FEND
    Bytes withFend = beacon(33);
    // Puts the FEND and FESC values inside the frame, so kissEncode must escape them and the
    // reader must unescape them.
    testing::putByte(withFend, 60, 0xC0);
    testing::putByte(withFend, 61, 0xDB);
    testing::append(s, testing::kissEncode(withFend));
    testing::append(s, testing::kissEncode(testing::bulletinFrame("Hello")));
    return s;
}

TEST(LiveStream, AnySplitDecodesAsOnePieceAndRecordsWhatReadsBack) {
    const Bytes stream = tncStream();
    Snapshot whole;
    {
        RecordStore store;
        testing::RecordingListener quiet;
        LiveStream live(store, quiet);
        // The whole stream in one piece at one time: the reference the split runs are compared
        // against.
        live.feed(stream, kStart);
        whole = snapshot(store);
    }
    ASSERT_EQ(whole.charges, (std::vector<double>{11, 22, 33}));
    EXPECT_EQ(whole.timestamps, std::vector<std::string>(3, "2017-03-04 10:15:00 UTC"));
    // Each bulletin's text comes back followed by CR LF.
    EXPECT_EQ(whole.bulletins, "Hello\r\n");

    // Every first cut from 0 to the stream's size, with the second cut in steps of 7 from there.
    // Pieces may be empty: cut 0 gives an empty first piece, and second equal to the size gives an
    // empty last one.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        for (std::size_t second = cut; second <= stream.size(); second += 7) {
            RecordStore store;
            testing::RecordingListener quiet;
            MemorySink sink;
            LiveStream live(store, quiet);
            live.setRecording(&sink, "GS1");
            const std::span<const std::uint8_t> all(stream);
            // Three pieces arriving a second apart.
            live.feed(all.subspan(0, cut), kStart);
            live.feed(all.subspan(cut, second - cut), kStart + 1);
            live.feed(all.subspan(second), kStart + 2);
            const Snapshot got = snapshot(store);
            ASSERT_EQ(got.charges, whole.charges) << cut << " " << second;
            EXPECT_EQ(got.bulletins, whole.bulletins);
            // The recording must read back with the same per-frame times as the live store,
            // whichever piece each frame ended in.
            ASSERT_EQ(readBack(sink.bytes), got) << "recording split at " << cut << " " << second;
        }
    }
}

TEST(LiveStream, EachFrameCarriesTheTimeItsLastByteArrived) {
    const Bytes f = testing::kissEncode(beacon(11));
    const std::span<const std::uint8_t> all(f);
    RecordStore store;
    testing::RecordingListener listener;
    MemorySink sink;
    LiveStream live(store, listener);
    live.setRecording(&sink, "GS1");
    // Ten bytes arrive at 10:15:00 and the rest 61 seconds later. The frame is complete only with
    // its last byte, so it takes 10:16:01.
    live.feed(all.subspan(0, 10), kStart);
    live.feed(all.subspan(10), kStart + 61);
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 1), "2017-03-04 10:16:01 UTC");
    EXPECT_EQ(listener.timestamps.back(), "2017-03-04 10:16:01 UTC");
    // The recording: the stamp of ours directly before the frame's bytes as received.
    Bytes expected = testing::kissTimestamp("2017-03-04 10:16:01 UTC;GS1");
    testing::append(expected, f);
    EXPECT_EQ(sink.bytes, std::string(expected.begin(), expected.end()));
    EXPECT_GE(sink.syncs, 2);
}

TEST(LiveStream, UntimedFramesCarryNoTimeAndNoStampEvenAfterTimedOnes) {
    const Bytes timed = testing::kissEncode(beacon(11));
    const Bytes untimed = testing::kissEncode(beacon(22));
    RecordStore store;
    testing::RecordingListener listener;
    MemorySink sink;
    LiveStream live(store, listener);
    live.setRecording(&sink, "GS1");
    live.feed(timed, kStart);
    live.feedUntimed(untimed);
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 1), "2017-03-04 10:15:00 UTC");
    // An empty string is the store's time for a record that came untimed.
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 2), "");
    // The expected recording has no stamp of ours before the untimed frame, only the one written
    // for the timed frame.
    Bytes expected = testing::kissTimestamp("2017-03-04 10:15:00 UTC;GS1");
    testing::append(expected, timed);
    testing::append(expected, untimed);
    EXPECT_EQ(sink.bytes, std::string(expected.begin(), expected.end()));
}

TEST(LiveStream, ALostConnectionDropsTheFragmentInFlightInBothAlike) {
    const Bytes f = testing::kissEncode(beacon(11));
    const Bytes g = testing::kissEncode(beacon(22));
    RecordStore store;
    testing::RecordingListener quiet;
    MemorySink sink;
    LiveStream live(store, quiet);
    // Recording with an empty station name.
    live.setRecording(&sink, "");
    live.feed(f, kStart);
    // The first 40 bytes of a second copy of f, still unfinished when the connection drops.
    live.feed(std::span<const std::uint8_t>(f).subspan(0, 40), kStart + 1);
    // Discards the fragment in flight, so g's bytes are not joined onto it as one frame.
    live.connectionLost();
    live.feed(g, kStart + 30);  // the TNC after a restart
    const Snapshot got = snapshot(store);
    EXPECT_EQ(got.charges, (std::vector<double>{11, 22}));
    EXPECT_EQ(got.timestamps, (std::vector<std::string>{"2017-03-04 10:15:00 UTC",
                                                         "2017-03-04 10:15:30 UTC"}));
    // The recording must drop the fragment in the same way, or reading it back would give other
    // records than the live store.
    EXPECT_EQ(readBack(sink.bytes), got);
}

TEST(LiveStream, GarbageWithoutFendsIsKeptButNotHeldForever) {
    // 200000 bytes with no FEND among them, framed by FENDs on both sides, followed by one real
    // beacon.
    Bytes junk(200000, 0x55);
    junk.insert(junk.begin(), 0xC0);
    testing::append(junk, {0xC0});
    testing::append(junk, testing::kissEncode(beacon(7)));
    RecordStore store;
    testing::RecordingListener quiet;
    MemorySink sink;
    LiveStream live(store, quiet);
    live.setRecording(&sink, "GS1");
    live.feed(junk, kStart);
    // Every byte received goes to the recording, plus exactly one stamp of ours.
    EXPECT_EQ(sink.bytes.size(), junk.size() + testing::kissTimestamp("2017-03-04 10:15:00 UTC;GS1").size());
    EXPECT_EQ(readBack(sink.bytes), snapshot(store));
}

// Wherever the disk fills up, the recording ends with the closing FEND of
// the last whole frame in it and reads back to the records received until
// then; decoding goes on with every frame.
TEST(LiveStream, AFullDiskEndsTheRecordingAfterItsLastWholeFrame) {
    Bytes stream = tncStream();
    // An extra beacon at the end, so the stream ends on a whole frame after the bulletin.
    testing::append(stream, testing::kissEncode(beacon(44)));
    Snapshot whole;
    {
        RecordStore store;
        testing::RecordingListener quiet;
        MemorySink sink;
        LiveStream live(store, quiet);
        live.setRecording(&sink, "GS1");
        live.feed(stream, kStart);
        whole = snapshot(store);
        // With room to spare, the recording reads back to everything. Every room below is checked
        // against this.
        ASSERT_EQ(readBack(sink.bytes), whole);
    }
    for (const bool gathered : {false, true}) {
        std::size_t before = 0;  // records kept with one byte less room
        // Rooms from an empty disk up to 200 bytes past the stream. The extra room covers the
        // stamp, so the last rooms fit everything and take the ok branch.
        for (std::size_t room = 0; room <= stream.size() + 200; ++room) {
            SCOPED_TRACE((gathered ? "gathered, room " : "each write, room ") +
                         std::to_string(room));
            RecordStore store;
            testing::RecordingListener quiet;
            FullDisk disk(room, gathered);
            LiveStream live(store, quiet);
            live.setRecording(&disk, "GS1");
            const std::span<const std::uint8_t> all(stream);
            bool ok = true;
            // Feeds 9-byte pieces, with the last one shorter. For example, 100 bytes give eleven
            // pieces of 9 and one of 1.
            for (std::size_t at = 0; at < all.size(); at += 9) {
                // feed is called before && ok is read, so every piece is still fed after the first
                // failure. ok stays false once any feed has failed.
                ok =
                    live.feed(all.subspan(at, std::min<std::size_t>(9, all.size() - at)), kStart) &&
                    ok;
            }
            // A full disk never changes what is decoded.
            ASSERT_EQ(snapshot(store), whole);
            const Snapshot back = readBack(disk.bytes);
            // More room never keeps fewer frames: nothing whole that fitted is cut away.
            EXPECT_GE(back.charges.size(), before);
            before = back.charges.size();
            // If no feed reported a failure, the recording must be complete.
            if (ok) {
                ASSERT_EQ(back, whole);
                continue;
            }
            EXPECT_FALSE(live.recordingOk());
            // After a failure, the disk holds nothing or ends on a FEND, never partway through a
            // frame.
            ASSERT_TRUE(disk.bytes.empty() || static_cast<std::uint8_t>(disk.bytes.back()) == 0xC0);
            ASSERT_LE(back.charges.size(), whole.charges.size());
            const std::size_t n = back.charges.size();
            // The frames kept are the first n frames of the stream, with their times, in order.
            EXPECT_EQ(back.charges,
                      std::vector<double>(whole.charges.begin(), whole.charges.begin() + n));
            EXPECT_EQ(back.timestamps, std::vector<std::string>(whole.timestamps.begin(),
                                                                whole.timestamps.begin() + n));
            EXPECT_TRUE(whole.bulletins.starts_with(back.bulletins));
        }
    }
}

TEST(RecordingFile, NeverOverwritesAndIsNamedByTheStartTime) {
    const auto folder = std::filesystem::temp_directory_path() / "tarvik_recording_test";
    // Clears leftovers from earlier runs, which would otherwise shift the names the files are
    // given.
    std::filesystem::remove_all(folder);
    std::string error;
    auto first = RecordingFile::createIn(folder, kStart, error);
    // Same start time in the same folder: the second file gets a _2 suffix instead of replacing
    // the first.
    auto second = RecordingFile::createIn(folder, kStart, error);
    ASSERT_TRUE(first && second) << error;
    // The name comes from the start time in UTC, as date then time.
    EXPECT_EQ(first->path().filename(), "tarvik2_20170304_101500.kss");
    EXPECT_EQ(second->path().filename(), "tarvik2_20170304_101500_2.kss");
    ASSERT_TRUE(first->write("abc") && first->sync());
    // create refuses a path that already exists and says why; the 3 bytes written before remain.
    EXPECT_EQ(RecordingFile::create(first->path(), error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::filesystem::file_size(first->path()), 3u);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarvik
