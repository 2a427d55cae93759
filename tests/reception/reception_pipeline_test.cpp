// The reception pipeline: what a live source delivers reaches every output,
// and what an output cannot keep is told and counted.
#include "reception_pipeline.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "frame_builder.h"

namespace tarvik {
namespace {

constexpr std::int64_t kTenFifteen = 1488622500;  // 2017-03-04 10:15:00 UTC

std::vector<std::uint8_t> beacon(int i) {
    ChannelValues v{};
    v[5] = i;
    return testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, v));
}

// An output that notes what it was given and refuses from the `refuseFrom`th record on.
struct NotingOutput {
    std::vector<std::size_t> positions;
    std::size_t refuseFrom = 0;
    RecordOutput output(const std::string& name) {
        RecordOutput o;
        o.name = name;
        o.record = [this](const RecordStore&, RecordGroup, std::size_t, std::size_t position,
                          std::string& error) {
            positions.push_back(position);
            if (refuseFrom == 0 || positions.size() < refuseFrom) return true;
            error = "No space left on device";
            return false;
        };
        return o;
    }
};

// The window takes the records out of the pipeline's store after every
// batch: the positions the outputs see run on across batches (the dashboard
// feed's positions used to start again at 1 with each batch).
TEST(ReceptionPipeline, EveryOutputSeesEachRecordOnceWithPositionsThatRunOn) {
    RecordStore received;
    RecordStore shown;
    ReceptionPipeline pipeline(received);
    NotingOutput first;
    NotingOutput second;
    pipeline.addRecordOutput(first.output("first"));
    pipeline.addRecordOutput(second.output("second"));
    for (int i = 0; i < 5; ++i) {
        pipeline.stream().feed(beacon(i), kTenFifteen + i);
        if (i % 2 == 0) {  // taken after the first, third and fifth frame
            shown.appendStore(received);
            pipeline.recordsTaken();
        }
    }
    const std::vector<std::size_t> all{1, 2, 3, 4, 5};
    EXPECT_EQ(first.positions, all);
    EXPECT_EQ(second.positions, all);
    EXPECT_EQ(shown.count(RecordGroup::Beacon), 5u);
    EXPECT_EQ(pipeline.position(RecordGroup::Beacon), 5u);
    EXPECT_EQ(pipeline.refused(), 0u);
}

// An output that cannot keep a record is told at once, once for its
// reason, and every record it refused is counted; the others go on.
TEST(ReceptionPipeline, AnOutputThatRefusesIsToldAtOnceAndCounted) {
    RecordStore received;
    ReceptionPipeline pipeline(received);
    NotingOutput full;
    full.refuseFrom = 3;
    NotingOutput fine;
    pipeline.addRecordOutput(full.output("MQTT spool"));
    pipeline.addRecordOutput(fine.output("standard output"));
    QSignalSpy told(&pipeline, &ReceptionPipeline::problemAppeared);
    for (int i = 0; i < 2; ++i) pipeline.stream().feed(beacon(i), kTenFifteen + i);
    EXPECT_EQ(told.count(), 0);
    pipeline.stream().feed(beacon(2), kTenFifteen + 2);
    ASSERT_EQ(told.count(), 1);  // at the first record refused
    EXPECT_EQ(told.at(0).at(0).toString(),
              QStringLiteral("MQTT spool cannot keep records (No space left on device)"));
    for (int i = 3; i < 6; ++i) pipeline.stream().feed(beacon(i), kTenFifteen + i);
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(pipeline.refused(), 4u);
    EXPECT_EQ(pipeline.problems(),
              QStringList{QStringLiteral("MQTT spool: 4 records not kept (No space left on device)")});
    EXPECT_EQ(fine.positions.size(), 6u);
}

SidsStation station() {
    SidsStation s;
    s.enabled = true;
    s.url = QStringLiteral("http://127.0.0.1:9/");
    s.noradId = 99999;
    s.callsign = QStringLiteral("GS1");
    return s;
}

// Frames with a reception time go into the submission queue, written on the
// output thread; a queue that cannot be written is said with its cause and
// each frame it could not take is counted.
TEST(ReceptionPipeline, FramesAreQueuedOrTheQueuesTroubleIsTold) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char* name;
        QString folder;
        std::size_t queued;
        std::uint64_t refused;
    };
    for (const Case& c : {Case{"writable", dir.filePath(QStringLiteral("queue")), 4, 0},
                          Case{"under a file", blocker.fileName() + QStringLiteral("/queue"), 0, 4}}) {
        SCOPED_TRACE(c.name);
        RecordStore received;
        ReceptionPipeline pipeline(received);
        pipeline.setSubmission(station(), c.folder);
        QSignalSpy queued(&pipeline, &ReceptionPipeline::queued);
        QSignalSpy told(&pipeline, &ReceptionPipeline::problemAppeared);
        for (int i = 0; i < 4; ++i) pipeline.stream().feed(beacon(i), kTenFifteen + i);
        pipeline.stream().feedUntimed(beacon(9));  // no reception time: never submitted
        pipeline.drain();
        EXPECT_EQ(static_cast<std::size_t>(queued.count()), c.queued);
        EXPECT_EQ(pipeline.refused(), c.refused);
        EXPECT_EQ(QDir(c.folder).entryList(QDir::Files).size(), static_cast<qsizetype>(c.queued));
        if (c.refused > 0) {
            ASSERT_EQ(told.count(), 1);
            EXPECT_TRUE(told.at(0).at(0).toString().startsWith(
                QStringLiteral("submission queue cannot keep frames (cannot write the queue folder ") +
                c.folder))
                << told.at(0).at(0).toString().toStdString();
        }
    }
}

}  // namespace
}  // namespace tarvik
