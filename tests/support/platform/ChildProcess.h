#pragma once
// A child process started from a program file and arguments (no shell), with its standard output
// read line by line, for tests that need a second process.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
  public:
    // Starts `program` with `arguments`; `environment` entries ("NAME=value") are added to ours.
    // With `withErrors` its standard error is read too, mixed into the output.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {}, bool withErrors = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The next line of its output without the newline; false at the end of the output.
    bool readLine(std::string& line);
    // The rest of its output.
    std::string readAll();
    void kill(int signal);
    // Its exit code, or 128 + the signal that ended it.
    int wait();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
    bool waited_ = false;
    int status_ = 0;
};

}  // namespace testsupport
