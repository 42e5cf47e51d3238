// tvhost end to end on the simulated card: each subcommand's printed calls and values, the files it
// writes, its exit statuses, and the help text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltInCarriers.h"
#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

using testsupport::ChildProcess;

// What one run of the tool left: its exit status, and its output both as separate lines and as one
// text for searches and failure messages. The status stays -1 until the process has been waited
// for.
struct Result {
    int status = -1;
    std::vector<std::string> lines;
    std::string text;

    // Compares whole lines, so a call that returned another code or took other arguments does not
    // count.
    bool has(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    // The index of the first line starting with `start`, or -1.
    int find(const std::string& start, int from = 0) const {
        // A negative `from` becomes a huge index and the loop does not run. A search that starts
        // from a failed search therefore fails as well, instead of starting over at the first
        // line.
        for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
            if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i);
        return -1;
    }
};

class TvHost : public testing::Test {
  protected:
    Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        ChildProcess tool(TVHOST, args, env);
        Result r;
        std::string line;
        // The output is drained before wait; a tool that filled the pipe while nobody read it
        // would never exit.
        while (tool.readLine(line)) {
            r.lines.push_back(line);
            r.text += line + "\n";
        }
        r.status = tool.wait();
        return r;
    }
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    // A missing file counts as 0 bytes, so comparing with 0 also serves to check that a file was
    // not written.
    static uintmax_t size(const std::string& file) {
        std::error_code e;
        const auto n = std::filesystem::file_size(file, e);
        return e ? 0 : n;
    }
    // The last value of lines "<start> X s".
    static double lastSeconds(const Result& r, const std::string& start) {
        // Stays -1 when no line matches, which is far enough from any expected duration to fail
        // the comparison. stod stops at the space, so the trailing unit does no harm.
        double value = -1;
        for (const auto& l : r.lines)
            if (l.rfind(start, 0) == 0) value = std::stod(l.substr(start.size()));
        return value;
    }

    // Shared with the tool that run starts: the sound test reads here what the tool registered.
    platform::TempRegistry registry;
    testsupport::TempDir dir;
};

// A station file with the channels the scan must find.
std::string StationFile(const std::string& file, const std::vector<int>& antenna,
                        const std::vector<int>& cable) {
    // The stream is closed when the function returns, so the file is complete before a tool is
    // started with it.
    std::ofstream out(file);
    // Channels count from 1 and the carrier tables from 0, hence c - 1: channel 4 uses element 3.
    for (int c : antenna)
        out << "station antenna " << c << " " << tvapi::kAntennaCarriers[c - 1] << " mono 400\n";
    for (int c : cable)
        out << "station cable " << c << " " << tvapi::kCableCarriers[c - 1] << " mono 500\n";
    // The result is an environment entry, ready for the second argument of run.
    return "TVS_SIMCARD_CONFIG=" + file;
}

TEST_F(TvHost, HelpListsExactlyTheCommandsAndOptions) {
    const Result r = run({"--help"});
    ASSERT_EQ(r.status, 0);
    std::set<std::string> options, commands;
    // A dash counts only at the start, after a space or after a bracket, so the hyphen inside
    // --catch-up does not yield an option of its own. Group 2 leaves out the character before the
    // dash.
    const std::regex option("(^|[ \\[])(--?[a-z][a-z+-]*)");
    for (auto it = std::sregex_iterator(r.text.begin(), r.text.end(), option); it != std::sregex_iterator();
         ++it)
        options.insert((*it)[2]);
    // A command is a lower-case word indented by exactly two spaces and followed by a space; lines
    // indented further are not taken.
    const std::regex command("^  ([a-z]+) ");
    for (const auto& l : r.lines) {
        std::smatch m;
        if (std::regex_search(l, m, command) && l.find("--") != 3) commands.insert(m[1]);
    }
    // Comparing sets checks both directions: a command missing from the help fails, and so does
    // one listed there but not expected here. Repeats collapse into one.
    EXPECT_EQ(commands,
              (std::set<std::string>{"scan", "preview", "record", "timeshift", "play", "surf", "sound"}));
    EXPECT_EQ(
        options,
        (std::set<std::string>{
            "--cable",      "--no-offset",   "--seconds", "--still",   "-o",         "--kbps",   "--quality",
            "--thumbnails", "--record-only", "--pause",   "--rewind",  "--catch-up", "--seek",   "--speed",
            "--channels",   "--register",    "--input",   "--channel", "--disp",     "--layout", "--voice",
            "--label",      "--title",       "--show",    "-v",        "--help"}));
}

