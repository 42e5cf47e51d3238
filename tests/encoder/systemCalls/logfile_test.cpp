/*
 * Writes through the file functions and the logger, then reads the files back byte for byte.
 * Strings go out with each LF turned into CR LF and are cut at 258 characters per write, in plain
 * files and in the log alike. The logger keeps its file name and open file between calls, so the
 * tests set a name, print, and close the log before they read it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Files.h"
#include "support/TempDir.h"
#include "systemCalls/files.h"
#include "systemCalls/logfile.h"

using namespace quenmark;
using testsupport::readFile;

TEST(Files, ResultCodesAndModes) {
    testsupport::TempDir dir;
    const std::filesystem::path path = dir.file("files.bin");
    // Mode 1 needs an existing file, whereas mode 2 below creates it.
    EXPECT_EQ(fileOpen(path.c_str(), 1), kInvalidFile);
    EXPECT_EQ(fileWriteMemory(kInvalidFile, "x", 1), -2);
    EXPECT_EQ(fileWriteString(kInvalidFile, "x"), -2);
    FileHandle f = fileOpen(path.c_str(), 2);
    ASSERT_NE(f, kInvalidFile);
    // Null data gives -1 and an invalid handle -2, so a caller can tell the two apart.
    EXPECT_EQ(fileWriteMemory(f, nullptr, 1), -1);
    EXPECT_EQ(fileWriteString(f, nullptr), -1);
    EXPECT_EQ(fileWriteMemory(f, "abc", 3), 3);
    // The result counts characters after CR insertion: 4 become 6. fileWriteMemory adds nothing.
    EXPECT_EQ(fileWriteString(f, "x\ny\n"), 6);
    fileClose(f);
    fileClose(kInvalidFile);
    EXPECT_EQ(readFile(path), "abcx\r\ny\r\n");
    EXPECT_EQ(fileOpen("/nonexistent-dir/x", 2), kInvalidFile);
}

TEST(Files, CrInsertionCutsAt258Characters) {
    testsupport::TempDir dir;
    const std::filesystem::path path = dir.file("cut.bin");
    FileHandle f = fileOpen(path.c_str(), 2);
    ASSERT_NE(f, kInvalidFile);
    std::string text(200, '\n');  // 400 characters once every LF is CR LF
    EXPECT_EQ(fileWriteString(f, text.c_str()), 258);
    std::string plain(300, 'a');
    EXPECT_EQ(fileWriteString(f, plain.c_str()), 258);
    fileClose(f);
    std::string written = readFile(path);
    EXPECT_EQ(written.size(), 516u);
    std::string crlf;
    // 129 pairs of CR LF are exactly the 258 characters that fit, so the cut falls between pairs.
    for (int i = 0; i < 129; ++i)
        crlf += "\r\n";
    EXPECT_EQ(written.substr(0, 258), crlf);
    EXPECT_EQ(written.substr(258), std::string(258, 'a'));
}

TEST(Log, EmptyNameWritesToStandardOutput) {
    closeLogfile();
    testing::internal::CaptureStdout();
    printLogfile("speed %d\n", 42);
    printError("encode_init", "bad %s\n", "rate");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "speed 42\nERROR in encode_init: bad rate\n\n");
}

TEST(Log, EachRunStartsANewFileAndErrorLinesAreCrLf) {
    testsupport::TempDir dir;
    const std::filesystem::path path = dir.file("run.log");
    setLogfileName(path.c_str());
    printLogfile("first run\n");
    closeLogfile();
    // Naming the same path again starts the file afresh, which is why "first run" is absent below.
    setLogfileName(path.c_str());
    printError("encode_init", "For audio bitrate = %d kbps, mode must be MONO\n", 48);
    // An error reported under the name printLogfile is dropped and leaves no line.
    printError("printLogfile", "never written\n");
    // The argument "%d" must come out as it is: the finished text is not used as a format again.
    printError("f", "100%% sure %s\n", "%d");
    closeLogfile();
    EXPECT_EQ(readFile(path),
              "ERROR in encode_init: For audio bitrate = 48 kbps, mode must be MONO\r\n\r\n"
              "ERROR in f: 100% sure %d\r\n\r\n");
}

TEST(Log, LongTextsAreCutNotOverflowed) {
    testsupport::TempDir dir;
    const std::filesystem::path path = dir.file("long.log");
    setLogfileName(path.c_str());
    std::string huge(1000, 'z');
    // The return value is the length of the formatted text, itself cut to 259, and so is one more
    // than the 258 characters that reach the file.
    EXPECT_EQ(printLogfile("%s", huge.c_str()), 259);
    printError("fn", "%s", huge.c_str());
    closeLogfile();
    std::string written = readFile(path);
    EXPECT_EQ(written.size(), 258u + 258u);  // each write stops at 258 characters
}

TEST(Log, UnwritableLogLosesTheLineSilently) {
    setLogfileName("/nonexistent-dir/x.log");
    printLogfile("lost\n");
    closeLogfile();
}
