/*
 * Finds one wake alarm configuration file, checks who could have written it, and parses it into a
 * plain struct. The user's path is tried before the system's, and the choice is final: a user file
 * that exists but is refused yields an empty configuration, with no fallback to the system's.
 * Parsing starts only after the opened descriptor has passed the type, owner and mode checks.
 */
#include "power/WakeAlarmConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "power/WakeAlarmBackend.h"

namespace platform_impl {
namespace {

std::string trimmed(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(" \t\r") - b + 1);
}

std::string userConfigPath(const platform::WakeAlarmSystem& system) {
    if (!system.userConfig.empty()) return system.userConfig;
    // A relative value is ignored and the next variable is tried, so the path never depends on the
    // working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/pellix/wakealarm.conf";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::string(home) + "/.config/pellix/wakealarm.conf";
    return "";
}

}  // namespace

WakeAlarmConfig readWakeAlarmConfig(const platform::WakeAlarmSystem& system) {
    WakeAlarmConfig config;
    const std::string user = userConfigPath(system);
    bool isUser = true;
    std::string path = user;
    struct stat st {};
    // lstat looks at the link itself, so even a dangling symbolic link counts as an existing user
    // file and is then turned down by the O_NOFOLLOW open.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        path = system.systemConfig;
        isUser = false;
        if (::lstat(path.c_str(), &st) != 0) return config;
    }
    const std::string label = "configuration";
    // Opened without following a link, then judged by what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        alarmLog(label, "cannot read %s (%s): not used", path.c_str(), std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return config;
    }
    const bool ownerOk = isUser ? (st.st_uid == ::geteuid() || st.st_uid == 0) : st.st_uid == 0;
    // Mode 0644 passes; 0664 has the group write bit (0664 & 0022 = 0020) and is refused.
    if (!S_ISREG(st.st_mode) || !ownerOk || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        alarmLog(label, "%s may be written by others than %s: refused", path.c_str(),
                 isUser ? "its owner" : "root");
        ::close(fd);
        return config;
    }
    std::string text;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
        text.append(buffer, size_t(n));
    ::close(fd);

    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        // The first '=' splits the line, so "command = /bin/x a=b # note" gives the key "command"
        // and the value "/bin/x a=b". A repeated key overwrites the earlier value.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if (key == "backend")
            config.backend = value;
        else if (key == "rtc")
            config.rtcPath = value;
        else if (key == "command")
            config.command = value;
        else if (key == "cancel")
            config.cancelCommand = value;
        else
            alarmLog(label, "%s: unknown key \"%s\"", path.c_str(), key.c_str());
    }
    return config;
}

}  // namespace platform_impl