TEST_F(TvHost, BadUsageExitsWithTwoAndCallsNothing) {
    // Besides missing and unknown words, the list has options that exist but do not fit: --still
    // belongs to preview and not to scan, and layout 3 has no still. A list that is only partly
    // valid, such as 1,x, is refused as a whole.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"tune"},
        {"record"},
        {"timeshift", "--seconds", "2"},
        {"play"},
        {"surf"},
        {"preview", "--layout", "5"},
        {"preview", "--layout", "3", "--still", "x.bmp"},
        {"preview", "--input", "radio"},
        {"preview", "--voice", "loud"},
        {"preview", "--seconds"},
        {"scan", "--still", "x.bmp"},
        {"surf", "--channels", "1,x"},
        {"record", "-o", "x.mpg", "--kbps", "0"},
    };
    for (const auto& args : cases) {
        const Result r = run(args);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        // No output at all means that not even InitializeTVAPI was called: the arguments are
        // checked in full before the library is touched.
        EXPECT_EQ(r.text, "") << shown;
    }
}

TEST_F(TvHost, ScanFindsTheConfiguredChannelsOfEachBand) {
    const std::string config = StationFile(path("stations"), {1, 4, 6, 8, 12, 16, 20, 22}, {13, 25, 40});
    Result r = run({"scan"}, {config});
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_TRUE(r.has("InitTVCapture(1, 1) = 0 TVAPI_OK")) << r.text;
    EXPECT_TRUE(r.has("AutoTuningEx(64, 0, 0x1403, 1) = 0 TVAPI_OK")) << r.text;
    EXPECT_TRUE(r.has("found: 1 4 6 8 12 16 20 22")) << r.text;
    // The last line shows that the handle was released after the scan, not merely that the
    // channels were printed.
    EXPECT_EQ(r.lines.back(), "UnintializeTVAPI() = 0 TVAPI_OK");

    // Both options show in the call's arguments: 3 in place of 0 for the cable band, and a final 0
    // in place of 1 without the offset.
    r = run({"scan", "--cable", "--no-offset"}, {config});
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_TRUE(r.has("AutoTuningEx(64, 3, 0x1403, 0) = 0 TVAPI_OK")) << r.text;
    EXPECT_TRUE(r.has("found: 13 25 40")) << r.text;
}

TEST_F(TvHost, CtrlCCancelsTheScanAndClosesTheMode) {
    // Started directly and not through run, which returns only after the tool has ended; the
    // signal has to arrive in the middle of the scan.
    ChildProcess tool(TVHOST, {"scan"});
    std::string line, text;
    while (tool.readLine(line)) {
        text += line + "\n";
        // The printed call is the sign that the scan has begun. A signal sent earlier could hit
        // the tool before there is anything to cancel.
        if (line.rfind("AutoTuningEx(", 0) == 0) break;
    }
    ASSERT_NE(text.find("AutoTuningEx(64, 0, 0x1403, 1) = 0 TVAPI_OK"), std::string::npos) << text;
    tool.kill(SIGINT);
    // Goes on where readLine stopped, so text holds the whole output across the signal.
    text += tool.readAll();
    // A status of 1 means that the tool handled the signal and left in its own way.
    EXPECT_EQ(tool.wait(), 1) << text;
    // Searched as one string, so the five calls must come in this order with no other line between
    // them.
    EXPECT_NE(text.find("CancelAutoTuning() = 0 TVAPI_OK\nGetAutoTuneError() = 2 TVAPI_ERR_CANCELLED\n"
                        "StopPreview() = 0 TVAPI_OK\nCloseTVCapture() = 0 TVAPI_OK\n"
                        "UnintializeTVAPI() = 0 TVAPI_OK\n"),
              std::string::npos)
        << text;
    // A cancelled scan must not report a partial list.
    EXPECT_EQ(text.find("found:"), std::string::npos) << text;
}

