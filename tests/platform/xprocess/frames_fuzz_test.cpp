// The receiver of another process under bad frames: each malformed frame closes its own
// connection and nothing else, and mutated, random, cut and oversized frames on several
// connections at once never bring the receiver down: it keeps answering through the ordinary
// calls, and the peer ends cleanly (under ASan, any fault in it would end it otherwise). Runs for
// TVS_FUZZ_SECONDS (default 3).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PeerMessages.h"
#include "messages/Frame.h"
#include "messages/Messages.h"
#include "platform/ChildProcess.h"

using namespace platform;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
namespace wire = platform_impl::wire;

namespace {

// Base 0 lets the number carry the "0x" prefix that the peer prints; text without a number throws
// from stoull.
HWND parseHandle(const std::string& text) {
    return reinterpret_cast<HWND>(uintptr_t(std::stoull(text, nullptr, 0)));
}

// Starts the peer in its plain mode and learns the two ways to reach it: the window handle from
// its "hwnd 0x..." line, and the socket, an entry of the runtime directory named by the process
// id. The dash in the prefix matters: without it, process 123 would also match an entry of 1234.
// PELLIX_RUNTIME_DIR must be set. When the line doesn't come, hwnd stays null, and without a
// matching entry socket stays empty, so tests check them first.
struct Peer {
    Peer() : process(XPEER, {"window", "Peer Fuzz", "", "--plain"}) {
        std::string line;
        if (process.readLine(line) && line.rfind("hwnd ", 0) == 0) hwnd = parseHandle(line.substr(5));
        for (auto& entry : std::filesystem::directory_iterator(std::getenv("PELLIX_RUNTIME_DIR")))
            if (entry.path().filename().string().rfind(std::to_string(process.pid()) + "-", 0) == 0)
                socket = entry.path();
    }
    // Goes through the ordinary call, not a raw frame. The peer answers kEcho with wParam +
    // lParam, so serves(7) expects 8; a failed call and a wrong sum both give false.
    bool serves(WPARAM i) {
        LRESULT result = 0;
        return SendMessageEx(hwnd, xpeer::kEcho, i, 1, &result) && result == LRESULT(i) + 1;
    }
    ChildProcess process;
    HWND hwnd = nullptr;
    std::string socket;
};

// SOCK_SEQPACKET keeps the bounds of each send, so a cut or oversized frame arrives as exactly
// that and can't run into the next one. The caller owns the descriptor; -1 means that nothing was
// left open.
int connectTo(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Builds a well-formed request for the callers to spoil. The memset matters because fields that a
// kind doesn't use must be zero: the cases below show that a stray status, flag or text byte
// closes the connection.
wire::Frame request(uint16_t kind, HWND hwnd, UINT message = 0) {
    wire::Frame f;
    std::memset(&f, 0, sizeof f);
    f.magic = wire::kMagic;
    f.version = wire::kVersion;
    f.kind = kind;
    f.callId = 77;
    if (kind != wire::kList && kind != wire::kIdleWait) f.handle = reinterpret_cast<uintptr_t>(hwnd);
    if (kind == wire::kPost || kind == wire::kSend) f.message = message;
    return f;
}

// What comes back on a connection within `bound`: a frame, the end, or nothing.
enum class Outcome { Frame, Closed, Nothing };
// The buffer is one byte longer than a frame, so an oversized answer shows up as a different
// length and isn't copied. `got` may be null, and is left untouched unless exactly one frame came.
// A receive error counts as Closed, a failed poll as Nothing.
Outcome await(int fd, wire::Frame* got, int boundMs = 2000) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, boundMs) <= 0) return Outcome::Nothing;
    char buffer[sizeof(wire::Frame) + 1];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return Outcome::Closed;
    if (got && n == ssize_t(sizeof(wire::Frame))) std::memcpy(got, buffer, sizeof *got);
    return Outcome::Frame;
}

}  // namespace

