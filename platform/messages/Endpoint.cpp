/*
 * Carries window requests and their answers between processes of one user as fixed-size frames
 * over Unix sockets, each listening process having a socket file in the runtime folder. The
 * calling thread finds or opens the connection, registers a RemoteCall under a call id and writes
 * the request itself. One receiver thread, started on first need, reads the sockets, matches
 * answers to registered calls, passes requests to serveRequest and fails bounded calls that are
 * late. An answer, an expired deadline and a lost connection all end a call through
 * RemoteCall::finish. At exit the receiver is stopped before the socket file goes and the
 * remaining connections are dropped.
 */
#include "messages/Endpoint.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "messages/CrossProcess.h"
#include "messages/WindowTable.h"
#include "runtime/RuntimeFolder.h"

namespace platform_impl {

// Reads field 22 of the stat line, the process's start time. Pids are reused, so the pid and start
// time together identify a process here, in socket names as well as in the connection cache.
std::optional<uint64_t> processStartTime(uint32_t pid) {
    if (pid == 0) return std::nullopt;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[1024];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    // "pid (name) state ppid ...": the name may hold anything, so fields count from its last ')'.
    const char* p = std::strrchr(text, ')');
    if (!p || p[1] != ' ') return std::nullopt;
    p += 2;
    if (*p == 'Z' || *p == 'X' || *p == 'x') return std::nullopt;  // ended, not yet reaped
    // p stands on field 3, the state, and each round moves it one field on, so 19 rounds reach
    // field 22.
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p, ' ');
        if (!p) return std::nullopt;
        ++p;
    }
    char* end = nullptr;
    uint64_t start = std::strtoull(p, &end, 10);
    if (end == p) return std::nullopt;
    return start;
}

int openProcessFd(uint32_t pid) {
    // Through syscall: glibc 2.36 declares pidfd_open without C linkage for C++.
    return pid ? int(syscall(SYS_pidfd_open, pid_t(pid), 0)) : -1;
}

uint32_t RemoteCall::status() const {
    std::lock_guard lock(finishMutex_);
    return status_;
}

wire::Frame RemoteCall::answer() const {
    std::lock_guard lock(finishMutex_);
    return answer_;
}

// The first finish wins. An answer, a timeout and a dropped connection can race to end the same
// call, and the later ones return without touching the stored status.
void RemoteCall::finish(uint32_t status, const wire::Frame* answer) {
    {
        std::lock_guard lock(finishMutex_);
        if (finished_) return;
        finished_ = true;
        status_ = status;
        if (answer) answer_ = *answer;
    }
    // Runs after finishMutex_ is released, so whatever it sets going can call status() or answer()
    // without deadlock.
    complete(status == wire::kOk, answer && status == wire::kOk ? answer->result : 0);
}

