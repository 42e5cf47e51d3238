// A library built twice (as two peers) to show that the platform's per-process state is shared
// by every library loaded in one process.
#include <cstdint>
#include <string>

#include "clock/Clock.h"
#include "messagebox/MessageBox.h"
#include "messages/Messages.h"
#include "registry/Registry.h"

#ifndef PEER_NAME
#error "PEER_NAME names the peer"
#endif

// The ## operator does not expand its operands, so PEER_FN1 is there to expand PEER_NAME first.
// With PEER_NAME as peera, PEER(ticks) becomes peera_ticks; pasted directly it would be
// PEER_NAME_ticks.
#define PEER_FN2(name, fn) name##_##fn
#define PEER_FN1(name, fn) PEER_FN2(name, fn)
#define PEER(fn) PEER_FN1(PEER_NAME, fn)

// extern "C" keeps the name unmangled and the default visibility exports it, so that dlsym finds
// it as, say, peera_showBox.
extern "C" __attribute__((visibility("default"))) int PEER(showBox)(const char* text) {
    return platform::messageBox("peer", text, platform::MB_OK);
}

extern "C" __attribute__((visibility("default"))) uint32_t PEER(ticks)() {
    return platform::tickCount();
}

namespace {
// Each of the two libraries has its own copy, unlike the platform's shared state, so a test can
// tell whose window got a message.
int received = 0;

platform::LRESULT peerProc(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                           platform::LPARAM lParam) {
    if (message == platform::WM_USER) ++received;
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) platform::HWND PEER(createWindow)() {
    return platform::CreateWindow("Peer", "", 0, platform::RECT{}, nullptr, &peerProc);
}

// Posts the message that peerProc counts; the window may belong to the other library.
extern "C" __attribute__((visibility("default"))) bool PEER(post)(platform::HWND to) {
    return platform::PostMessage(to, platform::WM_USER, 0, 0);
}

extern "C" __attribute__((visibility("default"))) int PEER(received)() {
    return received;
}

extern "C" __attribute__((visibility("default"))) long PEER(writeValue)(uint32_t value) {
    platform::HKEY key = nullptr;
    long status = platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, "Software\\PeerTest", 0,
                                           platform::KEY_ALL_ACCESS, &key, nullptr);
    if (status != 0) return status;
    status = platform::RegSetValueEx(key, "Shared", platform::REG_DWORD,
                                     reinterpret_cast<const uint8_t*>(&value), sizeof value);
    // Closed whether or not the value could be set, and the status returned is that of the write.
    platform::RegCloseKey(key);
    return status;
}

// Spells key and value in another case than writeValue does, so it also relies on lookups ignoring
// case. It gives 0 when the key cannot be opened, so tests should write something else.
extern "C" __attribute__((visibility("default"))) uint32_t PEER(readValue)() {
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, "software\\peertest", 0, platform::KEY_READ,
                               &key) != 0)
        return 0;
    uint32_t value = 0;
    platform::DWORD size = sizeof value;
    platform::RegQueryValueEx(key, "shared", nullptr, reinterpret_cast<uint8_t*>(&value), &size);
    platform::RegCloseKey(key);
    return value;
}
