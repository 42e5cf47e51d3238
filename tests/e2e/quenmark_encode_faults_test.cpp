// The encoder driver against hostile and unlucky use: frame lists, malformed files, outputs that
// are inputs, pipes, signals. Every run is bounded by a timeout: a hang fails, never stalls.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "support/Files.h"
#include "support/Run.h"

namespace {

using testsupport::passing;
using testsupport::readFile;
using testsupport::run;
using testsupport::runAll;

// The explicit length of 4 is needed: built from the literal alone, each string would stop at its
// first zero byte and be empty, and endsWith would then hold for every file. 0xB9 ends an MPEG
// program stream, 0xB7 a video sequence.
const std::string kProgramEnd("\0\0\1\xB9", 4), kSequenceEnd("\0\0\1\xB7", 4);

// The size test comes first because the subtraction is unsigned: with data shorter than tail it
// would wrap, and compare throws for a position past the end. Short or empty data gives false.
bool endsWith(const std::string& data, const std::string& tail) {
    return data.size() >= tail.size() && data.compare(data.size() - tail.size(), tail.size(), tail) == 0;
}

// Tests that go through encode() are bounded by the prefix in wrapper; those that build their own
// shell line for run() repeat the timeout there. A test that needs a memory limit or a pipe reader
// replaces wrapper and has to keep the timeout in it.
class DriverFaults : public DriverFixture {
  protected:
    // KILL cannot be caught, so even a driver stuck in its signal handling is ended. timeout then
    // returns 137, which no test expects as a status.
    void SetUp() override { wrapper = "timeout -s KILL 60 "; }
    // A y4m source of n frames; rate as ffmpeg writes it.
    std::string y4m(int w, int h, int n, const std::string& rate = "30000/1001") {
        // The name holds size and frame count but not the rate, so two sources in one test that
        // differ in rate alone would share a file.
        const std::string path =
            dir + "/src_" + std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(n) + ".y4m";
        make("-f lavfi -i testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=" + rate +
             " -frames:v " + std::to_string(n) + " -pix_fmt yuv420p '" + path + "'");
        return path;
    }
    // The name is fixed: a second call in the same test replaces the first file. The tone is
    // 16-bit stereo at 48 kHz.
    std::string wav(double seconds) {
        const std::string path = dir + "/tone.wav";
        make("-f lavfi -i sine=frequency=1000:sample_rate=48000 -ac 2 -t " + std::to_string(seconds) +
             " -c:a pcm_s16le '" + path + "'");
        return path;
    }
    // The strict decoders are content: ffmpeg says nothing, libmpeg2 decodes pictures.
    void expectDecodes(const std::string& file) {
        // With -v error ffmpeg prints only errors, and -xerror turns the first one into a failed
        // exit instead of decoding on past it.
        EXPECT_EQ(runAll("ffmpeg -nostdin -v error -xerror -i '" + file + "' -f null -"), passing()) << file;
        // The md5 output prints a line for the pictures decoded, so an empty standard output means
        // that there were none. The messages on standard error are dropped to keep them from
        // counting as output.
        const auto md5 = run("mpeg2dec -o md5 '" + file + "' 2>/dev/null");
        EXPECT_EQ(md5.status, 0);
        EXPECT_GT(md5.output.size(), 0u) << "mpeg2dec decoded no picture of " << file;
    }
};

// The lists leave out 69 pictures in the middle (11 to 79), 60 at the start, and 89 in the middle
// (11 to 99), which is about 2 to 3 seconds at 29.97 pictures a second. A hang would be killed and
// show up as a status other than 0.
TEST_F(DriverFaults, FrameListsThatSkipMoreThanTheLeadDoNotHang) {
    const std::string files = "--video '" + y4m(352, 240, 210) + "' --audio '" + wav(7) + "'";
    const char* lists[][2] = {
        {"--seconds 10 --size 352x240", "0-10,80-200"},
        {"--seconds 10 --size 352x240", "60-100"},
        {"", "0-10,100-200"},
    };
    for (auto [inputs, frames] : lists) {
        // An empty first entry stands for the file inputs, whose paths are known only at run time.
        // 210 frames last just over 7 s, which matches the 7 s of audio.
        const std::string arguments = std::string(inputs).empty() ? files : inputs;
        SCOPED_TRACE(arguments + " --frames " + frames);
        const std::string out = dir + "/skip.mpg";
        ASSERT_EQ(encode(arguments + " --frames " + frames + " -o '" + out + "'"), 0) << stderrText;
        EXPECT_TRUE(endsWith(readFile(out), kProgramEnd));
        expectDecodes(out);
    }
}

TEST_F(DriverFaults, WavChunksLargerThanTheFileAreRefused) {
    // The length is given because of the zero bytes inside. The size field is 0x24 = 36, what a
    // 44-byte WAV header without samples would state.
    const std::string riff("RIFF\x24\0\0\0WAVE", 12);
    // Little-endian fields of a valid format: PCM (1), 2 channels, 0xBB80 = 48000 Hz, 0x2EE00 =
    // 192000 bytes a second, 4 bytes a sample frame, 16 bits. With the body in order, the chunk
    // size is what is left to refuse.
    const std::string fmtBody("\x01\0\x02\0\x80\xbb\0\0\0\xee\x02\0\x04\0\x10\0", 16);
    // The sizes sit at the edges of 32-bit arithmetic: 0xFFFFFFFF plus the pad byte of an odd
    // chunk wraps to 0, 0x7FFFFFF0 is still positive as a signed number, and 0xFFFFFFF0 is
    // negative as one.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"fmt chunk of 0xFFFFFFFF bytes",
         riff + std::string("fmt \xff\xff\xff\xff", 8) + fmtBody + "data" + std::string(4, '\0')},
        {"fmt chunk of 0x7FFFFFF0 bytes",
         riff + std::string("fmt \xf0\xff\xff\x7f", 8) + fmtBody + "data" + std::string(4, '\0')},
        {"other chunk of 0xFFFFFFF0 bytes", riff + std::string("LIST\xf0\xff\xff\xff", 8) + "abcd"},
    };
    // Without the sanitizers' own reservations, a bound on memory shows an allocation of the
    // chunk's claimed size.
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;
#else
    // ulimit -v counts in KiB, so this is about 1 GB, below the smallest claimed size of about 2
    // GB. The shell sets it before timeout starts, and the driver inherits it.
    const std::string limit = "ulimit -v 1000000; ";
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = dir + "/bad.wav";
        ASSERT_TRUE(testsupport::writeFile(bad, c.bytes));
        wrapper = limit + "timeout -s KILL 60 ";
        EXPECT_EQ(encode("--type 3 --audio '" + bad + "' -o '" + dir + "/x.mp2'"), 2) << stderrText;
        // Status 2 alone could come from another refusal; the prefix shows that the WAV reader
        // spoke.
        EXPECT_NE(stderrText.find("quenmark-encode: wav: "), std::string::npos) << stderrText;
    }
}