// The still of each layout that has one: a BMP of 54 + W x H x 3 bytes, with its header.
class TvHostStill : public TvHost, public testing::WithParamInterface<int> {};

TEST_P(TvHostStill, PreviewWritesTheStillAsTheMainProgramDoes) {
    const int layout = GetParam();
    // Layout 0 gives 640x480, layout 1 gives 320x240 and layout 2 gives 720x480.
    const int width = layout == 0 ? 640 : layout == 2 ? 720 : 320, height = layout == 1 ? 240 : 480;
    const std::string still = path("still.bmp");
    const Result r =
        run({"preview", "--layout", std::to_string(layout), "--seconds", "1", "--still", still, "--label",
             "--title", "news", "--voice", "stereo", "--channel", "6", "--disp", "9"});
    ASSERT_EQ(r.status, 0) << r.text;
    // These are the first ten lines of the output, in order. SetChannel takes the displayed number
    // first, so --channel 6 with --disp 9 appears as (9, 6). The picture is fetched last, once the
    // label and title are set.
    const std::vector<std::string> steps = {
        "InitializeTVAPI() = handle",
        "InitTVCapture(" + std::to_string(layout) + ", 1) = 0 TVAPI_OK",
        "SetInputMode(0) = 0 TVAPI_OK",
        "SetChannel(9, 6) = 0 TVAPI_OK",
        "StartPreview() = 0 TVAPI_OK",
        "SetVoiceMode(16) = 0 TVAPI_OK",
        "SetChannelVisible(1) = 0 TVAPI_OK",
        "SetTitleBGColor(0x3C2850) = 0 TVAPI_OK",
        "DisplayTitle(\"news\") = 0 TVAPI_OK",
        "GetStillPicture(" + std::to_string(width * height * 3) + ") = 0 TVAPI_OK"};
    // Guards the range below, which would run past the end if the tool had stopped early.
    ASSERT_GE(r.lines.size(), steps.size());
    EXPECT_EQ(std::vector<std::string>(r.lines.begin(), r.lines.begin() + steps.size()), steps) << r.text;
    EXPECT_TRUE(r.has("StopPreview() = 0 TVAPI_OK")) << r.text;
    EXPECT_TRUE(r.has("CloseTVCapture() = 0 TVAPI_OK")) << r.text;
    // The three widths are multiples of 4, so the rows need no padding: 640 x 480 x 3 + 54 =
    // 921654 bytes. Asserting the size first also ensures that the 54 header bytes can be read.
    ASSERT_EQ(size(still), 54u + width * height * 3u);
    std::ifstream in(still, std::ios::binary);
    unsigned char h[54];
    in.read(reinterpret_cast<char*>(h), sizeof h);
    // Assembles the little-endian fields byte by byte, since some of them, such as the one at
    // offset 2, are not aligned for a 32-bit read.
    auto u32 = [&](int at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 |
               uint32_t(h[at + 3]) << 24;
    };
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(u32(2), 54u + width * height * 3u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), uint32_t(width));
    EXPECT_EQ(u32(22), uint32_t(height));  // positive: bottom-up
    EXPECT_EQ(h[28], 24);
    EXPECT_EQ(u32(34), uint32_t(width * height * 3));
}

// Layout 3 is absent because asking it for a still is a usage error.
INSTANTIATE_TEST_SUITE_P(Layouts, TvHostStill, testing::Values(0, 1, 2));

