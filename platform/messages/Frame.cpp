/*
 * Builds the frames two endpoints exchange and judges the ones received. A frame starts zeroed,
 * and a request is refused when a field its kind does not use holds anything. Giving a kind a new
 * field therefore needs a matching change in validRequest or validAnswer.
 */
#include "messages/Frame.h"

#include <cstring>

#include "messages/MessageNumbers.h"

namespace platform_impl::wire {
namespace {

// Text fields end in a NUL and are zero after it, so no stray memory ever travels.
bool cleanText(const char (&text)[kTextSize]) {
    // The search stops at the field's size, so text filling all 256 bytes without a NUL fails
    // instead of being read past its end.
    const void* end = std::memchr(text, 0, kTextSize);
    if (!end) return false;
    for (const char* p = static_cast<const char*>(end); p < text + kTextSize; ++p)
        if (*p) return false;
    return true;
}

bool noText(const Frame& f) {
    return f.className[0] == 0 && f.caption[0] == 0 && cleanText(f.className) && cleanText(f.caption);
}

bool noRect(const Frame& f) {
    return f.rect[0] == 0 && f.rect[1] == 0 && f.rect[2] == 0 && f.rect[3] == 0;
}

bool header(const Frame& f) {
    return f.magic == kMagic && f.version == kVersion && f.reserved == 0;
}

}  // namespace

Frame frame(Kind kind, uint64_t callId) {
    Frame f;
    // Clears the whole text arrays too, as cleanText demands zeros after the NUL.
    std::memset(&f, 0, sizeof f);
    f.magic = kMagic;
    f.version = kVersion;
    f.kind = kind;
    f.callId = callId;
    return f;
}

bool validRequest(const Frame& f) {
    bool expires = f.kind == kPost || f.kind == kForeground;
    // A post or foreground request may carry its expiry time in result; the other kinds must leave
    // it 0, and a negative one is refused for all.
    if (!header(f) || f.status != 0 || (f.result != 0 && !expires) || f.result < 0 || !noRect(f))
        return false;
    switch (f.kind) {
        case kPost:
        case kSend:
            return f.handle != 0 && f.flags == 0 && noText(f);
        case kInfo:
        case kForeground:
            return f.handle != 0 && f.message == 0 && f.wParam == 0 && f.lParam == 0 && f.flags == 0 &&
                   noText(f);
        case kList:
            if (f.handle != 0 || f.message != 0 || f.wParam != 0 || f.lParam != 0) return false;
            if (f.flags & ~(kListClass | kListCaption | kListNewest)) return false;
            if (!cleanText(f.className) || !cleanText(f.caption)) return false;
            // Text without its flag is refused, while a flag with empty text passes: className
            // "Edit" with flags 0 fails, kListClass with an empty className is valid.
            return ((f.flags & kListClass) || !f.className[0]) && ((f.flags & kListCaption) || !f.caption[0]);
        case kIdleWait:
            return f.handle == 0 && f.message == 0 && f.wParam == 0 && f.lParam == 0 &&
                   (f.flags & ~kIdleNow) == 0 && noText(f);
        default:
            return false;
    }
}

bool validAnswer(const Frame& f) {
    if (!header(f) || f.status > kFailed) return false;
    if (f.kind == kItem) return f.status == kOk && f.handle != 0 && f.flags == 0 && noRect(f) && noText(f);
    return f.kind == kReply && (f.flags & ~(kInfoVisible | kInfoEnabled | kInfoChild)) == 0 &&
           cleanText(f.className) && cleanText(f.caption);
}

bool carriesPointer(platform::UINT message) {
    using namespace platform;
    return message == WM_CREATE || message == WM_SETTEXT || message == WM_GETTEXT || message == WM_COPYDATA ||
           message == WM_NOTIFY;
}

}  // namespace platform_impl::wire