TEST_F(DriverFaults, AReaderErrorEndsTheRunInOrderAndFails) {
    std::string stream = readFile(y4m(352, 240, 30));
    // The header of frame 5 damaged.
    size_t at = 0;
    // Six finds lead to frame 5, counting from 0. Starting at + 1 steps past the previous match,
    // and the stream header before the first FRAME makes the initial start at 1 harmless.
    for (int k = 0; k <= 5; ++k)
        at = stream.find("FRAME", at + 1);
    // The E becomes an X, so the marker reads FRAMX while every length and offset in the file
    // stays as it was.
    stream[at + 4] = 'X';
    const std::string bad = dir + "/bad.y4m", out = dir + "/bad.m2v";
    ASSERT_TRUE(testsupport::writeFile(bad, stream));
    // The damage is met only after coding has begun, hence status 1 and not the 2 of a refused
    // command line. Frames 0 to 4 are still coded, and the output has to be closed with its end
    // code and decode without complaint.
    EXPECT_EQ(encode("--type 2 --video '" + bad + "' -o '" + out + "'"), 1);
    EXPECT_NE(stderrText.find("y4m: expected FRAME at frame 5"), std::string::npos) << stderrText;
    EXPECT_TRUE(endsWith(readFile(out), kSequenceEnd));
    expectDecodes(out);
}