TEST_F(TvHost, RecordsForTheSecondsAskedWithThumbnailsThenPlaysTheRecording) {
    const std::string file = path("rec.mpg");
    Result r = run(
        {"record", "-o", file, "--seconds", "3", "--kbps", "4000", "--quality", "2", "--thumbnails", "2"});
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_TRUE(r.has("StartCaptureToHDD(\"" + file + "\", 4000, 224000, 2, 1, 2) = 0 TVAPI_OK")) << r.text;
    // The last report counts, because the duration grows while the recording runs.
    EXPECT_NEAR(lastSeconds(r, "GetDuration = "), 3.0, 0.06) << r.text;
    const int stop = r.find("StopCaptureToHDD(2, 2) = 0 TVAPI_OK");
    // Asserted before stop is used as a starting point: the preview has to end after the recording
    // does.
    ASSERT_GE(stop, 0) << r.text;
    EXPECT_GE(r.find("StopPreview() = 0 TVAPI_OK", stop), stop);
    EXPECT_GT(size(file), 100000u);
    EXPECT_GT(size(path("rec_0.bmp")), 54u);
    EXPECT_GT(size(path("rec_1.bmp")), 54u);
    // Two thumbnails were asked for, numbered from 0, so a file with the number 2 must not exist.
    EXPECT_EQ(size(path("rec_2.bmp")), 0u);
    // Decodes the whole recording and throws the pictures away. With -xerror a decoding error ends
    // the run, and 2>&1 brings its message into the compared result.
    EXPECT_EQ(testsupport::run("ffmpeg -v error -xerror -i '" + file + "' -f null - 2>&1"),
              testsupport::passing());

    r = run({"play", file, "--seconds", "2", "--seek", "1", "--speed", "100", "--voice", "main"});
    ASSERT_EQ(r.status, 0) << r.text;
    // The seek of 1 s arrives as 10000000, so positions are in units of 100 ns. Pausing, seeking
    // and setting the speed all come before StartFilePlay, so playback begins at the wanted place.
    const std::vector<std::string> steps = {"InitFilePlay(\"" + file + "\", 1) = 0 TVAPI_OK",
                                            "PauseFilePlay() = 0 TVAPI_OK",
                                            "SetPlayingPosition(10000000, 1, 1) = 0 TVAPI_OK",
                                            "SetPlayingSpeed(100) = 0 TVAPI_OK",
                                            "StartFilePlay() = 0 TVAPI_OK",
                                            "SetVoiceMode(1) = 0 TVAPI_OK"};
    EXPECT_EQ(std::vector<std::string>(r.lines.begin() + 1, r.lines.begin() + 1 + steps.size()), steps)
        << r.text;
    const std::regex report("position ([0-9.]+) s duration ([0-9.]+) s");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.lines[r.find("position ")], m, report)) << r.text;
    // Playback began at 1 s, so even the first report must already be past that point.
    EXPECT_GE(std::stod(m[1]), 1.5) << r.text;  // from the seek on
    EXPECT_NEAR(std::stod(m[2]), 3.0, 0.2) << r.text;
    EXPECT_GE(r.find("StopFilePlay() = 0 TVAPI_OK"), 0) << r.text;
    EXPECT_GE(r.find("CloseFilePlay() = 0 TVAPI_OK"), 0) << r.text;
}

TEST_F(TvHost, RecordsWithoutAPictureOnTheRecordOnlyGraph) {
    const std::string file = path("rec.mpg");
    const Result r = run({"record", "-o", file, "--seconds", "2", "--record-only", "--channel", "8"});
    ASSERT_EQ(r.status, 0) << r.text;
    // The file and rates go into the init call here, which is why StartCaptureToHDDEx takes no
    // arguments. Without --kbps the rate is 6000.
    EXPECT_TRUE(r.has("InitTVCaptureEx(\"" + file + "\", 6000, 224000, 2, 0) = 0 TVAPI_OK")) << r.text;
    // Without --disp the displayed number follows the tuned one.
    EXPECT_TRUE(r.has("SetChannel(8, 8) = 0 TVAPI_OK")) << r.text;
    EXPECT_TRUE(r.has("StartCaptureToHDDEx() = 0 TVAPI_OK")) << r.text;
    EXPECT_NEAR(lastSeconds(r, "GetDuration = "), 2.0, 0.04) << r.text;
    EXPECT_GE(r.find("StopCaptureToHDD(0, 2) = 0 TVAPI_OK"), 0) << r.text;
    // No preview was started on this graph, so none may be stopped.
    EXPECT_EQ(r.find("StopPreview"), -1) << r.text;
    EXPECT_GT(size(file), 50000u);
}

