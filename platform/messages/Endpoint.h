#pragma once
// Inside the platform library only: this process's endpoint for the windows of other processes.
//
// One receiver thread (started at first need, joined at exit) serves a SOCK_SEQPACKET socket,
// "<pid>-<start time>.sock" in the runtime folder, made once the process owns a window (or waits
// for input), and reads the answers on the connections this process opened to others. It answers
// posts, queries and idle waits itself and hands sends to the window's thread, never waiting for a
// UI thread. Connections of another user are refused (SO_PEERCRED); a bad frame closes its
// connection only.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messages/Frame.h"
#include "messages/ThreadQueue.h"
#include "messages/WindowTable.h"

namespace platform_impl {

// A request to another process, waiting for its answer; done once finished. The answer of a
// kList request comes in `items` (filled by the receiver thread while the call is pending, read
// by the caller once it is done).
class RemoteCall : public SendRecord {
  public:
    explicit RemoteCall(const wire::Frame& request)
        : SendRecord(handleOf(request.handle), request.message, request.wParam, request.lParam) {}

    // The first call wins: keeps the status and answer, then completes the record (delivered
    // when the status is kOk, with the answer's result).
    void finish(uint32_t status, const wire::Frame* answer);
    uint32_t status() const;
    wire::Frame answer() const;

    std::vector<wire::Frame> items;
    uint64_t callId = 0;
    uint64_t connection = 0;

  private:
    mutable std::mutex finishMutex_;
    bool finished_ = false;
    uint32_t status_ = wire::kFailed;
    wire::Frame answer_{};
};

// The process whose endpoint is named, from /proc: its start time (clock ticks after boot) while
// it lives, none once it has ended (a zombie included).
std::optional<uint64_t> processStartTime(uint32_t pid);
// A descriptor that becomes readable when the process ends (-1 when there is none).
int openProcessFd(uint32_t pid);

namespace endpoint {

// Makes this process reachable (its socket, served by the receiver thread); false without a usable
// runtime folder or when the socket cannot be made (said once).
bool listen();
// Sends a request to the process `pid` (its live endpoint) and returns the call, already
// completed as failed when the process has no endpoint or the request could not be written.
// `bounded`: the call fails when no answer came within 2 s of real time, so a stopped process
// cannot hold its caller; an unbounded call ends with its answer or with the connection.
std::shared_ptr<RemoteCall> call(uint32_t pid, const wire::Frame& request, bool bounded);
// Waits for a bounded call (handling nothing meanwhile); false when it failed.
bool await(const std::shared_ptr<RemoteCall>& call);
// Forgets a call whose caller stopped waiting: a late answer is dropped.
void cancel(const std::shared_ptr<RemoteCall>& call);

// The endpoints in the runtime folder besides this process's own, the files of ended processes
// removed on the way: (pid, start time).
std::vector<std::pair<uint32_t, uint64_t>> peers();

// The process has waited for input on an empty queue: idle waits are answered from now on.
void inputIdle();
bool isInputIdle();

}  // namespace endpoint
}  // namespace platform_impl
