#pragma once
// The encoder log of one test, in a file of its own; the lines as written (CR LF endings).

#include <string>

#include "support/Files.h"
#include "support/TempDir.h"
#include "systemCalls/logfile.h"

namespace testsupport {

class LogCapture {
  public:
    LogCapture() : path_(dir_.file("log.txt")) { quenmark::setLogfileName(path_.c_str()); }
    ~LogCapture() { quenmark::closeLogfile(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Flushes by closing; the name stays set, so the next line starts the file anew.
    std::string text() {
        quenmark::closeLogfile();
        const std::string t = readFile(path_);
        quenmark::setLogfileName(path_.c_str());
        return t;
    }

  private:
    TempDir dir_;
    std::string path_;
};

}  // namespace testsupport
