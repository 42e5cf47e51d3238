/*
 * Sends warnings to a replaceable sink or to standard error; one mutex covers both swap and call,
 * so a sink must not call warn itself.
 */
#include "messages.h"

#include <cstdio>
#include <mutex>

namespace encodeDriver {

namespace {

std::mutex sinkMutex;
std::function<void(const std::string&)> sink;

}  // namespace

void warn(const std::string& text) {
    std::lock_guard lock(sinkMutex);
    if (sink)
        sink(text);
    else
        std::fprintf(stderr, "quenmark-encode: warning: %s\n", text.c_str());
}

void setWarningSink(std::function<void(const std::string&)> s) {
    std::lock_guard lock(sinkMutex);
    sink = std::move(s);
}

}  // namespace encodeDriver
