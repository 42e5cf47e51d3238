// The thumbnail calls: I-pictures spread over a recording written as 24-bit bottom-up BMP files
// "<path without .mpg>_<n>.bmp"; files it cannot read give a failure result.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "Encbridge.h"
#include "media/ProgramStreams.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

// The top byte is widened to uint32_t before its shift, because a byte of 0x80 or more shifted by
// 24 does not fit the int it is promoted to. The bytes 36 D2 0F 00 give 0x000FD236, or 1036854,
// the file size checked below. The caller makes sure that at + 3 is inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The pictures' bytes after the header, with the header checked for a 720x480 24-bit bottom-up BMP.
std::vector<uint8_t> checkedPixels(const std::string& path) {
    const auto b = testsupport::readBytes(path);
    const uint32_t row = 720 * 3;  // a multiple of 4: no padding at this width
    // 2160 * 480 = 1036800 bytes of pixels, so the whole file has 1036854.
    const uint32_t image = row * 480;
    EXPECT_EQ(b.size(), 54u + image) << path;
    // The size check above does not stop the function, and the header reads below reach byte 37. A
    // missing or short file therefore returns an empty vector.
    if (b.size() < 54) return {};
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), b.size()) << "file size field";
    EXPECT_EQ(le32(b, 10), 54u) << "pixel offset";
    EXPECT_EQ(le32(b, 14), 40u) << "BITMAPINFOHEADER size";
    // Read as signed, since a negative BMP height would mean rows stored top-down.
    EXPECT_EQ(int32_t(le32(b, 18)), 720);
    EXPECT_EQ(int32_t(le32(b, 22)), 480) << "a positive height: bottom-up";
    EXPECT_EQ(le16(b, 26), 1);
    EXPECT_EQ(le16(b, 28), 24);
    EXPECT_EQ(le32(b, 30), 0u) << "BI_RGB";
    EXPECT_EQ(le32(b, 34), image);
    return std::vector<uint8_t>(b.begin() + 54, b.end());
}

class ThumbnailsTest : public testing::Test {
  protected:
    // Pictures are written beside their recording, so each test works on a copy in its own
    // temporary directory. A size below the recording's length keeps only that many leading bytes;
    // the default keeps them all.
    std::string copyOf(const std::string& recording, const std::string& name, size_t bytes = SIZE_MAX) {
        auto data = testsupport::readBytes(recording);
        if (bytes < data.size()) data.resize(bytes);
        const std::string path = temp.file(name);
        EXPECT_TRUE(testsupport::writeFile(path, data));
        return path;
    }
    testsupport::TempDir temp;
};

TEST_F(ThumbnailsTest, FivePicturesOfAMinuteFromDistinctTimes) {
    const std::string recording = copyOf(testsupport::ProgramStream(60), "041231203000.mpg");
    ASSERT_EQ(MPEG_InitVideoDecoder(), 0);
    ASSERT_EQ(MPEG_FileOpen(recording.c_str()), 1);
    const int32_t frames = MPEG_GetVideoAttrTotalFrame();
    EXPECT_NEAR(frames, 60 * 30000 / 1001, 3);
    // The division comes first and drops the part second: 1798 frames give 59, so 59000 ms.
    const int32_t total = frames / 30 * 1000;  // as the recorders compute it: whole seconds
    EXPECT_EQ(MPEG_Get_Ipicture2(recording.c_str(), 0, total, 5), 5);
    EXPECT_EQ(MPEG_FileClose(), 0);
    EXPECT_EQ(MPEG_FinalizeVideoDecoder(), 0);

    // Equal pictures collapse into one entry, so the set reaches five only if every pair differs.
    // Unreadable files would collapse too, as empty vectors.
    std::set<std::vector<uint8_t>> distinct;
    for (int i = 0; i < 5; ++i)
        distinct.insert(checkedPixels(temp.file("041231203000_" + std::to_string(i) + ".bmp")));
    EXPECT_EQ(distinct.size(), 5u) << "each picture from another time";
    // Numbering starts at 0, so _5 would be a sixth picture.
    EXPECT_FALSE(std::filesystem::exists(temp.file("041231203000_5.bmp")));
}

