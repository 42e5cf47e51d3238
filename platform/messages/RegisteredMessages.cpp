#include "messages/RegisteredMessages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/RuntimeFolder.h"

namespace platform {
namespace {

constexpr UINT kFirst = 0xC000;
constexpr UINT kLast = 0xFFFF;
constexpr const char* kTableName = "registered-messages";

// The user's table is a file in the runtime folder, one name a line, the number of a name being
// kFirst + its line: numbers follow the order of first registration by any process of the user.
// It only grows, so what a process has read once stays true; every change is made under flock.
// Without a usable runtime folder the numbers are this process's own, in the same order.
struct Names {
    std::mutex mutex;
    std::unordered_map<std::string, UINT> numbers;  // by the name in lower case
    uint32_t lines = 0;                             // names in the table (or given out here)
    int fd = -1;
    bool opened = false;
    off_t readUpTo = 0;   // bytes of the table already taken into `numbers`
    std::string partial;  // a last line not yet ended by its newline
};

Names& names() {
    static Names* n = new Names;
    return *n;
}

std::string foldCase(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return key;
}

void complain(const std::string& what, bool withError = true) {
    std::fprintf(stderr, "pellix: registered messages: %s%s%s\n", what.c_str(), withError ? ": " : "",
                 withError ? std::strerror(errno) : "");
}

// The table's descriptor, opened once; -1 when there is no shared table.
int openTable(Names& n) {
    if (n.opened) return n.fd;
    n.opened = true;
    const std::string& folder = runtimeFolder();
    if (folder.empty()) return -1;
    std::string path = folder + "/" + kTableName;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        complain(path + " is not a file of this user", fd < 0);
        if (fd >= 0) close(fd);
        fd = -2;  // refused: every registration fails, so no number can disagree with another process's
    }
    n.fd = fd;
    return fd;
}

// The number the next name gets; 0 once every number is taken.
UINT nextNumber(const Names& n) {
    return n.lines <= kLast - kFirst ? UINT(kFirst + n.lines) : 0;
}

UINT enter(Names& n, std::string_view line) {
    UINT number = nextNumber(n);
    ++n.lines;
    if (number) n.numbers.emplace(foldCase(line), number);  // a name twice keeps its first line
    return number;
}

// Takes in the lines other processes added since the last read (under the file lock).
bool readNew(Names& n) {
    char buffer[4096];
    for (;;) {
        ssize_t got = pread(n.fd, buffer, sizeof buffer, n.readUpTo);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        n.readUpTo += got;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                n.partial += buffer[i];
                continue;
            }
            enter(n, n.partial);
            n.partial.clear();
        }
    }
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

UINT registerShared(Names& n, const std::string& key, std::string_view name) {
    while (flock(n.fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        complain("lock");
        return 0;
    }
    UINT number = 0;
    if (!readNew(n)) {
        complain("read");
    } else if (auto it = n.numbers.find(key); it != n.numbers.end()) {
        number = it->second;
    } else if (n.lines + (n.partial.empty() ? 0 : 1) <= kLast - kFirst) {
        // A last line without its newline was cut short by a writer that died: it is ended here,
        // so it keeps the line (and number) every process reads it at.
        std::string text = n.partial.empty() ? "" : "\n";
        text.append(name);
        text += '\n';
        off_t end = lseek(n.fd, 0, SEEK_END);
        if (end == n.readUpTo && writeAll(n.fd, text)) {
            if (!n.partial.empty()) enter(n, n.partial);
            n.partial.clear();
            n.readUpTo = end + off_t(text.size());
            number = enter(n, name);
        } else {
            complain("write");
        }
    }
    flock(n.fd, LOCK_UN);
    return number;
}

}  // namespace

UINT RegisterWindowMessage(std::string_view name) {
    if (name.empty() || name.find('\n') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return 0;
    auto& n = names();
    std::string key = foldCase(name);
    std::lock_guard lock(n.mutex);
    if (auto it = n.numbers.find(key); it != n.numbers.end()) return it->second;
    int fd = openTable(n);
    if (fd >= 0) return registerShared(n, key, name);
    if (fd == -2) return 0;
    return enter(n, name);
}

}  // namespace platform