TEST_F(DriverFaults, LongOutputPathsWork) {
    std::string folder = dir;
    for (int i = 0; i < 6; ++i) {
        // Six folders of 50 letters and a slash give 306 characters, so the path passes 300
        // however short dir is, while each single name stays far below the usual limit of 255.
        folder += "/" + std::string(50, char('a' + i));
        ASSERT_EQ(run("mkdir -p '" + folder + "'").status, 0);
    }
    const std::string out = folder + "/out.mpg";
    ASSERT_GE(out.size(), 300u);
    ASSERT_EQ(encode("--type 1 --seconds 1 --size 352x240 -o '" + out + "'"), 0) << stderrText;
    EXPECT_EQ(probe(out, "format=format_name"), "mpeg\n");
    expectDecodes(out);
}

// A run that ends without one coded picture must not report success. Status 1 is for inputs that
// open but yield no whole frame, 2 for those refused beforehand. A 4:2:0 frame of 352x240 takes
// 126720 bytes, so the 100000 bytes piped in are less than one, and header.y4m has a stream header
// with no frame after it.
TEST_F(DriverFaults, RunsThatCodeNothingFail) {
    const std::string src = y4m(352, 240, 3);
    const std::string raw = dir + "/small.yuv", header = dir + "/header.y4m";
    ASSERT_TRUE(testsupport::writeFile(raw, std::string(1000, '\x80')));
    ASSERT_TRUE(testsupport::writeFile(header, "YUV4MPEG2 W352 H240 F30000:1001 C420jpeg\n"));
    make("-i '" + src + "' -f rawvideo -pix_fmt yuv420p '" + dir + "/src.yuv'");
    struct Case {
        std::string arguments, input;
        int status;
        const char* message;
    } cases[] = {
        {"--video '" + raw + "'", "", 1, "no picture was coded: 0 frames read"},
        {"--video '" + dir + "'", "", 2, "is a folder"},
        {"--video '" + header + "'", "", 1, "no picture was coded"},
        {"--double-line --video '" + src + "'", "", 2, "--double-line takes"},
        {"--video - --fourcc I420 --size 352x240", "head -c 100000 '" + dir + "/src.yuv'", 1,
         "no picture was coded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The second argument is a shell command whose output becomes the driver's standard input.
        EXPECT_EQ(encode("--type 2 " + c.arguments + " -o '" + dir + "/none.m2v'", c.input), c.status)
            << stderrText;
        EXPECT_NE(stderrText.find(c.message), std::string::npos) << stderrText;
    }
}

TEST_F(DriverFaults, Y4mFrameRateChoosesTheVideoSystem) {
    const std::string pal = y4m(352, 288, 25, "25");
    const std::string out = dir + "/pal.m2v";
    ASSERT_EQ(encode("--type 2 --video '" + pal + "' -o '" + out + "'"), 0) << stderrText;
    EXPECT_EQ(probe(out, "stream=r_frame_rate"), "25/1\n");
    // An explicit --lines that contradicts the rate in the file is refused and does not override
    // it.
    EXPECT_EQ(encode("--type 2 --lines 525 --video '" + pal + "' -o '" + out + "'"), 2);
    EXPECT_NE(stderrText.find("--lines 525 does not code the y4m frame rate 25:1"), std::string::npos)
        << stderrText;
    // 24000/1001 belongs to neither video system here, so no choice of lines could make it fit.
    const std::string film = y4m(352, 240, 10, "24000/1001");
    EXPECT_EQ(encode("--type 2 --video '" + film + "' -o '" + out + "'"), 2);
    EXPECT_NE(stderrText.find("y4m: frame rate 24000:1001 cannot be coded"), std::string::npos) << stderrText;
}

TEST_F(DriverFaults, OutputsNeverOverwriteInputs) {
    // ln without -s makes a hard link: another name for the same file, which comparing paths would
    // not reveal.
    const std::string src = y4m(352, 240, 10), copy = dir + "/copy.y4m", link = dir + "/link.y4m";
    ASSERT_EQ(run("cp '" + src + "' '" + copy + "' && ln '" + src + "' '" + link + "'").status, 0);
    const std::string original = readFile(src);
    // The cases are the input's own name, its hard link, the log written over the input, and
    // output and log sharing one path. In the last one the shared file does not exist yet, so
    // there is nothing on disk to compare.
    const std::string cases[] = {
        "--video '" + src + "' -o '" + src + "'",
        "--video '" + src + "' -o '" + link + "'",
        "--video '" + src + "' -o '" + dir + "/out.m2v' --log '" + src + "'",
        "--video '" + copy + "' -o '" + dir + "/same' --log '" + dir + "/same'",
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(encode("--type 2 " + arguments), 2);
        // Either message will do. find gives npos for an absent text, and the sum is 2 * npos
        // (wrapped) only if both are absent: one found at 10 gives 10 + npos = 9.
        EXPECT_NE(stderrText.find("would be overwritten") + stderrText.find("are the same file"),
                  2 * std::string::npos)
            << stderrText;
        // Compared inside EXPECT_TRUE, so that a failure does not print more than a megabyte of
        // picture data.
        EXPECT_TRUE(readFile(src) == original);
    }
}

// The output must not be opened for writing until the run has really started, since opening would
// already empty it. The third case gets furthest: its options parse and only the start fails.
TEST_F(DriverFaults, RefusedRunsLeaveAnExistingOutputAlone) {
    const std::string out = dir + "/precious.mpg";
    const char* cases[][2] = {
        {"--vbitrate 100", "2"},
        {"--abitrate 100000", "2"},
        {"--type 2 --size 350x240", "1"},  // the video input refuses the width at the start
    };
    for (auto [arguments, status] : cases) {
        SCOPED_TRACE(arguments);
        // Written anew for each case, so that damage done by one does not show up in the next.
        ASSERT_TRUE(testsupport::writeFile(out, std::string("precious")));
        EXPECT_EQ(encode(std::string(arguments) + " --seconds 1 -o '" + out + "'"), std::stoi(status))
            << stderrText;
        EXPECT_EQ(readFile(out), "precious");
    }
}

// If the driver opened the pipe once to test it and closed it again, cat would see the end of
// input and leave, and the next open would wait for a reader that is gone. Eight rounds give such
// a race more chances to show.
TEST_F(DriverFaults, NamedPipeOutputIsOpenedOnce) {
    const std::string fifo = dir + "/fifo", copy = dir + "/copy.mpg";
    ASSERT_EQ(run("mkfifo '" + fifo + "'").status, 0);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // cat goes to the background first because opening a pipe for writing waits for a reader.
        // The driver's status is saved before wait, which would replace it, and wait makes sure
        // that the copy is complete before it is read. The backslashes keep the outer shell from
        // expanding the variables meant for bash.
        const auto r = run("timeout -s KILL 60 bash -c \"cat '" + fifo + "' > '" + copy + "' & " + driver() +
                           " --seconds 1 --size 352x240 -o '" + fifo + "' --log '" + dir +
                           "/log.txt'; status=\\$?; wait; exit \\$status\"");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(endsWith(readFile(copy), kProgramEnd));
    }
    expectDecodes(copy);
}

