// The encoder driver end to end, judged by ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "DriverFixture.h"

namespace {

using testsupport::capture;
using testsupport::readFile;
using testsupport::run;

using Driver = DriverFixture;

TEST_F(Driver, EachStreamTypeIsReadByFfprobe) {
    // ffprobe reports program and system streams alike as mpeg, so the video codec is what tells
    // MPEG-2 from MPEG-1. Its mp3 format covers MPEG audio of other layers too; the codec name mp2
    // shows Layer II.
    struct Case {
        const char* arguments;
        const char* file;
        const char* format;
        const char* codecs;
    } cases[] = {
        {"--mpeg 2 --type 1", "ps.mpg", "mpeg\n", "mpeg2video\nmp2\n"},
        {"--mpeg 1 --type 1 --vbitrate 1150000", "ss.mpg", "mpeg\n", "mpeg1video\nmp2\n"},
        {"--mpeg 2 --type 2", "video.m2v", "mpegvideo\n", "mpeg2video\n"},
        {"--mpeg 2 --type 3", "audio.mp2", "mp3\n", "mp2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = dir + "/" + c.file;
        const int status = encode(std::string(c.arguments) + " --seconds 2 --size 352x240 -o '" + out + "'");
        ASSERT_EQ(status, 0) << stderrText;
        EXPECT_EQ(probe(out, "format=format_name"), c.format);
        EXPECT_EQ(probe(out, "stream=codec_name"), c.codecs);
        // An audio-only run has no pictures, so the picture statistics are looked for only in the
        // logs of the others.
        if (std::string(c.arguments).find("--type 3") == std::string::npos) {
            EXPECT_NE(log.find("Processing time:"), std::string::npos) << log;
            EXPECT_NE(log.find("Total number of frames:"), std::string::npos) << log;
        }
    }
}

// The WAV header carries the sample rate, so the first run gives no --arate. Raw PCM has no
// header, and the second run has to state it. Of the 44100 samples, 38 whole frames of 1152 take
// 43776 and leave 324 for the padded frame.
TEST_F(Driver, AudioFromWavAndRawPcmOnStandardInput) {
    const std::string wav = dir + "/in.wav", raw = dir + "/in.pcm", out = dir + "/out.mp2";
    ASSERT_EQ(
        run("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -ac 2 -c:a pcm_s16le '" +
            wav + "' && ffmpeg -v error -i '" + wav + "' -f s16le '" + raw + "'")
            .status,
        0);
    ASSERT_EQ(encode("--type 3 --mpeg 1 --audio - -o '" + out + "'", "cat '" + wav + "'"), 0) << stderrText;
    EXPECT_EQ(probe(out, "stream=codec_name,sample_rate,channels"), "mp2\n44100\n2\n");
    ASSERT_EQ(encode("--type 3 --arate 44100 --audio - -o '" + out + "'", "cat '" + raw + "'"), 0)
        << stderrText;
    EXPECT_EQ(probe(out, "stream=codec_name,sample_rate"), "mp2\n44100\n");
    // One second of audio: 44100 / 1152 frames, and the zero-padded last one.
    EXPECT_EQ(probe(out, "stream=nb_read_frames -count_frames"), "39\n");
}

TEST_F(Driver, Y4mAndWavFromFilesAndStandardInput) {
    // Standard input can carry only one of the two, so the runs swap roles: first the audio is
    // piped and the video read from a file, then the reverse. A y4m pipe cannot be rewound, so its
    // header has to be read in passing.
    const std::string y4m = dir + "/in.y4m", wav = dir + "/in.wav", out = dir + "/out.mpg";
    ASSERT_EQ(
        run("ffmpeg -v error -f lavfi -i testsrc=size=352x240:rate=30000/1001 -frames:v 30 -pix_fmt yuv420p "
            "-f yuv4mpegpipe '" +
            y4m +
            "' && ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -ac 2 -c:a pcm_s16le "
            "'" +
            wav + "'")
            .status,
        0);
    int status = encode("--video '" + y4m + "' --audio - -o '" + out + "'", "cat '" + wav + "'");
    ASSERT_EQ(status, 0) << stderrText;
    EXPECT_EQ(probe(out, "format=format_name"), "mpeg\n");
    // 30 frames pushed, all coded: the last frames after an anchor end the stream as P and B.
    EXPECT_NE(log.find("Total number of frames:         30"), std::string::npos) << log;
    status = encode("--video - --audio '" + wav + "' -o '" + out + "'", "cat '" + y4m + "'");
    ASSERT_EQ(status, 0) << stderrText;
    EXPECT_EQ(probe(out, "format=format_name"), "mpeg\n");
}

TEST_F(Driver, GapsInTheFrameListBecomeDummyPictures) {
    const std::string out = dir + "/gaps.m2v";
    // Ranges include both ends: 0-9 is 10 frames and 13-29 is 17, together 27, and 10 to 12 are
    // the 3 missing. One second at this rate is 30 frames, numbered 0 to 29, so the list reaches
    // the last one.
    const int status = encode("--type 2 --size 352x240 --seconds 1 --frames 0-9,13-29 -o '" + out + "'");
    ASSERT_EQ(status, 0) << stderrText;
    // 27 frames pushed and 3 dummies; the dummies are counted apart.
    EXPECT_NE(log.find("Total number of frames:         27"), std::string::npos) << log;
    // The blanks are part of the text searched for, so a change to the column width of the log
    // breaks this test as well.
    EXPECT_NE(log.find("Number of dropped frames:        3"), std::string::npos) << log;
}

TEST_F(Driver, BadUseIsRefusedWithAClearMessage) {
    // Each case has one thing wrong and the rest in order, so the message can be about that alone:
    // the cases after the first name an output, and /dev/null is a file that exists. The output x
    // is a relative path; a case accepted by mistake would write it in the working directory.
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"--seconds 1", 2, "-o FILE is required"},
        {"-o x --vbitrate 100", 2, "--vbitrate 100: the encoder takes 600000 to 15000000 bit/s"},
        {"-o x --frames 5-2", 2, "--frames: bad range 5-2"},
        {"-o x --fourcc NV12 --video /dev/null", 2, "--fourcc: unknown layout NV12"},
        {"-o x --bogus", 2, "unknown option --bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(encode(c.arguments), c.status);
        EXPECT_NE(stderrText.find(c.message), std::string::npos) << stderrText;
    }
}

// The options are well formed, so this is a failed start with status 1 and not bad use with status
// 2. 350 is 21 * 16 + 14.
TEST_F(Driver, FailedStartExitsWithStatus1) {
    // A width of 350 is no multiple of 16: the video input refuses it.
    EXPECT_EQ(encode("--type 2 --size 350x240 --seconds 1 -o '" + dir + "/x.m2v'"), 1);
    EXPECT_NE(stderrText.find("did not start"), std::string::npos) << stderrText;
}

}  // namespace