TEST_F(TvHost, ARecordingIntoAnUnwritableFolderFailsAndNamesTheCall) {
    // A folder even root cannot write to, else one without write permission.
    std::string folder = "/proc/tvhost-no-folder";
    // Root is not held back by permission bits, so the locked folder serves other users only.
    if (geteuid() != 0) {
        folder = path("locked");
        std::filesystem::create_directory(folder);
        chmod(folder.c_str(), 0555);
    }
    const Result r = run({"record", "-o", folder + "/rec.mpg", "--seconds", "1"});
    EXPECT_EQ(r.status, 1) << r.text;
    ASSERT_FALSE(r.lines.empty());
    // Only the call's name is fixed; the code after it is left open. The message has to be the
    // last line, after the closing calls.
    EXPECT_EQ(r.lines.back().rfind("tvhost: failed: StartCaptureToHDD returned ", 0), 0u) << r.text;
    // The failure must still take the tool through its closing calls, or the capture and the
    // handle would stay open.
    EXPECT_GE(r.find("CloseTVCapture() = 0 TVAPI_OK"), 0) << r.text;
    EXPECT_GE(r.find("UnintializeTVAPI() = 0 TVAPI_OK"), 0) << r.text;
}

TEST_F(TvHost, TimeShiftPausesSeeksBackAndCatchesUpToFiveSecondsBehind) {
    const std::string file = path("buffer.mpg");
    const Result r =
        run({"timeshift", "-o", file, "--seconds", "6", "--pause", "1", "--rewind", "1", "--catch-up"});
    ASSERT_EQ(r.status, 0) << r.text;
    // The player is opened only after the recorder has run for 3000 ms, so that the buffer already
    // holds something to play. Channel 4 and 4000 are the values used when no option sets them.
    const std::vector<std::string> start = {
        "InitTimeShiftRecord(\"" + file + "\", 4000, 224000, 2, 0) = 0 TVAPI_OK",
        "SetInputMode(0) = 0 TVAPI_OK",
        "SetChannel(4, 4) = 0 TVAPI_OK",
        "StartTimeShiftRecord() = 0 TVAPI_OK",
        "waiting 3000 ms",
        "InitTimeShiftPlay(\"" + file + "\", 1) = 0 TVAPI_OK",
        "StartTimeShiftPlay() = 0 TVAPI_OK"};
    EXPECT_EQ(std::vector<std::string>(r.lines.begin() + 1, r.lines.begin() + 1 + start.size()), start)
        << r.text;
    // Each search starts at the result of the one before, so the indices prove the order: pause,
    // resume, rewind, catch-up.
    const int pause = r.find("PauseTimeShiftPlay() = 0 TVAPI_OK");
    const int resume = r.find("StartTimeShiftPlay() = 0 TVAPI_OK", pause);
    const int rewind = r.find("SetPlayingPosition(", resume);
    // Starts one line later, or it would find the rewind's own call again.
    const int catchUp = r.find("SetPlayingPosition(", rewind + 1);
    ASSERT_TRUE(pause > 0 && resume > pause && rewind > resume && catchUp > rewind) << r.text;
    // After the catch-up every report is 5 s behind the recorder.
    const std::regex report("position ([0-9.]+) s duration ([0-9.]+) s delay ([0-9.-]+) s");
    int reports = 0;
    for (size_t i = static_cast<size_t>(catchUp) + 1; i < r.lines.size(); ++i) {
        std::smatch m;
        // Lines of other kinds are passed over; only reports with a delay are judged.
        if (!std::regex_match(r.lines[i], m, report)) continue;
        ++reports;
        EXPECT_NEAR(std::stod(m[3]), 5.0, 1.0) << r.lines[i];
    }
    // Without this the test would pass if no report followed the catch-up at all.
    EXPECT_GE(reports, 1) << r.text;
    const std::vector<std::string> stop = {
        "StopTimeShiftPlay() = 0 TVAPI_OK", "StopTimeShiftRecord() = 0 TVAPI_OK",
        "CloseTimeShiftPlay() = 0 TVAPI_OK", "CloseTimeShiftRecord(0, 2) = 0 TVAPI_OK",
        "UnintializeTVAPI() = 0 TVAPI_OK"};
    std::vector<std::string> calls;
    // Keeps only the lines with a call's result, so position reports in between do not disturb the
    // comparison. If the first call is missing, the index is huge, the list stays empty and the
    // comparison fails.
    for (size_t i = static_cast<size_t>(r.find("StopTimeShiftPlay")); i < r.lines.size(); ++i)
        if (r.lines[i].find(" = ") != std::string::npos) calls.push_back(r.lines[i]);
    // Both halves are stopped before either is closed, the player first each time.
    EXPECT_EQ(calls, stop) << r.text;
}