TEST_F(DriverFaults, FailedWritesAreReportedNotSignalled) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(run("mkfifo '" + fifo + "'").status, 0);
    // A reader that goes away after the first bytes.
    wrapper = "(head -c 1000 '" + fifo + "' > /dev/null &); timeout -s KILL 60 ";
    EXPECT_EQ(encode("--seconds 4 --size 352x240 -o '" + fifo + "'"), 1) << stderrText;
    EXPECT_NE(stderrText.find("cannot write " + fifo + ": Broken pipe"), std::string::npos) << stderrText;
    wrapper = "timeout -s KILL 60 ";
    // /dev/full opens normally and fails every write with "no space left".
    EXPECT_EQ(encode("--seconds 1 --size 352x240 -o /dev/full"), 1) << stderrText;
    EXPECT_NE(stderrText.find("cannot write /dev/full: No space left on device"), std::string::npos)
        << stderrText;
    // Standard output (where the log goes without --log) closed early loses only the log.
    const std::string out = dir + "/out.mpg";
    // true exits without reading, which closes the pipe that carries the log. The status of a
    // pipeline is that of its last command, so PIPESTATUS[0] is needed to get the driver's.
    const auto r = run("timeout -s KILL 60 bash -c \"" + driver() + " --seconds 2 --size 352x240 -o '" + out +
                       "' | true; exit \\${PIPESTATUS[0]}\"");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(endsWith(readFile(out), kProgramEnd));
}