namespace {

using wire::Frame;

constexpr int64_t kBoundNs = 2'000'000'000;  // a live peer answers at once; a stopped one is left
constexpr int64_t kGraceNs = 250'000'000;    // a post is done only this long before its caller gives up
constexpr int kWriteTimeoutMs = 1000;        // a peer that takes nothing for this long is dropped
constexpr size_t kMaxItems = 1 << 16;        // windows in one list answer
constexpr size_t kMaxIncoming = 1024;        // connections from other processes
constexpr std::string_view kSocketSuffix = ".sock";

// epoll keys: connection id above a tag.
enum Tag : uint64_t { kWakeTag = 0, kListenTag = 1, kConnectionTag = 2, kPidTag = 3 };

// One socket to one peer, used in a single direction: requests come from the side that opened it
// and answers go back. It owns both descriptors and closes them with the last shared_ptr, so a
// thread still writing cannot find its descriptor number reused for something else.
class Connection {
  public:
    Connection(uint64_t id, int fd, bool outgoing, uint32_t peerPid, uint64_t peerStart)
        : id(id), fd(fd), outgoing(outgoing), peerPid(peerPid), peerStart(peerStart) {}
    ~Connection() {
        close(fd);
        if (pidFd >= 0) close(pidFd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Any thread; one frame is one record, so writers never interleave. A peer gone or taking
    // nothing for a second ends the connection (the receiver then drops it).
    bool write(const Frame& f) {
        for (;;) {
            ssize_t put = send(fd, &f, sizeof f, MSG_NOSIGNAL);
            if (put == ssize_t(sizeof f)) return true;
            if (put < 0 && errno == EINTR) continue;
            // Shut down rather than closed, because other threads may still be using the
            // descriptor. The receiver's next recv sees the end and calls drop.
            shutdown(fd, SHUT_RDWR);
            return false;
        }
    }

    const uint64_t id;
    const int fd;
    const bool outgoing;  // opened by this process: answers come on it
    const uint32_t peerPid;
    const uint64_t peerStart;
    int pidFd = -1;  // outgoing: ends the connection when the peer ends, whoever still holds its socket

    std::mutex mutex;  // guards what follows
    // Set by drop in the same locked step that empties pending. A call must check it before
    // registering, or it would join a map that nobody will sweep again.
    bool closed = false;
    std::unordered_map<uint64_t, std::shared_ptr<RemoteCall>> pending;
};

// After this time a blocked send fails with EAGAIN, which Connection::write treats as a lost peer.
void setWriteTimeout(int fd) {
    timeval tv{kWriteTimeoutMs / 1000, (kWriteTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The kernel recorded these ids for the other end, so they do not depend on anything the peer
// writes.
bool peerCredentials(int fd, ucred& cred) {
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred;
}

// Pid 812 started at 93021 gives "812-93021.sock". parseSocketName must accept exactly what is
// built here, so change the two together.
std::string socketName(uint32_t pid, uint64_t start) {
    return std::to_string(pid) + "-" + std::to_string(start) + std::string(kSocketSuffix);
}

// "<pid>-<start>.sock", digits only.
bool parseSocketName(std::string_view name, uint32_t& pid, uint64_t& start) {
    if (name.size() <= kSocketSuffix.size() ||
        name.substr(name.size() - kSocketSuffix.size()) != kSocketSuffix)
        return false;
    name.remove_suffix(kSocketSuffix.size());
    size_t dash = name.find('-');
    // Neither number may be empty. At most 7 digits for the pid and 19 for the start time keep the
    // sums below from overflowing 64 bits.
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() || dash > 7 ||
        name.size() - dash - 1 > 19)
        return false;
    uint64_t values[2] = {0, 0};
    std::string_view parts[2] = {name.substr(0, dash), name.substr(dash + 1)};
    for (int i = 0; i < 2; ++i)
        for (char c : parts[i]) {
            if (c < '0' || c > '9') return false;
            values[i] = values[i] * 10 + uint64_t(c - '0');
        }
    // Linux pids stay below 4194304, and 0 names no process.
    if (values[0] == 0 || values[0] >= (uint64_t(1) << 22)) return false;
    pid = uint32_t(values[0]);
    start = values[1];
    return true;
}

bool fillAddress(sockaddr_un& address, const std::string& path) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too, so a path as long as sun_path is already too long.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Locks are taken in the order connectMutex_, mutex_, Connection::mutex. expire holds the last two
// together, so taking mutex_ while holding a connection's mutex could deadlock.
class Endpoint {
  public:
    bool listen();
    std::shared_ptr<RemoteCall> call(uint32_t pid, const Frame& request, bool bounded);
    void cancel(const std::shared_ptr<RemoteCall>& call);
    void inputIdle();
    bool isInputIdle() const { return idle_.load(std::memory_order_acquire); }
    void stop();

  private:
    bool startLocked();
    void wake();
    std::shared_ptr<Connection> connectTo(uint32_t pid);
    std::shared_ptr<Connection> byId(uint64_t id);
    void watch(int fd, uint64_t key);
    void run();
    void acceptAll();
    void readFrom(const std::shared_ptr<Connection>& c);
    void serve(const std::shared_ptr<Connection>& c, const Frame& f);
    void takeAnswer(const std::shared_ptr<Connection>& c, const Frame& f);
    void drop(const std::shared_ptr<Connection>& c);
    void answerIdleWaiters();
    void expire();
    int nextTimeoutMs();

    struct IdleWaiter {
        // Weak, so a waiter does not keep the connection of a peer that has gone away open.
        std::weak_ptr<Connection> connection;
        uint64_t callId;
    };

    std::mutex mutex_;         // guards what follows, down to the atomics
    std::mutex connectMutex_;  // one connect at a time, so a peer gets one connection
    bool started_ = false;
    bool stopped_ = false;
    bool listenFailed_ = false;
    pid_t ownerPid_ = 0;  // a forked child has no receiver thread: it has no endpoint
    int epollFd_ = -1;
    int wakeFd_ = -1;
    int listenFd_ = -1;
    std::string socketPath_;
    std::thread thread_;
    std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections_;
    // Keyed by pid and start time, so a new process that got an old pid does not receive the old
    // one's connection.
    std::map<std::pair<uint32_t, uint64_t>, std::shared_ptr<Connection>> outgoing_;
    // Counts the accepted connections in connections_; acceptAll raises it, drop lowers it and
    // kMaxIncoming caps it.
    size_t incoming_ = 0;
    // Bounded calls in the order made, so also in the order of their deadlines. They are named,
    // not held, so a call answered long ago costs nothing until its entry goes.
    struct Deadline {
        int64_t at;
        uint64_t connection;
        uint64_t callId;
    };
    std::deque<Deadline> deadlines_;
    std::vector<IdleWaiter> idleWaiters_;
    // Ids are not reused, so an epoll event left over from a dropped connection finds nothing in
    // byId instead of hitting a newer connection.
    uint64_t nextConnection_ = 1;

    std::atomic<bool> listening_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> idle_{false};
    std::atomic<uint64_t> nextCall_{1};
};

Endpoint& endpointObject() {
    static Endpoint* e = new Endpoint;  // never destroyed: other threads may still call at exit
    return *e;
}

void stopAtExit() {
    endpointObject().stop();
}

// The caller holds mutex_. Starts the receiver thread once and returns true at once on later
// calls; after stop, or in a forked child, it refuses.
bool Endpoint::startLocked() {
    if (stopped_ || (started_ && ownerPid_ != getpid())) return false;
    if (started_) return true;
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) {
        if (epollFd_ >= 0) close(epollFd_);
        if (wakeFd_ >= 0) close(wakeFd_);
        epollFd_ = wakeFd_ = -1;
        return false;
    }
    watch(wakeFd_, kWakeTag);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    ownerPid_ = getpid();
    started_ = true;
    std::atexit(&stopAtExit);
    return true;
}

// Level-triggered: a descriptor with unread data is reported again on the next wait. readFrom
// relies on this when it leaves frames behind.
void Endpoint::watch(int fd, uint64_t key) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = key;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
}

// Makes epoll_wait return, so the receiver works out its timeout afresh and looks at the idle
// waiters. Several wakes before it gets there merge into one.
void Endpoint::wake() {
    uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

bool Endpoint::listen() {
    if (listening_.load(std::memory_order_acquire)) return true;
    const std::string& folder = platform::runtimeFolder();
    std::lock_guard lock(mutex_);
    // Checked again under the lock, since another thread may have finished listening after the
    // atomic test above.
    if (listenFd_ >= 0) return true;
    if (listenFailed_ || folder.empty() || !startLocked()) return false;
    auto fail = [&](const char* what, int fd) {
        std::fprintf(stderr, "pellix: no endpoint for the windows of this process: %s: %s\n", what,
                     std::strerror(errno));
        if (fd >= 0) close(fd);
        // Remembered, so the message is printed once and later calls return false without trying
        // again.
        listenFailed_ = true;
        return false;
    };
    auto start = processStartTime(uint32_t(getpid()));
    if (!start) return fail("/proc", -1);
    std::string path = folder + "/" + socketName(uint32_t(getpid()), *start);
    sockaddr_un address;
    if (!fillAddress(address, path)) {
        // fillAddress sets no errno, and fail prints the reason from it.
        errno = ENAMETOOLONG;
        return fail(path.c_str(), -1);
    }
    // Sequenced packets keep record boundaries, so one send arrives as one frame. Non-blocking
    // lets acceptAll loop until nobody is waiting.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail("socket", fd);
    // bind fails when the name already exists, even if no process listens on it.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(path.c_str(), fd);
    // Done before listen, because connects are refused until then and so none can arrive under the
    // wider mode.
    chmod(path.c_str(), 0600);
    if (::listen(fd, SOMAXCONN) != 0) {
        unlink(path.c_str());
        return fail("listen", fd);
    }
    listenFd_ = fd;
    socketPath_ = std::move(path);
    watch(fd, kListenTag);
    listening_.store(true, std::memory_order_release);
    return true;
}

std::shared_ptr<Connection> Endpoint::byId(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(id);
    return it == connections_.end() ? nullptr : it->second;
}

// Returns the one connection to the process that has this pid now, opening it if needed. Null when
// the process has ended, does not listen, or is not the expected one.
std::shared_ptr<Connection> Endpoint::connectTo(uint32_t pid) {
    auto start = processStartTime(pid);
    if (!start) return nullptr;
    const auto key = std::make_pair(pid, *start);
    auto cached = [&]() -> std::shared_ptr<Connection> {
        std::lock_guard lock(mutex_);
        auto it = outgoing_.find(key);
        return it == outgoing_.end() ? nullptr : it->second;
    };
    if (auto c = cached()) return c;
    const std::string& folder = platform::runtimeFolder();
    if (folder.empty()) return nullptr;
    std::lock_guard connecting(connectMutex_);
    // Another thread may have connected to the same peer while this one waited for connectMutex_.
    if (auto c = cached()) return c;
    {
        std::lock_guard lock(mutex_);
        if (!startLocked()) return nullptr;
    }
    sockaddr_un address;
    if (!fillAddress(address, folder + "/" + socketName(pid, *start))) return nullptr;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    setWriteTimeout(fd);  // also bounds a connect to a peer whose backlog is full
    int rc;
    while ((rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) != 0 &&
           errno == EINTR) {
    }
    ucred cred{};
    // The far end must run as this user and be the very pid that was asked for, whatever the name
    // of the socket file says.
    if (rc != 0 || !peerCredentials(fd, cred) || cred.uid != geteuid() || uint32_t(cred.pid) != pid) {
        close(fd);
        return nullptr;
    }
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(mutex_);
        c = std::make_shared<Connection>(nextConnection_++, fd, true, pid, *start);
    }
    // Watch the process itself: a child that inherited the peer's sockets must not keep it alive.
    c->pidFd = openProcessFd(pid);
    // The pid may have passed to a new process between reading the start time and opening the
    // descriptor, which would then watch the wrong process. An equal start time read afterwards
    // rules that out.
    if (c->pidFd >= 0 && processStartTime(pid) != start) return nullptr;  // ended meanwhile
    std::lock_guard lock(mutex_);
    // stop may have run during the connect. A connection added now would have no receiver to read
    // its answers or drop it.
    if (stopped_) return nullptr;
    connections_[c->id] = c;
    outgoing_[key] = c;
    // The id sits above the two tag bits: id 5 gives key 22 for the socket and 23 for the process.
    // run gets them back with key >> 2 and key & 3.
    watch(c->fd, c->id << 2 | kConnectionTag);
    if (c->pidFd >= 0) watch(c->pidFd, c->id << 2 | kPidTag);
    return c;
}

// Always returns a call. If no connection can be had or the write fails, it is already finished
// with kNoWindow, so callers need no separate error path.
std::shared_ptr<RemoteCall> Endpoint::call(uint32_t pid, const Frame& request, bool bounded) {
    auto call = std::make_shared<RemoteCall>(request);
    auto c = connectTo(pid);
    if (!c) {
        call->finish(wire::kNoWindow, nullptr);
        return call;
    }
    Frame f = request;
    f.callId = call->callId = nextCall_.fetch_add(1, std::memory_order_relaxed);
    const int64_t deadline = realNowNs() + kBoundNs;
    // The time limit travels in result: 2 s less 250 ms, so 1.75 s from now. Other kinds of
    // request keep the result their caller filled in.
    if (bounded && (f.kind == wire::kPost || f.kind == wire::kForeground)) f.result = deadline - kGraceNs;
    call->connection = c->id;
    {
        std::lock_guard lock(c->mutex);
        if (c->closed) {
            call->finish(wire::kNoWindow, nullptr);
            return call;
        }
        // Registered before the write. An answer could otherwise arrive first, find no entry in
        // takeAnswer and be thrown away.
        c->pending.emplace(f.callId, call);
    }
    if (bounded) {
        std::lock_guard lock(mutex_);
        // With an empty queue the receiver sleeps without a limit and must be woken. Otherwise it
        // already wakes for an earlier deadline and then sees this one.
        bool first = deadlines_.empty();
        deadlines_.push_back({deadline, c->id, f.callId});
        if (first) wake();  // the receiver must start counting
    }
    if (!c->write(f)) {
        cancel(call);
        call->finish(wire::kNoWindow, nullptr);
    }
    return call;
}

// Only forgets the call, without finishing it. An answer that arrives later finds no entry and is
// ignored.
void Endpoint::cancel(const std::shared_ptr<RemoteCall>& call) {
    auto c = byId(call->connection);
    if (!c) return;
    std::lock_guard lock(c->mutex);
    auto it = c->pending.find(call->callId);
    if (it != c->pending.end() && it->second == call) c->pending.erase(it);
}

void Endpoint::inputIdle() {
    // Only the first caller goes on. The flag is set before the wake, so the receiver sees it when
    // it comes to answer the waiters.
    if (idle_.exchange(true, std::memory_order_acq_rel)) return;
    if (!listen()) return;
    std::lock_guard lock(mutex_);
    wake();
}

void Endpoint::stop() {
    std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        // A forked child inherits this exit handler but not the thread. Without the pid test it
        // would join a thread it does not have and unlink its parent's socket.
        if (!started_ || stopped_ || ownerPid_ != getpid()) return;
        stopped_ = true;
        stopping_ = true;
        wake();
    }
    // If exit was called on the receiver thread itself, a join would wait for itself for ever.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
    {
        std::lock_guard lock(mutex_);
        if (listenFd_ >= 0) {
            close(listenFd_);
            unlink(socketPath_.c_str());
            listenFd_ = -1;
        }
        // Copied because drop takes mutex_ and erases from connections_, which would deadlock here
        // and break the loop below. Dropping them releases threads that still wait for an answer.
        connections = connections_;
    }
    for (auto& [id, c] : connections)
        drop(c);
}

void Endpoint::run() {
    epoll_event events[64];
    while (!stopping_.load()) {
        int n = epoll_wait(epollFd_, events, 64, nextTimeoutMs());
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            uint64_t key = events[i].data.u64;
            switch (key & 3) {
                case kWakeTag: {
                    uint64_t value;
                    (void)!::read(wakeFd_, &value, sizeof value);
                    answerIdleWaiters();
                    break;
                }
                case kListenTag:
                    acceptAll();
                    break;
                case kConnectionTag:
                    // An earlier event of the same batch may have dropped this connection; byId
                    // then returns null and the event is ignored.
                    if (auto c = byId(key >> 2)) readFrom(c);
                    break;
                case kPidTag:
                    // A process descriptor becomes readable when its process ends.
                    if (auto c = byId(key >> 2)) drop(c);
                    break;
            }
        }
        // Runs after each round, including one that ended by timeout or signal, so late calls are
        // failed even when no peer sends anything.
        expire();
    }
}

int Endpoint::nextTimeoutMs() {
    std::lock_guard lock(mutex_);
    if (deadlines_.empty()) return -1;
    int64_t left = deadlines_.front().at - realNowNs();
    // Rounded up so the wait does not end just short of the deadline and spin: 1,500,000 ns left
    // gives 2 ms.
    return left <= 0 ? 0 : int(std::min<int64_t>(left / 1000000 + 1, 60000));
}

void Endpoint::acceptAll() {
    int listenFd;
    {
        std::lock_guard lock(mutex_);
        listenFd = listenFd_;
    }
    for (;;) {
        // The accepted socket does not inherit the listener's non-blocking mode on Linux. Writes
        // may therefore block up to the send timeout, while readFrom asks for MSG_DONTWAIT on its
        // own.
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors, the waiting connection stays in the queue and epoll reports it
            // again at once; the pause keeps this from becoming a busy loop.
            if (errno == EMFILE || errno == ENFILE)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        ucred cred{};
        std::lock_guard lock(mutex_);
        // Only this user's processes reach its windows.
        if (!peerCredentials(fd, cred) || cred.uid != geteuid() || incoming_ >= kMaxIncoming) {
            close(fd);
            continue;
        }
        setWriteTimeout(fd);
        auto c = std::make_shared<Connection>(nextConnection_++, fd, false, uint32_t(cred.pid), 0);
        connections_[c->id] = c;
        ++incoming_;
        watch(fd, c->id << 2 | kConnectionTag);
    }
}

void Endpoint::readFrom(const std::shared_ptr<Connection>& c) {
    // At most 64 frames a turn, so one busy peer cannot hold up the others. What is left is
    // reported again by the next wait.
    for (int i = 0; i < 64; ++i) {
        alignas(Frame) unsigned char buffer[sizeof(Frame) + 1];
        // MSG_TRUNC returns the record's real length even when it did not fit, so a record that is
        // too long fails the size test instead of passing as a cut-off frame.
        ssize_t got = recv(c->fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got != ssize_t(sizeof(Frame))) {  // the end, an error, or not one whole frame
            drop(c);
            return;
        }
        Frame f;
        std::memcpy(&f, buffer, sizeof f);
        if (c->outgoing)
            takeAnswer(c, f);
        else
            serve(c, f);
        std::lock_guard lock(c->mutex);
        // Handling the frame may have dropped the connection.
        if (c->closed) return;
    }
}

void Endpoint::serve(const std::shared_ptr<Connection>& c, const Frame& f) {
    if (!wire::validRequest(f)) {
        drop(c);
        return;
    }
    if (f.kind == wire::kIdleWait && (f.flags & wire::kIdleNow)) {
        Frame answer = wire::frame(wire::kReply, f.callId);
        answer.status = isInputIdle() ? wire::kOk : wire::kFailed;
        c->write(answer);
        return;
    }
    if (f.kind == wire::kIdleWait) {
        std::lock_guard lock(mutex_);
        idleWaiters_.push_back({c, f.callId});
        // Tested after the waiter is stored. inputIdle wakes the receiver just once, and that wake
        // may be used up already, so this one makes sure the new waiter is answered.
        if (isInputIdle()) wake();
        return;
    }
    // A send is answered later from the window's thread. The weak pointer lets the connection go
    // in the meantime, and the answer is then discarded.
    std::weak_ptr<Connection> to = c;
    serveRequest(f, [to](const Frame& answer) {
        if (auto target = to.lock()) target->write(answer);
    });
}

// A list arrives as kItem frames that collect in the call, which stays registered until a frame of
// another kind finishes it.
void Endpoint::takeAnswer(const std::shared_ptr<Connection>& c, const Frame& f) {
    if (!wire::validAnswer(f)) {
        drop(c);
        return;
    }
    std::shared_ptr<RemoteCall> call;
    {
        std::lock_guard lock(c->mutex);
        auto it = c->pending.find(f.callId);
        if (it == c->pending.end()) return;  // the caller stopped waiting: a late answer is dropped
        if (f.kind == wire::kItem) {
            if (it->second->items.size() < kMaxItems) {
                it->second->items.push_back(f);
                return;
            }
        } else {
            call = std::move(it->second);
            c->pending.erase(it);
        }
    }
    // Reached only when a list exceeds kMaxItems. drop locks the connection's mutex itself, so it
    // has to wait until the block above has released it.
    if (!call) {
        drop(c);
        return;
    }
    call->finish(f.status, &f);
}

void Endpoint::drop(const std::shared_ptr<Connection>& c) {
    {
        std::lock_guard lock(mutex_);
        // Whoever erases the entry does the rest, so a second drop of the same connection changes
        // nothing and incoming_ is lowered once.
        if (connections_.erase(c->id) == 0) return;
        if (c->outgoing) {
            auto it = outgoing_.find({c->peerPid, c->peerStart});
            if (it != outgoing_.end() && it->second == c) outgoing_.erase(it);
        } else {
            --incoming_;
        }
        // The descriptors stay open while anyone holds the connection, and epoll would keep
        // reporting the ended socket until then.
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, c->fd, nullptr);
        if (c->pidFd >= 0) epoll_ctl(epollFd_, EPOLL_CTL_DEL, c->pidFd, nullptr);
    }
    shutdown(c->fd, SHUT_RDWR);
    std::unordered_map<uint64_t, std::shared_ptr<RemoteCall>> pending;
    {
        std::lock_guard lock(c->mutex);
        // Closing and emptying under one lock leaves no gap: a call registers before this and is
        // finished below, or sees closed and ends itself.
        c->closed = true;
        pending.swap(c->pending);
    }
    for (auto& [id, call] : pending)
        call->finish(wire::kNoWindow, nullptr);
}

