#pragma once
// Program streams made by the encoder's driver for playback tests: the built-in moving pattern and
// 1 kHz tone, made once per driver build in the build tree (TVS_FIXTURE_DIR) and shared by every test process. A
// process writes a new one under a name of its own and renames it, so runs side by side never read a
// half-written file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/Run.h"

namespace testsupport {

// "<seconds>s<tag>.mpg" with the driver's defaults (720x480 at 29.97 Hz, 48 kHz stereo, 4 Mbit/s
// video) and the options given (named by `tag`); empty (and a test failure) when the driver fails.
inline std::string ProgramStream(int seconds, const std::string& options = "", const std::string& tag = "") {
    namespace fs = std::filesystem;
    const fs::path dir = TVS_FIXTURE_DIR;
    const fs::path file = dir / (std::to_string(seconds) + "s" + tag + ".mpg");
    std::error_code ec;
    // A file older than the driver was made by an earlier encoder: made again.
    if (fs::exists(file, ec) && fs::last_write_time(file, ec) >= fs::last_write_time(QUENMARK_ENCODE, ec))
        return file.string();
    fs::create_directories(dir, ec);
    const fs::path part = dir / (file.filename().string() + "." + std::to_string(::getpid()) + ".part");
    const std::string command = std::string(QUENMARK_ENCODE) + " -o '" + part.string() + "' --seconds " +
                                std::to_string(seconds) + " --log /dev/null " + options;
    const int status = run(command).status;
    if (status != 0) {
        ADD_FAILURE() << command << ": exit status " << status;
        return "";
    }
    fs::rename(part, file, ec);
    if (ec) {
        ADD_FAILURE() << "cannot rename " << part << ": " << ec.message();
        return "";
    }
    return file.string();
}

}  // namespace testsupport
