// The players' reading of a program stream without GStreamer: what a scan of any range finds
// (groups of pictures with their I-picture times, clock references, the end code), the key picture
// at or before a time, and reads of a file that grows (a wait that growth, an interrupt or the
// writer's end finishes).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "ProgramFile.h"
#include "ProgramStreamScan.h"
#include "media/ProgramStreams.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using namespace media::playback;
using namespace std::chrono_literals;

// Exercises the scanner and the file reader on one generated ten-second program stream. The suite
// loads its bytes once, and the tests share them, either scanning slices in memory or writing
// parts to a temporary file that grows. The whole-file scan sets the expected structure, partial
// scans are compared with it, and the last two tests go through ProgramFile for key pictures and
// blocking reads.
class ProgramStreamTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        bytes_ = new std::vector<uint8_t>(testsupport::readBytes(testsupport::ProgramStream(10)));
    }
    static StreamScan scan(size_t from, size_t to) {
        // The second argument is the slice's place in the file, so the offsets found count from
        // the start of the file and can be compared between slices.
        return ScanProgramStream(std::span<const uint8_t>(bytes_->data() + from, to - from), from);
    }
    static std::vector<uint8_t>* bytes_;
};
std::vector<uint8_t>* ProgramStreamTest::bytes_;

TEST_F(ProgramStreamTest, AWholeFileScan) {
    const auto& b = *bytes_;
    const StreamScan s = scan(0, b.size());
    // Ten seconds at 30000/1001 pictures a second are about 300 pictures, and 300 / 15 = 20
    // groups.
    ASSERT_EQ(s.groups.size(), 20u) << "a group every 15 pictures of 10 s";
    for (size_t i = 0; i < s.groups.size(); ++i) {
        const auto at = s.groups[i].packOffset;
        EXPECT_TRUE(b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 && b[at + 3] == 0xBA)
            << "group " << i << " starts a pack";
        if (i) {
            EXPECT_GT(at, s.groups[i - 1].packOffset);
            // Times here are 90 kHz ticks: one picture lasts 90000 * 1001 / 30000 = 3003 ticks, so
            // neighbouring I-pictures are 45045 apart.
            EXPECT_EQ(s.groups[i].iPicturePts - s.groups[i - 1].iPicturePts, 15 * 3003);
        }
    }
    EXPECT_EQ(s.groups.front().iPicturePts, *s.firstVideoPts);
    EXPECT_EQ(s.framePeriod, 3003);
    EXPECT_LT(*s.firstScr, *s.firstVideoPts) << "packs are sent ahead of their pictures";
    EXPECT_TRUE(s.sawEndCode && s.sawVideoPacket && s.sawAudioPacket && s.sawSequenceHeader);
}

