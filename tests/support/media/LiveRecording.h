#pragma once
// A recording that grows in real time, as the time-shift recorder writes it: the encoder's driver
// coding a paced test picture (ffmpeg at its native rate through a pipe) and a 1 kHz tone into a
// program stream. The picture source can be held (SIGSTOP) so that the file stops growing.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/Run.h"

extern char** environ;

namespace testsupport {

class LiveRecording {
  public:
    // Starts writing `file`: `seconds` of video and sound, in folder `dir`.
    LiveRecording(const std::string& dir, const std::string& file, int seconds) {
        const std::string tone = dir + "/tone.wav", pipe = dir + "/video.y4m";
        EXPECT_EQ(run("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=1000:sample_rate=48000 -ac 2 -t " +
                      std::to_string(seconds + 2) + " -c:a pcm_s16le -y '" + tone + "'")
                      .status,
                  0);
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        picture_ = spawn({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                          "testsrc2=size=720x480:rate=30000/1001", "-t", std::to_string(seconds), "-pix_fmt",
                          "yuv420p", "-f", "yuv4mpegpipe", "-y", pipe});
        encoder_ =
            spawn({QUENMARK_ENCODE, "--video", pipe, "--audio", tone, "-o", file, "--log", "/dev/null"});
    }
    ~LiveRecording() {
        for (pid_t p : {picture_, encoder_})
            if (p > 0) {
                ::kill(p, SIGCONT);
                ::kill(p, SIGTERM);
                ::waitpid(p, nullptr, 0);
            }
    }
    LiveRecording(const LiveRecording&) = delete;
    LiveRecording& operator=(const LiveRecording&) = delete;

    void Hold() { ::kill(picture_, SIGSTOP); }
    void Resume() { ::kill(picture_, SIGCONT); }
    // Waits for the writer to finish; its exit status, or -1 at the bound.
    int Finish(std::chrono::seconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        int status = -1;
        for (pid_t* p : {&picture_, &encoder_}) {
            while (*p > 0 && std::chrono::steady_clock::now() < end) {
                int s = 0;
                if (::waitpid(*p, &s, WNOHANG) == *p) {
                    status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
                    *p = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return picture_ < 0 && encoder_ < 0 ? status : -1;
    }

  private:
    static pid_t spawn(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0) << args[0];
        return pid;
    }

    pid_t picture_ = -1, encoder_ = -1;
};

}  // namespace testsupport
