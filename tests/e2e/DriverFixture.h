#pragma once
// Runs quenmark-encode in a folder of its own. TVS_QUENMARK_ENCODE names another build of the
// driver to judge (an older one, to see a test fail before a mend).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"

class DriverFixture : public ::testing::Test {
  protected:
    static std::string driver() {
        const char* other = std::getenv("TVS_QUENMARK_ENCODE");
        return other && *other ? other : QUENMARK_ENCODE;
    }
    // Runs the driver with its log in the folder (unless the arguments name one); returns its
    // exit status. `input` is a command whose output goes to the driver's standard input.
    int encode(const std::string& arguments, const std::string& input = "") {
        const bool ownLog = arguments.find("--log") != std::string::npos;
        const std::string command = input + std::string(input.empty() ? "" : " | ") + wrapper + driver() +
                                    " " + arguments + (ownLog ? "" : " --log '" + dir + "/log.txt'") +
                                    " 2>'" + dir + "/stderr.txt'";
        const int status = testsupport::run(command).status;
        stderrText = testsupport::readFile(dir + "/stderr.txt");
        log = testsupport::readFile(dir + "/log.txt");
        return status;
    }
    std::string probe(const std::string& file, const std::string& entries) {
        return testsupport::capture("ffprobe -v error -show_entries " + entries + " -of default=nw=1:nk=1 '" +
                                    file + "'");
    }
    // Makes a file with ffmpeg; the test fails when it cannot.
    void make(const std::string& ffmpegArguments) {
        ASSERT_EQ(testsupport::run("ffmpeg -nostdin -v error -y " + ffmpegArguments).status, 0)
            << ffmpegArguments;
    }

    testsupport::TempDir temp;
    const std::string dir = temp.path();
    std::string stderrText, log;
    std::string wrapper;  // a command the driver runs under, e.g. a timeout
};