// A live source: frames arrive in real time on standard input for 10 s.
class DriverSignals : public DriverFaults {
  protected:
    // Runs the driver in the foreground (a background job would ignore SIGINT) on the output of
    // `source`, sends it the signals of `signals` ("sleep 3; kill -INT $$"); returns its exit status.
    int interrupt(const std::string& source, const std::string& arguments, const std::string& signals) {
        // exec puts the driver in the place of the shell and keeps its process number. $$ in the
        // subshell still names that shell, so the signals reach the driver itself.
        const std::string script = "(" + signals + ") & exec " + driver() + " " + arguments + " --log " +
                                   dir + "/log.txt 2>" + dir + "/stderr.txt";
        // The script stands in double quotes inside single quotes, so arguments, paths and signals
        // must hold no quotes of their own, and $$ has to be escaped once to reach the inner bash.
        const auto r = run("timeout -s KILL 60 bash -c '" + source + " | bash -c \"" + script + "\"'");
        stderrText = readFile(dir + "/stderr.txt");
        return r.status;
    }
    // -re makes ffmpeg deliver at the pace of the clock. The source ends by itself after 10 s, so
    // signals have to come sooner.
    std::string liveVideo() {
        return "ffmpeg -nostdin -v error -re -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -t 10 "
               "-pix_fmt yuv420p "
               "-f yuv4mpegpipe -";
    }
};

TEST_F(DriverSignals, InterruptEndsTheRunWithACompleteFile) {
    const std::string audio = wav(10), out = dir + "/live.mpg";
    const std::string arguments = "--video - --audio " + audio + " -o " + out;
    // 130 is 128 + 2 for SIGINT; the SIGTERM run below expects 128 + 15 = 143.
    EXPECT_EQ(interrupt(liveVideo(), arguments, "sleep 3; kill -INT \\$\\$"), 130) << stderrText;
    const std::string stream = readFile(out);
    EXPECT_TRUE(endsWith(stream, kProgramEnd));
    expectDecodes(out);
    // About 3 s had arrived when the signal came. The audio file holds 10 s and can be read at
    // once, so the upper bound also shows that audio stops along with the video.
    const double seconds = std::stod(probe(out, "format=duration"));
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 5.0);

    EXPECT_EQ(interrupt(liveVideo(), arguments, "sleep 1.5; kill -TERM \\$\\$"), 143) << stderrText;
    EXPECT_TRUE(endsWith(readFile(out), kProgramEnd));
    expectDecodes(out);
}

TEST_F(DriverSignals, ASecondSignalEndsAtOnce) {
    // Standard input that never gets to a whole frame: the first signal cannot end the video input.
    const std::string trickle = "(printf 0123456789; while sleep 0.2; do printf x; done)";
    const std::string arguments = "--type 2 --video - --fourcc I420 --size 352x240 -o " + dir + "/stuck.m2v";
    // Five bytes a second would take about 7 hours to fill one frame of 126720 bytes. The signals
    // come at 1 s and 2 s, so 10 s leaves room for a slow machine and is still far below the
    // timeout.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(interrupt(trickle, arguments, "sleep 1; kill -INT \\$\\$; sleep 1; kill -INT \\$\\$"), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(stderrText.find("interrupted again"), std::string::npos) << stderrText;
}