void Endpoint::answerIdleWaiters() {
    if (!isInputIdle()) return;
    std::vector<IdleWaiter> waiters;
    {
        std::lock_guard lock(mutex_);
        // Taken out first, because each write can block for up to a second and must not hold
        // mutex_ that long.
        waiters.swap(idleWaiters_);
    }
    for (auto& w : waiters) {
        if (auto c = w.connection.lock()) {
            Frame answer = wire::frame(wire::kReply, w.callId);
            c->write(answer);
        }
    }
}

void Endpoint::expire() {
    std::vector<std::shared_ptr<RemoteCall>> late;
    {
        std::lock_guard lock(mutex_);
        int64_t now = realNowNs();
        while (!deadlines_.empty() && deadlines_.front().at <= now) {
            Deadline d = deadlines_.front();
            deadlines_.pop_front();
            auto c = connections_.find(d.connection);
            // The connection was dropped, and drop has already finished its calls.
            if (c == connections_.end()) continue;
            std::lock_guard callLock(c->second->mutex);
            auto it = c->second->pending.find(d.callId);
            if (it == c->second->pending.end()) continue;  // answered in time
            late.push_back(std::move(it->second));
            c->second->pending.erase(it);
        }
    }
    // Finished after both locks are released. Late calls get kFailed, whereas a lost connection
    // gives kNoWindow, so callers can tell the two apart.
    for (auto& call : late)
        call->finish(wire::kFailed, nullptr);
}

}  // namespace