TEST_F(ProgramStreamTest, ARangeFindsWhatTheWholeFileHasAndNothingElse) {
    const auto& b = *bytes_;
    const StreamScan whole = scan(0, b.size());
    // A group counts as known only if both its pack offset and its I-picture time agree, so a
    // right offset with a time taken from another picture still fails.
    auto known = [&](const GroupStart& g) {
        for (const auto& w : whole.groups)
            if (w.packOffset == g.packOffset && w.iPicturePts == g.iPicturePts) return true;
        return false;
    };
    // Ranges that start and end anywhere: inside a pack, a packet, a picture header.
    for (size_t from = 0; from < b.size(); from += 277711)
        for (size_t length : {size_t(1), size_t(4096), size_t(600000), size_t(1500001)}) {
            // Clamped to the end of the file; from is below the size, so each range holds at least
            // one byte.
            const size_t to = std::min(b.size(), from + length);
            const StreamScan part = scan(from, to);
            for (const auto& g : part.groups)
                EXPECT_TRUE(known(g))
                    << "range " << from << ".." << to << " found a group at " << g.packOffset;
            if (part.firstPackOffset) {
                EXPECT_GE(*part.firstPackOffset, from);
            }
        }
    // The bytes come from a formula, not a random generator, so a failure repeats on the next run.
    // No group may be found in them.
    std::vector<uint8_t> noise(200000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    EXPECT_TRUE(ScanProgramStream(noise, 0).groups.empty());
}

TEST_F(ProgramStreamTest, TheKeyPictureAtOrBeforeATime) {
    ProgramFile file;
    ASSERT_TRUE(file.Open(testsupport::ProgramStream(10), false));
    const int64_t duration = file.Duration();
    // 300 pictures last 10.01 s; the tolerance is a little more than one picture.
    EXPECT_NEAR(duration / 1e7, 300 * 1001 / 30000.0, 0.04);
    // 15 * 1001 * 10000 / 30 = 5,005,000 units, or 0.5005 s a group. So 0.49 s still belongs to
    // group 0 and 0.5005 s is the first moment of group 1. At 5.0 s the answer is group 9 (4.5045
    // s), as group 10 starts at 5.005 s. Times before the start or past the end give the first or
    // last group.
    const int64_t group = 15 * 1001 * 10000 / 30;  // 100 ns
    struct Case {
        double seconds;
        int64_t key;
    } cases[] = {{0, 0},  {0.49, 0},       {0.5005, group}, {5.0, 9 * group}, {9.9, 19 * group},
                 {-3, 0}, {60, 19 * group}};
    for (const auto& c : cases) {
        // Rounded, not truncated, so that 0.5005 s cannot fall one unit short of its group and
        // pick the one before.
        auto key = file.KeyAtOrBefore(std::llround(c.seconds * 1e7));
        ASSERT_TRUE(key) << c.seconds;
        EXPECT_NEAR(key->mediaTime, c.key, 2) << c.seconds;
        const auto& b = *bytes_;
        EXPECT_EQ(b[key->offset + 3], 0xBA) << "a pack to start reading from";
    }
    EXPECT_FALSE(file.Open("/nonexistent/file.mpg", false));
}

// Walks one file through its states in order: half written, grown by 1000 bytes, interrupted, then
// finished. The later read offsets depend on those 1000 bytes being there.
TEST_F(ProgramStreamTest, AGrowingFileIsWaitedForUntilItsWriterFinishes) {
    testsupport::TempDir temp;
    const std::string path = temp.file("growing.mpg");
    const auto& b = *bytes_;
    const size_t half = b.size() / 2;
    ASSERT_TRUE(testsupport::writeFile(path, std::vector<uint8_t>(b.begin(), b.begin() + half)));
    ProgramFile file;
    // The second argument marks the file as still being written, so a read at its end waits
    // instead of reporting End.
    ASSERT_TRUE(file.Open(path, true));
    EXPECT_TRUE(file.HasBothStreams());
    EXPECT_FALSE(file.Finished());
    std::vector<uint8_t> buffer(4096);
    size_t got = 0;
    ASSERT_EQ(file.ReadAt(0, buffer.data(), buffer.size(), &got), ProgramFile::Read::Data);
    EXPECT_EQ(got, buffer.size());

    // At the end: growth wakes the read.
    std::thread writer([&] {
        std::this_thread::sleep_for(150ms);
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(b.data() + half), 1000);
    });
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(file.ReadAt(half, buffer.data(), buffer.size(), &got), ProgramFile::Read::Data);
    // The read asks for 4096 bytes but returns with the 1000 that arrived; it does not wait to
    // fill the buffer.
    EXPECT_EQ(got, 1000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    writer.join();

    // An interrupt (a flush, a stop) ends the wait at once and until it is taken back.
    std::thread flusher([&] {
        std::this_thread::sleep_for(100ms);
        file.Interrupt();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(file.ReadAt(half + 1000, buffer.data(), buffer.size(), &got), ProgramFile::Read::Interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 150ms + 50ms);
    flusher.join();
    // Offset 0 has data, yet the read is still refused: the interrupt stays in force until Resume,
    // so a reader cannot slip back in during a flush.
    EXPECT_EQ(file.ReadAt(0, buffer.data(), buffer.size(), &got), ProgramFile::Read::Interrupted);
    file.Resume();

    // The writer finishes: told, or by writing the end code.
    file.SetFinished();
    // The offset is the current end of the file, where the same read waited before; SetFinished
    // turns that wait into End.
    EXPECT_EQ(file.ReadAt(half + 1000, buffer.data(), buffer.size(), &got), ProgramFile::Read::End);
    // A second reader that is never told the writer is done, so it has to learn it from the bytes.
    ProgramFile other;
    ASSERT_TRUE(other.Open(path, true));
    {
        // The inner scope closes the stream, so the rest is on disk before the read. With the
        // first half and the 1000 bytes, the file now equals the original.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(b.data() + half + 1000),
                  static_cast<std::streamsize>(b.size() - half - 1000));
    }
    EXPECT_EQ(other.ReadAt(b.size(), buffer.data(), buffer.size(), &got), ProgramFile::Read::End)
        << "the file ends with the program end code";
    EXPECT_TRUE(other.Finished());
}

}  // namespace
