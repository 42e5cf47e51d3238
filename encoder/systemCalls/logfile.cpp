/*
 * Formats each message into a stack buffer and passes it to writeLogText, which under one mutex
 * sends it to standard output or to a file. The name selects the target and the file is opened by
 * the first line that needs it, so the name has to be set before logging starts.
 */
#include "systemCalls/logfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "systemCalls/files.h"
#include "systemCalls/textbuffer.h"

namespace quenmark {

namespace {

// Library-wide: every stage thread writes to the one log.
std::mutex logMutex;
char logName[kTextBufferSize] = "";
FileHandle logHandle = kInvalidFile;

void writeLogText(const char* text) {
    std::lock_guard lock(logMutex);
    if (logName[0] == '\0') {
        std::fputs(text, stdout);
        std::fflush(stdout);
        return;
    }
    // Mode 2 truncates, so the handle is kept between lines; reopening for each line would wipe
    // the earlier ones.
    if (logHandle == kInvalidFile) logHandle = fileOpen(logName, 2);
    if (logHandle == kInvalidFile) return;  // a log that cannot be written loses the line
    fileWriteString(logHandle, text);
}

}  // namespace

// A handle that is already open stays in use, so switching files takes closeLogfile first and the
// new name second, as closing empties the name.
void setLogfileName(const char* name) {
    std::lock_guard lock(logMutex);
    copyText(logName, sizeof logName, name);
}

void closeLogfile() {
    std::lock_guard lock(logMutex);
    fileClose(logHandle);
    logHandle = kInvalidFile;
    logName[0] = '\0';
}

int printLogfile(const char* format, ...) {
    char text[kTextBufferSize];
    va_list args;
    va_start(args, format);
    size_t n = formatText(text, sizeof text, format, args);
    va_end(args);
    writeLogText(text);
    return static_cast<int>(n);
}

void printError(const char* function, const char* format, ...) {
    // A failing log must not report itself.
    if (function != nullptr && std::strcmp(function, "printLogfile") == 0) return;
    char text[kTextBufferSize];
    size_t used = formatTextf(text, sizeof text, "ERROR in %s: ", function ? function : "");
    va_list args;
    va_start(args, format);
    used += formatText(text + used, sizeof text - used, format, args);
    va_end(args);
    // Newline and NUL both need room: at 258 characters they just fit, at 259 the text goes out as
    // it is.
    if (used + 1 < sizeof text) {
        text[used++] = '\n';
        text[used] = '\0';
    }
    writeLogText(text);
}

}  // namespace quenmark