TEST_F(DriverFaults, Y4mInputIsReadStrictly) {
    const std::string src = y4m(352, 240, 10);
    const std::string stream = readFile(src);
    const size_t headerEnd = stream.find('\n');
    // The body starts with the newline that ends the old header, so the headers below are written
    // without one.
    const std::string body = stream.substr(headerEnd);
    // 4294967648 is 2^32 + 352: cut to 32 bits it would pass as the right width. In the same way
    // 352abc would pass with a parser that stops at the first non-digit. The interlaced header is
    // accepted, but the message must say so.
    struct Case {
        std::string header;
        int status;
        const char* message;
    } cases[] = {
        {"YUV4MPEG2 W352 H240 F30000:1001 C420p10", 2, "colour space 420p10 is not 8-bit 4:2:0"},
        {"YUV4MPEG2 W352 H240 F30000:1001 C420p12", 2, "colour space 420p12 is not 8-bit 4:2:0"},
        {"YUV4MPEG2 W352abc H240 F30000:1001", 2, "y4m: width \"352abc\" is not a number"},
        {"YUV4MPEG2 W4294967648 H240 F30000:1001", 2, "y4m: width \"4294967648\" is not a number"},
        {"YUV4MPEG2 W352 H240 F30000:1001 It C420jpeg", 0, "interlaced frames (It) are coded as progressive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string path = dir + "/case.y4m";
        ASSERT_TRUE(testsupport::writeFile(path, c.header + body));
        EXPECT_EQ(encode("--type 2 --video '" + path + "' -o '" + dir + "/case.m2v'"), c.status)
            << stderrText;
        EXPECT_NE(stderrText.find(c.message), std::string::npos) << stderrText;
    }
    // Known by its magic under another name; a frame cut short at the end is said.
    const std::string named = dir + "/stream.yuv", out = dir + "/named.m2v";
    // The last of ten frames, number 9, loses 1000 bytes. Neither --fourcc nor --size is given, so
    // the size can come only from the header, whatever the file's name says.
    ASSERT_TRUE(testsupport::writeFile(named, stream.substr(0, stream.size() - 1000)));
    ASSERT_EQ(encode("--type 2 --video '" + named + "' -o '" + out + "'"), 0) << stderrText;
    EXPECT_EQ(probe(out, "stream=width,height"), "352\n240\n");
    EXPECT_NE(stderrText.find("frame 9 is cut short"), std::string::npos) << stderrText;
}

TEST_F(DriverFaults, MessagesNameTheOptionAndWhatItTakes) {
    const std::string fields = dir + "/fields.yuy2";
    make("-f lavfi -i testsrc2=size=720x480 -frames:v 2 -f rawvideo -pix_fmt yuyv422 '" + fields + "'");
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"--type 0", 2, "--type: expected 1, 2 or 3, got 0"},
        {"--mpeg 1 --dct4x4", 2, "--dct4x4 needs --mpeg 2"},
        {"--vbitrate 20000000", 2, "--vbitrate 20000000: the encoder takes 600000 to 15000000 bit/s"},
        {"--abitrate 100000", 2,
         "--abitrate 100000: the encoder takes 32000 48000 56000 64000 80000 96000 112000 128000 160000 "
         "192000 "
         "224000 256000 320000 384000 bit/s"},
        {"--arate 22050", 2, "--arate 22050: the encoder takes 32000 44100 48000 Hz"},
        {"--type 2 --double-line --fourcc YUY2 --size 720x480 --video '" + fields + "'", 2,
         "--double-line: fields of 480 lines; the encoder takes fields of at most 240 lines"},
        {"--size 352x240 --seconds 1 -o /nonexistent-dir/x.mpg", 2,
         "cannot write /nonexistent-dir/x.mpg: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Cases without an output of their own get one, or the missing -o could be what is
        // refused.
        const bool output = c.arguments.find(" -o ") != std::string::npos;
        EXPECT_EQ(encode(c.arguments + (output ? "" : " -o '" + dir + "/x.mpg'")), c.status) << stderrText;
        EXPECT_NE(stderrText.find(c.message), std::string::npos) << stderrText;
        EXPECT_EQ(stderrText.find("Invalid MPEG Standard"), std::string::npos) << stderrText;
    }
    // A log that cannot be opened is said once; the run goes on.
    EXPECT_EQ(encode("--seconds 1 --size 352x240 -o '" + dir + "/x.mpg' --log /nonexistent-dir/log.txt"), 0);
    // The second search starts one past the first hit, so it finds only a repetition.
    const size_t first = stderrText.find("cannot open the log /nonexistent-dir/log.txt");
    EXPECT_NE(first, std::string::npos) << stderrText;
    EXPECT_EQ(stderrText.find("cannot open the log", first + 1), std::string::npos) << stderrText;
}

}  // namespace