// Runs in three stages against one peer: frames with one spoiled part, records of a wrong length,
// then well-formed requests that share a connection and must each be answered.
TEST(FramesFuzz, EachMalformedFrameClosesItsOwnConnectionOnly) {
    Peer peer;
    ASSERT_TRUE(peer.hwnd);
    ASSERT_FALSE(peer.socket.empty());
    int keeper = connectTo(peer.socket);  // an idle connection that must survive every other one
    ASSERT_GE(keeper, 0);
    // Each case starts from the same valid WM_USER post and breaks one rule, so a close can be put
    // down to that rule alone.
    struct Case {
        const char* what;
        std::function<void(wire::Frame&)> spoil;
    };
    const Case cases[] = {
        {"magic", [](wire::Frame& f) { f.magic ^= 1; }},
        {"version", [](wire::Frame& f) { f.version = 2; }},
        {"kind", [](wire::Frame& f) { f.kind = 99; }},
        {"an answer's kind", [](wire::Frame& f) { f.kind = wire::kReply; }},
        {"status set", [](wire::Frame& f) { f.status = 1; }},
        {"result set on a query",
         [](wire::Frame& f) {
             // Message is cleared because the post being changed carries WM_USER; the result is
             // then the only thing wrong with the query.
             f.kind = wire::kInfo;
             f.message = 0;
             f.result = 5;
         }},
        {"a deadline before boot", [](wire::Frame& f) { f.result = -1; }},
        {"reserved set", [](wire::Frame& f) { f.reserved = 1; }},
        {"no handle", [](wire::Frame& f) { f.handle = 0; }},
        {"flags on a post", [](wire::Frame& f) { f.flags = 1; }},
        {"text on a post", [](wire::Frame& f) { f.caption[0] = 'x'; }},
        {"text without its end",
         [](wire::Frame& f) {
             f.kind = wire::kList;
             f.handle = 0;
             f.message = 0;
             f.flags = wire::kListClass;
             // Fills the whole array, leaving no terminating zero. The flag asks for this filter,
             // so the missing end is the only fault.
             std::memset(f.className, 'a', sizeof f.className);
         }},
        {"bytes after a text's end",
         [](wire::Frame& f) {
             f.kind = wire::kList;
             f.handle = 0;
             f.message = 0;
             f.flags = wire::kListCaption;
             f.caption[0] = 'a';
             // The text ends at index 1, yet index 200 is not zero.
             f.caption[200] = 'b';
         }},
        {"a filter not asked for",
         [](wire::Frame& f) {
             f.kind = wire::kList;
             f.handle = 0;
             f.message = 0;
             f.className[0] = 'a';
         }},
    };
    for (const auto& c : cases) {
        int fd = connectTo(peer.socket);
        ASSERT_GE(fd, 0);
        wire::Frame f = request(wire::kPost, peer.hwnd, WM_USER);
        c.spoil(f);
        ASSERT_EQ(send(fd, &f, sizeof f, MSG_NOSIGNAL), ssize_t(sizeof f));
        EXPECT_EQ(await(fd, nullptr), Outcome::Closed) << c.what;
        close(fd);
    }
    for (size_t size :
         {size_t(0), size_t(1), sizeof(wire::Frame) - 1, sizeof(wire::Frame) + 1, size_t(4096)}) {
        int fd = connectTo(peer.socket);
        std::vector<char> bytes(size, 0);
        wire::Frame f = request(wire::kInfo, peer.hwnd);
        // Copies a true prefix of a valid frame, so one byte too few or too many is wrong by its
        // length alone.
        if (size) std::memcpy(bytes.data(), &f, std::min(size, sizeof f));
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        EXPECT_EQ(await(fd, nullptr), Outcome::Closed) << size << " bytes";
        close(fd);
    }
    // Well formed: a pointer message is refused, a foreign handle has no window, and the
    // connection stays open for the next request.
    int fd = connectTo(peer.socket);
    wire::Frame answer{};
    wire::Frame f = request(wire::kPost, peer.hwnd, WM_SETTEXT);
    f.lParam = 0x1234;
    send(fd, &f, sizeof f, MSG_NOSIGNAL);
    ASSERT_EQ(await(fd, &answer), Outcome::Frame);
    EXPECT_EQ(answer.status, wire::kRefused);
    f = request(wire::kPost, peer.hwnd, WM_USER);
    f.result = 1;  // done only until one ns after boot: long gone
    send(fd, &f, sizeof f, MSG_NOSIGNAL);
    ASSERT_EQ(await(fd, &answer), Outcome::Frame);
    EXPECT_EQ(answer.status, wire::kFailed);
    // Asks how many WM_USER messages the window has seen. Zero shows that neither the expired post
    // nor any of the malformed posts above was delivered.
    EXPECT_EQ(SendMessage(peer.hwnd, xpeer::kCount, WM_USER, 0), 0);
    // Shift binds tighter than |, so this is bit 41 plus 5: not zero, which would close the
    // connection, but no window of the peer.
    f = request(wire::kSend, reinterpret_cast<HWND>(uintptr_t(1) << 41 | 5), WM_USER);
    send(fd, &f, sizeof f, MSG_NOSIGNAL);
    ASSERT_EQ(await(fd, &answer), Outcome::Frame);
    EXPECT_EQ(answer.status, wire::kNoWindow);
    f = request(wire::kSend, peer.hwnd, xpeer::kEcho);
    f.wParam = 40;
    f.lParam = 2;
    send(fd, &f, sizeof f, MSG_NOSIGNAL);
    ASSERT_EQ(await(fd, &answer), Outcome::Frame);
    EXPECT_EQ(answer.status, wire::kOk);
    EXPECT_EQ(answer.result, 42);
    EXPECT_EQ(answer.callId, 77u);
    close(fd);
    // Nothing is the good outcome and takes the whole wait, hence the short bound.
    EXPECT_EQ(await(keeper, nullptr, 50), Outcome::Nothing) << "the idle connection was closed too";
    close(keeper);
    EXPECT_TRUE(peer.serves(1));
    // The peer leaves its queue loop only after kQuit with this key, and then exits with 0.
    PostMessage(peer.hwnd, xpeer::kQuit, xpeer::kQuitKey, 0);
    EXPECT_EQ(peer.process.wait(), 0);
}