TEST_F(ThumbnailsTest, PicturesAtAnInterval) {
    const std::string recording = copyOf(testsupport::ProgramStream(10), "rec.mpg");
    // 0, 2.5, 5 and 7.5 s of a 10 s recording.
    EXPECT_EQ(MPEG_Get_Ipicture(recording.c_str(), 0, 10000, 2500), 4);
    for (int i = 0; i < 4; ++i)
        checkedPixels(temp.file("rec_" + std::to_string(i) + ".bmp"));
    EXPECT_EQ(MPEG_Get_Ipicture(recording.c_str(), 0, 10000, 0), -1) << "no interval";
    EXPECT_EQ(MPEG_Get_Ipicture2(recording.c_str(), 0, 0, 5), -1) << "no time to spread over";
}

TEST_F(ThumbnailsTest, DamagedFilesFailWithoutACrash) {
    const std::string stream = testsupport::ProgramStream(10);
    std::vector<uint8_t> noise(400000);
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random());
    const std::string randomFile = temp.file("noise.mpg");
    ASSERT_TRUE(testsupport::writeFile(randomFile, noise));
    const std::string cases[] = {randomFile, copyOf(stream, "cut.mpg", 3000), temp.file("missing.mpg")};
    for (const auto& file : cases) {
        EXPECT_EQ(MPEG_FileOpen(file.c_str()), 0) << file;
        EXPECT_EQ(MPEG_GetVideoAttrTotalFrame(), 0) << "no file is open after a failed open";
        // This call takes the path itself, so it has to fail on its own account and not merely
        // because the open before it did.
        EXPECT_EQ(MPEG_Get_Ipicture2(file.c_str(), 0, 10000, 5), -1) << file;
        EXPECT_EQ(MPEG_FileClose(), 0);
    }
    EXPECT_EQ(MPEG_Get_Ipicture2(nullptr, 0, 10000, 5), -1);
    EXPECT_EQ(MPEG_FileOpen(nullptr), 0);
    // Cut in the middle of a GOP: what is there is still made into pictures, the rest is not.
    const std::string half = copyOf(stream, "half.mpg", testsupport::readBytes(stream).size() / 2);
    // The range is still the full 10 s while the file holds half the bytes, so some of the four
    // requested times lie past the cut.
    const int32_t got = MPEG_Get_Ipicture2(half.c_str(), 0, 10000, 4);
    EXPECT_GE(got, 2);
    EXPECT_LE(got, 4);
}

TEST_F(ThumbnailsTest, ThreadsEachHaveTheirOwnFile) {
    const std::string a = copyOf(testsupport::ProgramStream(10), "a.mpg");
    const std::string b = copyOf(testsupport::ProgramStream(10), "b.mpg");
    // Both threads add to these totals: 2 threads * 3 rounds = 6 opens returning 1 each, and 6 * 3
    // = 18 pictures.
    std::atomic<int> opened{0}, written{0};
    auto work = [&](const std::string& file) {
        for (int i = 0; i < 3; ++i) {
            opened += MPEG_FileOpen(file.c_str());
            // The frame count takes no path and so depends on the file this thread opened. If the
            // other thread's close reached it, the count would be 0 and the total would fall short
            // of 18.
            if (MPEG_GetVideoAttrTotalFrame() > 0) written += MPEG_Get_Ipicture2(file.c_str(), 0, 9000, 3);
            MPEG_FileClose();
        }
    };
    std::thread t1(work, a), t2(work, b);
    // Both joins come before the totals are read, and before the locals that the lambda holds by
    // reference go away.
    t1.join();
    t2.join();
    EXPECT_EQ(opened, 6);
    EXPECT_EQ(written, 18);
}

}  // namespace
