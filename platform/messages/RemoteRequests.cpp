// What this process answers to the requests of others: from the receiver thread, which never
// waits for a window's thread (a send is queued for it, and that thread answers it).
#include <algorithm>
#include <cstring>

#include "clock/Clock.h"
#include "messages/CrossProcess.h"
#include "messages/ThreadQueue.h"
#include "messages/WindowTable.h"

namespace platform_impl {
namespace {

using namespace platform;
using wire::Frame;

// At most kTextSize - 1 bytes, never cutting a UTF-8 character, and nothing after a NUL.
void putText(char (&to)[wire::kTextSize], const std::string& text) {
    size_t size = std::strlen(text.c_str());
    size_t n = std::min(size, size_t(wire::kTextSize - 1));
    // The byte at n is the first one left out. While it is a continuation byte (10xxxxxx) the cut
    // lies inside a character, so n steps back to that character's first byte, and the whole
    // character is dropped: with a three-byte character whose third byte falls at n, n goes down
    // by two.
    if (n < size)
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(to, text.data(), n);
}

// Null for a handle of another process, an unknown one or a window already destroyed, so the cases
// below need a single test.
std::shared_ptr<Window> ownWindow(uint64_t handle) {
    HWND hwnd = handleOf(handle);
    if (isRemote(hwnd)) return nullptr;
    auto w = lookupWindow(hwnd);
    return w && w->alive.load() ? w : nullptr;
}

// Holds the window's lock for the whole copy, so the rectangle, names and flags belong to one
// moment. The frame has no fields of its own for these values: remoteWindow() reads message as the
// thread, lParam as the parent and result as the native id, and both sides must change together.
void describe(const Window& w, Frame& reply) {
    std::lock_guard lock(w.mutex);
    reply.message = w.ownerTid;
    reply.flags = (w.visible ? wire::kInfoVisible : 0) | (w.enabled ? wire::kInfoEnabled : 0) |
                  (w.parent ? wire::kInfoChild : 0);
    reply.lParam = LPARAM(w.parent);
    reply.result = LRESULT(w.nativeId);
    reply.rect[0] = w.rect.left;
    reply.rect[1] = w.rect.top;
    reply.rect[2] = w.rect.right;
    reply.rect[3] = w.rect.bottom;
    putText(reply.className, w.className);
    putText(reply.caption, w.caption);
}

void list(const Frame& request, const AnswerFrame& answer) {
    auto windows = allWindows();
    // Runs from the back, and kListNewest stops at the first match, so this relies on allWindows()
    // giving the newest window last.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const Window& w = **it;
        if (w.parent || !w.alive.load()) continue;
        {
            std::lock_guard lock(w.mutex);
            if ((request.flags & wire::kListClass) && !equalsIgnoringCase(w.className, request.className))
                continue;
            if ((request.flags & wire::kListCaption) && !equalsIgnoringCase(w.caption, request.caption))
                continue;
        }
        Frame item = wire::frame(wire::kItem, request.callId);
        item.handle = w.id;
        item.result = w.createdNs;
        // One frame per window; the closing kReply comes from serveRequest() after this returns,
        // also when nothing matched.
        answer(item);
        if (request.flags & wire::kListNewest) break;
    }
}

}  // namespace

// Each request gets one kReply with its callId, kList after its items. A kSend is the exception in
// timing: its reply comes later, from whichever thread completes the record.
void serveRequest(const Frame& request, const AnswerFrame& answer) {
    Frame reply = wire::frame(wire::kReply, request.callId);
    reply.handle = request.handle;
    // Here result carries the caller's deadline on the real clock, and 0 means there is none.
    if (request.result && realNowNs() > request.result) {  // read too late: its caller has given up
        reply.status = wire::kFailed;
        answer(reply);
        return;
    }
    auto w = request.handle ? ownWindow(request.handle) : nullptr;
    HWND hwnd = handleOf(request.handle);
    switch (request.kind) {
        case wire::kPost:
            // Tested before the window, so such a message gives kRefused even when the window does
            // not exist.
            if (wire::carriesPointer(request.message))
                reply.status = wire::kRefused;
            else if (!w ||
                     !w->queue->post(MSG{hwnd, request.message, request.wParam, request.lParam, tickCount()},
                                     w.get()))
                reply.status = wire::kNoWindow;
            else
                reply.result = 1;
            break;
        case wire::kSend: {
            if (wire::carriesPointer(request.message)) {
                reply.status = wire::kRefused;
                break;
            }
            if (!w) {
                reply.status = wire::kNoWindow;
                break;
            }
            // The callback holds copies of answer and reply, because this function has returned by
            // the time the window's thread runs it.
            auto record =
                std::make_shared<SendRecord>(hwnd, request.message, request.wParam, request.lParam,
                                             [answer, reply](bool delivered, LRESULT result) mutable {
                                                 reply.status = delivered ? wire::kOk : wire::kFailed;
                                                 reply.result = delivered ? result : 0;
                                                 answer(reply);
                                             });
            // A queue whose thread has ended takes no record; completing it here sends kFailed
            // through the same callback.
            if (!w->queue->send(record)) record->complete(false, 0);
            // Returns past the common answer below, which would otherwise send a second reply for
            // this call.
            return;
        }
        case wire::kInfo:
            if (w)
                describe(*w, reply);
            else
                reply.status = wire::kNoWindow;
            break;
        case wire::kList:
            list(request, answer);
            break;
        case wire::kForeground:
            if (w)
                bringToFront(hwnd);
            else
                reply.status = wire::kNoWindow;
            break;
        default:
            reply.status = wire::kRefused;
            break;
    }
    answer(reply);
}

}  // namespace platform_impl
