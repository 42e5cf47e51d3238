// The background channel scan: CTVInput::AutoTuning on a thread of its own, whose progress goes to
// the caller's window and whose end is posted there. The thread takes no lock of the handle, so a
// cancel made under csLock ends; the tuning lock only guards the request against a cancel or close.

#include <cstdio>

#include "Brisklet.h"
#include "CTVCapture.h"
#include "ModeCheck.h"
#include "NoThrow.h"
#include "messages/Messages.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

namespace tvapi {

namespace {

// The scan sees a cancel before its next channel, well within this.
constexpr uint32_t kTuningEndBoundMs = 10000;

// The thread's whole work; `capture` outlives it (EndTuning joins it first).
uint32_t RunTuning(CTVCapture& capture) {
    TuningRequest& t = capture.m_Tuning;
    const uint32_t rc = capture.m_TVInput.AutoTuning(t.list, t.count, t.input, t.notify, t.offset);
    const uint32_t stored = rc == TVAPI_OK              ? TVAPI_OK
                            : rc == TVAPI_ERR_CANCELLED ? TVAPI_ERR_CANCELLED
                                                        : TVAPI_ERR_GET;
    HWND notify = nullptr;
    UINT message = 0;
    {
        std::lock_guard lock(t.lock);
        t.scanning = false;
        // A cancel that came after the scan's last look at it would stop the next scan at once.
        capture.m_TVInput.ClearCancelAutoTuning();
        t.result = stored;
        notify = t.notify;
        message = t.message;
    }
    // A cancelled scan ends silently; the caller that cancelled knows.
    if (stored != TVAPI_ERR_CANCELLED && notify && message)
        platform::PostMessage(notify, message, 0,
                              stored == TVAPI_OK ? 0 : static_cast<LPARAM>(TVAPI_ERR_GET));
    return stored;
}

// Waits for a tuning thread to end; false when it has not ended within the bound.
bool WaitForTuningThread(platform::HANDLE thread, const char* after) {
    if (platform::WaitForSingleObject(thread, kTuningEndBoundMs) != platform::WAIT_TIMEOUT) return true;
    std::fprintf(stderr, "brisklet: the channel scan's thread has not ended %u ms after %s\n",
                 kTuningEndBoundMs, after);
    return false;
}

template <class Fn>
uint32_t WithCaptureObject(tag_TVAPI_HANDLE* handle, uint32_t failure, Fn&& body) {
    return NoThrow(failure, [&]() -> uint32_t {
        CTVCapture* capture = nullptr;
        if (uint32_t rc = CheckMode(handle, kCaptureSlot, &capture); rc != TVAPI_OK) return rc;
        return body(*capture);
    });
}

}  // namespace

uint32_t CTVCapture::StartTuning(uint32_t* list, uint32_t* count, _INPUT_SOURCE input, HWND notify,
                                 UINT message, HANDLE* thread, uint32_t offsetKHz) {
    TuningRequest& t = m_Tuning;
    std::lock_guard lock(t.lock);
    // One scan at a time on the one tuner and request.
    if (t.scanning) return TVAPI_ERR_ALREADY_RUNNING;
    // The previous thread has finished its scan (it may still be returning after posting its
    // end, as when the next scan is started from that message): join it.
    if (t.thread) {
        if (!WaitForTuningThread(t.thread.get(), "its scan ended")) return TVAPI_ERR_ALREADY_RUNNING;
        t.thread.reset();
    }
    t.threadSlot = thread;
    t.message = message;
    t.notify = notify;
    t.result = TVAPI_OK;
    t.list = list;
    t.count = count;
    t.input = input;
    t.offset = offsetKHz;
    t.scanning = true;
    HANDLE started = platform::CreateThread([this] { return RunTuning(*this); });
    if (!started) {
        t.scanning = false;
        return TVAPI_ERR_RUN;
    }
    t.thread.reset(started);
    ++t.generation;
    // The caller's handle is its own to close.
    if (t.threadSlot) *t.threadSlot = platform::DuplicateHandle(started);
    return TVAPI_OK;
}

uint32_t CTVCapture::CancelTuning() {
    TuningRequest& t = m_Tuning;
    platform::UniqueHandle thread;
    uint32_t generation = 0;
    {
        std::lock_guard lock(t.lock);
        // Only a scan in progress is told: a cancel left for no scan would stop the next one.
        if (t.scanning) m_TVInput.CancelAutoTuning();
        if (t.thread) thread.reset(platform::DuplicateHandle(t.thread.get()));
        generation = t.generation;
    }
    if (!thread || !WaitForTuningThread(thread.get(), "its cancel")) return TVAPI_OK;
    std::lock_guard lock(t.lock);
    if (t.generation == generation && !t.scanning) t.thread.reset();
    return TVAPI_OK;
}

void CTVCapture::EndTuning() {
    TuningRequest& t = m_Tuning;
    platform::UniqueHandle thread;
    {
        std::lock_guard lock(t.lock);
        if (t.scanning) m_TVInput.CancelAutoTuning();
        thread = std::move(t.thread);
    }
    if (!thread) return;
    // Late or not, the thread works on this object's devices: it is joined before they go.
    if (!WaitForTuningThread(thread.get(), "its cancel at the close"))
        platform::WaitForSingleObject(thread.get(), platform::INFINITE);
}

extern "C" {

uint32_t AutoTuningEx_C(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                        HWND notify, UINT message, HANDLE* thread, int32_t useOffset) noexcept {
    return WithCaptureObject(handle, TVAPI_ERR_RUN, [&](CTVCapture& c) {
        const uint32_t offset = useOffset == 1 ? static_cast<uint32_t>(handle->nIMFrequency) : 0;
        return c.StartTuning(list, count, input, notify, message, thread, offset);
    });
}

uint32_t CancelAutoTuning_C(tag_TVAPI_HANDLE* handle) noexcept {
    return WithCaptureObject(handle, TVAPI_ERR_STOP, [](CTVCapture& c) { return c.CancelTuning(); });
}

uint32_t GetAutoTuneError_C(tag_TVAPI_HANDLE* handle) noexcept {
    return WithCaptureObject(handle, TVAPI_ERR_GET, [](CTVCapture& c) { return c.m_Tuning.result.load(); });
}

}  // extern "C"

}  // namespace tvapi
