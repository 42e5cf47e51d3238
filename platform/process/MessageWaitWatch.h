#pragma once
// Inside the platform library only: descriptors of the system's events (the session's signals)
// that the calling thread's message wait watches beside its queue, in its own waits (GetMessage,
// modal loops, MsgWaitForMultipleObjects, sends, PeekMessage) and for another event loop that
// polls queueEventFd(). The handler runs on that thread with no lock held, must read the
// descriptor until it is no longer readable, and may post and send messages.

#include <functional>

namespace platform_impl {

// False when the thread watches as many descriptors as it can already.
bool watchInMessageWait(int fd, std::function<void()> onReadable);

}  // namespace platform_impl
