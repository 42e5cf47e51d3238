/*
 * Wraps the POSIX open, write and close calls and reports failure through return values. Text is
 * expanded to CR LF in a stack buffer and then takes the same write loop as raw bytes.
 */
#include "systemCalls/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace quenmark {

FileHandle fileOpen(const char* name, int mode) {
    if (mode != 2 || name == nullptr || *name == '\0') return kInvalidFile;
    int fd;
    do {
        fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kInvalidFile : fd;
}

void fileClose(FileHandle handle) {
    if (handle != kInvalidFile) ::close(handle);
}

int fileWriteMemory(FileHandle handle, const void* data, size_t length) {
    if (handle == kInvalidFile) return -2;
    // The count is returned as an int, so a longer block is refused before anything is written.
    if (data == nullptr || length > INT_MAX) return -1;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(handle, p + done, length - done);
        if (n < 0) {
            // A call interrupted by a signal is repeated, while a partial write only advances done
            // and the loop sends the rest.
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

int fileWriteString(FileHandle handle, const char* text) {
    if (handle == kInvalidFile) return -2;
    if (text == nullptr) return -1;
    char buffer[258];
    size_t used = 0;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') {
            // CR and LF must fit together: with 257 bytes used, a newline ends the text instead of
            // leaving a lone CR.
            if (used + 2 > sizeof buffer) break;
            buffer[used++] = '\r';
        } else if (used + 1 > sizeof buffer) {
            break;
        }
        buffer[used++] = *c;
    }
    return fileWriteMemory(handle, buffer, used);
}

}  // namespace quenmark