namespace endpoint {

bool listen() {
    return endpointObject().listen();
}

std::shared_ptr<RemoteCall> call(uint32_t pid, const wire::Frame& request, bool bounded) {
    return endpointObject().call(pid, request, bounded);
}

bool await(const std::shared_ptr<RemoteCall>& call) {
    waitForAnswer(call, false, std::nullopt);
    return call->delivered();
}

void cancel(const std::shared_ptr<RemoteCall>& call) {
    endpointObject().cancel(call);
}

std::vector<std::pair<uint32_t, uint64_t>> peers() {
    std::vector<std::pair<uint32_t, uint64_t>> found;
    const std::string& folder = platform::runtimeFolder();
    if (folder.empty()) return found;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    const uint32_t self = ownProcessId();
    while (dirent* entry = readdir(dir)) {
        uint32_t pid;
        uint64_t start;
        if (!parseSocketName(entry->d_name, pid, start) || pid == self) continue;
        // The file "812-93021.sock" counts only while pid 812 still has start time 93021. A later
        // process with that pid has another start time, so the stale file is removed; names that
        // do not parse are left alone.
        if (processStartTime(pid) == start)
            found.emplace_back(pid, start);
        else
            unlinkat(dirfd(dir), entry->d_name, 0);  // its process has ended
    }
    closedir(dir);
    return found;
}

void inputIdle() {
    endpointObject().inputIdle();
}

bool isInputIdle() {
    return endpointObject().isInputIdle();
}

}  // namespace endpoint
}  // namespace platform_impl
