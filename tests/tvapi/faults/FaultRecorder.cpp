// A recording in a process of its own, for the fault tests that kill it or fill its disk: layout 2's
// preview records 720x480 at 4 Mbit/s with 224 kbit/s sound through the capture library's exports
// and reports each step on standard output as it happens, on lines starting with "@".
//
//   fault-recorder --file F [--seconds S] [--fill-kb K --copy-to C] [--after F2]
//
// --fill-kb mounts a tmpfs of K KiB on F's folder in a mount namespace of this process (a user
// namespace when not root); where that is refused the file size is limited to K KiB instead, so a
// write fails the same way. --after records two seconds more into F2 once the first has stopped.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DefaultNames.h"
#include "Brisklet.h"
#include "GraphEvents.h"
#include "MediaSystem.h"
#include "platform/RecordingWindow.h"

namespace {

using namespace tvapi;
using Clock = std::chrono::steady_clock;

constexpr UINT kGraphMessage = 0x8042;

void say(const std::string& line) {
    std::printf("@%s\n", line.c_str());  // the encoder library prints lines of its own
    std::fflush(stdout);
}

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool writeMap(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A tmpfs of `kb` KiB on `dir`, seen by this process only. Must run before any thread starts.
bool mountSmallDisk(const std::string& dir, long kb) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (uid != 0) {
        writeMap("/proc/self/setgroups", "deny");
        if (!writeMap("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !writeMap("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(kb) + "k";
    return ::mount("faults", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

bool stillShows(tag_TVAPI_HANDLE* handle) {
    std::vector<uint8_t> picture(720 * 480 * 3);
    return GetStillPicture(handle, picture.data(), static_cast<uint32_t>(picture.size())) == TVAPI_OK;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, copyTo, after;
    double seconds = 1e9;
    long fillKb = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--file") file = value;
        else if (option == "--seconds") seconds = std::stod(value);
        else if (option == "--fill-kb") fillKb = std::stol(value);
        else if (option == "--copy-to") copyTo = value;
        else if (option == "--after") after = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (file.empty()) return 2;
    if (fillKb > 0) {
        if (mountSmallDisk(std::filesystem::path(file).parent_path().string(), fillKb)) {
            say("fill tmpfs");
        } else {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            const rlimit limit{static_cast<rlim_t>(fillKb) * 1024, static_cast<rlim_t>(fillKb) * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
            say("fill rlimit");
        }
    }
    if (media::InitializeMedia() != media::S_OK) return 3;

    platform::RecordingWindow host;
    tag_TVAPI_HANDLE handle;
    SetDefaultNames(&handle);
    if (InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X480, 0) != TVAPI_OK ||
        SetNotification_C(&handle, host.hwnd(), kGraphMessage, 0) != TVAPI_OK ||
        StartPreview(&handle) != TVAPI_OK)
        return 4;
    const auto started = Clock::now();
    const uint32_t start = StartCaptureToHDD(&handle, file.c_str(), 4000, 224000, 2, 0, 0);
    say("start " + std::to_string(start) + " " + std::to_string(msSince(started)));
    if (start != TVAPI_OK) return 5;

    // Until the time is up or the graph aborts (other graph events are read past).
    const auto end = started + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    bool aborted = false;
    while (!aborted && Clock::now() < end) {
        const size_t seen = host.count(kGraphMessage);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (!host.waitFor(kGraphMessage, seen + 1, std::min(left, std::chrono::milliseconds(200)))) continue;
        for (const auto& m : host.messages(kGraphMessage))
            if (m.wParam == static_cast<WPARAM>(media::EC_ERRORABORT)) aborted = true;
    }
    if (aborted) say("abort " + std::to_string(msSince(started)));

    const auto stopping = Clock::now();
    const uint32_t stop = StopCaptureToHDD(&handle, 0, 2);
    say("stop " + std::to_string(stop) + " " + std::to_string(msSince(stopping)));
    say(stillShows(&handle) ? "preview-shows" : "preview-dark");

    if (!copyTo.empty()) {
        std::error_code error;
        std::filesystem::copy_file(file, copyTo, std::filesystem::copy_options::overwrite_existing, error);
        say("copied " + std::to_string(error ? -1 : static_cast<long long>(std::filesystem::file_size(copyTo))));
    }
    if (!after.empty()) {
        const uint32_t again = StartCaptureToHDD(&handle, after.c_str(), 4000, 224000, 2, 0, 0);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const uint32_t stopped = again == TVAPI_OK ? StopCaptureToHDD(&handle, 0, 2) : again;
        say("after " + std::to_string(again) + " " + std::to_string(stopped));
    }
    StopPreview(&handle);
    CloseTVCapture(&handle);
    say("done");
    return 0;
}