TEST_F(TvHost, SurfSavesAPictureOfEachChannel) {
    const Result r = run({"surf", "--channels", "1,4", "-o", dir.path(), "--label"});
    ASSERT_EQ(r.status, 0) << r.text;
    std::smatch m;
    const int at = r.find("format ");
    ASSERT_GE(at, 0) << r.text;
    ASSERT_TRUE(std::regex_match(r.lines[at], m, std::regex("format ([0-9]+)x([0-9]+) 24 bits"))) << r.text;
    // The size comes from the printed format and not from a constant, so the check follows
    // whatever picture size the card reports.
    const uintmax_t bytes = 54u + std::stoul(m[1]) * std::stoul(m[2]) * 3u;
    for (int channel : {1, 4}) {
        const std::string c = std::to_string(channel);
        EXPECT_TRUE(r.has("SetChannel(" + c + ", " + c + ") = 0 TVAPI_OK")) << r.text;
        EXPECT_EQ(size(path("channel-" + c + ".bmp")), bytes);
    }
    // Counted from the end: two more lines follow the stop. A shorter output yields an empty
    // string and fails without reading out of range.
    EXPECT_EQ(r.lines.size() >= 3 ? r.lines[r.lines.size() - 3] : "", "StopTVSurf() = 0 TVAPI_OK") << r.text;
    EXPECT_TRUE(r.has("CloseTVSurf() = 0 TVAPI_OK")) << r.text;
}

TEST_F(TvHost, SoundListsTheDevicesAndRegistersOne) {
    Result r = run({"sound", "--register", "0"});
    ASSERT_EQ(r.status, 0) << r.text;
    // The enumeration is the first line and the registration the last, so this command prints no
    // opening or closing of a handle around them.
    EXPECT_EQ(r.lines.at(0).rfind("EnumerateAudioDevices(16) = 0 TVAPI_OK", 0), 0u) << r.text;
    EXPECT_TRUE(r.has("entry 0: mixer \"Crystal Simulated Audio\" video line \"AUX\" line \"Line\""))
        << r.text;
    EXPECT_EQ(r.lines.back(), "RegisterAudioDevice(0) = 0 TVAPI_OK");
    // The names the next handle reads.
    platform::HKEY key = nullptr;
    // Read in the test's own process, so the check does not rely on what the tool says it stored.
    ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "Software\\Vantrelle\\Pellix\\Gantrel", 0,
                                     platform::KEY_READ, &key),
              platform::ERROR_SUCCESS);
    char value[64] = {};
    platform::DWORD type = 0, length = sizeof value;
    // Only expected, not asserted, so the key is closed even when the query fails; value then
    // stays an empty string.
    EXPECT_EQ(platform::RegQueryValueEx(key, "AudioCapture", &type, reinterpret_cast<platform::BYTE*>(value),
                                        &length),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
    EXPECT_STREQ(value, "Crystal Simulated Audio");

    // Entry 7 is a well-formed number that names no device. That is a failed run with status 1,
    // not bad usage with status 2.
    r = run({"sound", "--register", "7"});
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_EQ(r.lines.back(), "tvhost: failed: no sound device entry 7");
}

}  // namespace