TEST(FramesFuzz, FuzzedFramesNeverBringTheReceiverDown) {
    const char* env = std::getenv("TVS_FUZZ_SECONDS");
    const double seconds = env ? std::atof(env) : 3.0;
    Peer peer;
    ASSERT_TRUE(peer.hwnd);
    // The fixed seed repeats the same stream of numbers; how far a run gets through it depends on
    // the time allowed.
    std::mt19937_64 random(20240917);
    auto pick = [&](uint64_t n) { return random() % n; };
    const UINT messages[] = {xpeer::kEcho, WM_USER, WM_SETTEXT, WM_COPYDATA, WM_CREATE, WM_NOTIFY,
                             WM_GETTEXT,   WM_NULL, 0xC000,     0xFFFF,      0x10000,   0xFFFFFFFF};
    const uint16_t kinds[] = {wire::kPost, wire::kSend,       wire::kInfo,
                              wire::kList, wire::kForeground, wire::kIdleWait};
    std::vector<int> connections(6, -1);
    long frames = 0, reconnects = 0, checks = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // A reference, so closing or reopening below updates the slot itself; -1 marks a slot to
        // be connected when next picked.
        int& fd = connections[pick(connections.size())];
        if (fd < 0) {
            fd = connectTo(peer.socket);
            ++reconnects;
            ASSERT_GE(fd, 0) << "the endpoint stopped taking connections";
        }
        HWND target = pick(4) ? peer.hwnd : reinterpret_cast<HWND>(uintptr_t(random()));
        wire::Frame f = request(kinds[pick(std::size(kinds))], target, messages[pick(std::size(messages))]);
        f.wParam = pick(3) ? pick(1000) : random();
        f.lParam = pick(3) ? LPARAM(pick(1000)) : LPARAM(random());
        f.callId = random();
        std::vector<unsigned char> bytes(sizeof f);
        std::memcpy(bytes.data(), &f, sizeof f);
        switch (pick(6)) {
            case 0:  // as it is: well formed
                break;
            case 1:  // some bytes flipped
                // One to four flips; two may hit the same bit and cancel out.
                for (uint64_t i = 0, n = 1 + pick(4); i < n; ++i)
                    bytes[pick(bytes.size())] ^= uint8_t(1u << pick(8));
                break;
            case 2:  // a field's bytes replaced
                // Starts at byte 0 to 79, so the eight bytes can spill up to seven into the texts,
                // which case 5 takes to begin at 80.
                for (uint64_t at = pick(80), i = 0; i < 8; ++i)
                    bytes[at + i] = uint8_t(random());
                break;
            case 3:  // cut or grown
                // Ranges from an empty record to one byte short of two frames; bytes added by
                // growing are zero.
                bytes.resize(pick(2 * sizeof f));
                break;
            case 4:  // noise
                bytes.resize(pick(1200));
                for (auto& b : bytes)
                    b = uint8_t(random());
                break;
            case 5:  // texts filled
                // Starts at 80 or 336 and writes 1 to 256 bytes, so it ends at 592 at the latest;
                // the frame must be at least that long. A full 256 of a nonzero value leaves a
                // text without its end.
                std::memset(bytes.data() + 80 + pick(2) * 256, int(pick(256)), 1 + pick(256));
                break;
        }
        // A full queue (EAGAIN) just drops the frame, which is still counted. Other errors free
        // the slot for a new connection, as the receiver closes on bad frames. MSG_NOSIGNAL turns
        // a write to a closed peer into an error instead of a signal that ends the test.
        if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
            close(fd);
            fd = -1;
            continue;
        }
        ++frames;
        if (pick(50) == 0) {  // gone with requests still open
            close(fd);
            fd = -1;
        }
        for (int& other : connections) {  // take what came back, so the answers never fill up
            char buffer[sizeof(wire::Frame)];
            while (other >= 0) {
                ssize_t n = recv(other, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                close(other);
                other = -1;
            }
        }
        // The `continue` after a failed send skips this, so a count that stands still isn't
        // checked twice.
        if (frames % 500 == 0) {
            ++checks;
            ASSERT_TRUE(peer.serves(WPARAM(frames))) << "after " << frames << " frames";
        }
    }
    for (int fd : connections)
        if (fd >= 0) close(fd);
    // Covers the frames sent since the last multiple of 500, and is the only check when fewer were
    // sent.
    EXPECT_TRUE(peer.serves(7));
    EXPECT_TRUE(IsWindow(peer.hwnd));
    // A mutated frame may happen to carry kQuit, but the peer ignores it without the key.
    PostMessage(peer.hwnd, xpeer::kQuit, xpeer::kQuitKey, 0);
    EXPECT_EQ(peer.process.wait(), 0);
    std::printf("%ld frames, %ld connections, %ld checks in %.0f s\n", frames, reconnects, checks, seconds);
}
