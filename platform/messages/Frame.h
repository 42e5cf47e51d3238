#pragma once
// Inside the platform library (and its tests): the one frame that travels between the endpoints
// of two processes, in both directions. Every frame has this size, so a read gets one whole frame
// or the connection is bad; a connection that carries a bad frame is closed.

#include <cstdint>
#include <type_traits>

#include "messages/WindowTypes.h"

namespace platform_impl::wire {

inline constexpr uint32_t kMagic = 0x4D584C50;  // "PLXM"
inline constexpr uint16_t kVersion = 1;
inline constexpr int kTextSize = 256;  // class and caption: at most 255 bytes travel

// Requests, answered by the receiving endpoint's receiver thread, except kSend, which the
// window's own thread answers once its procedure has returned.
enum Kind : uint16_t {
    kPost = 1,        // handle, message, wParam, lParam
    kSend = 2,        // the same
    kInfo = 3,        // handle
    kList = 4,        // flags kList*, className, caption: top-level windows, newest first
    kForeground = 5,  // handle
    kIdleWait = 6,    // answered once the process has waited for input on an empty queue;
                      // with kIdleNow at once, kOk when it has and kFailed when not
    // Answers
    kReply = 0x81,  // status and result; for kInfo the window's state; the last answer to kList
    kItem = 0x82,   // one window of a kList answer: handle, result = creation time
};

enum Status : uint32_t { kOk = 0, kNoWindow = 1, kRefused = 2, kFailed = 3 };

inline constexpr uint32_t kListClass = 1;    // className must match
inline constexpr uint32_t kListCaption = 2;  // caption must match
inline constexpr uint32_t kListNewest = 4;   // only the newest match
inline constexpr uint32_t kIdleNow = 1;
inline constexpr uint32_t kInfoVisible = 1;
inline constexpr uint32_t kInfoEnabled = 2;
inline constexpr uint32_t kInfoChild = 4;

struct Frame {
    uint32_t magic;
    uint16_t version;
    uint16_t kind;
    uint32_t status;
    uint32_t message;  // kInfo reply: the owner thread's id
    uint64_t callId;   // chosen by the asker, echoed in every answer
    uint64_t handle;
    uint64_t wParam;
    int64_t lParam;  // kInfo reply: the parent's handle
    int64_t result;  // kInfo reply: the native window id; kPost, kForeground: done only until
                     // this boot time (ns, CLOCK_BOOTTIME), so what its caller gave up on is not done
    int32_t rect[4];
    uint32_t flags;
    uint32_t reserved;
    char className[kTextSize];
    char caption[kTextSize];
};
static_assert(sizeof(Frame) == 592 && std::is_trivially_copyable_v<Frame> &&
              std::is_standard_layout_v<Frame>);

// A frame with every field zero but magic, version, kind and call id.
Frame frame(Kind kind, uint64_t callId);

// Whether a frame is well formed as a request (what a receiver takes) or as an answer.
bool validRequest(const Frame& f);
bool validAnswer(const Frame& f);

// Messages whose parameters point into the sender's memory: they never leave their process.
bool carriesPointer(platform::UINT message);

}  // namespace platform_impl::wire
