// A second process for the registry tests, started with one of these modes:
//   write-enum KEY WHO COUNT  creates COUNT subkeys "WHO-i" of KEY (each with a value), and reads
//                             the key's subkeys between the writes; prints "ok WHO-i" per commit
//   write-forever KEY         writes subkeys "i" of KEY, each with two values in one transaction,
//                             printing "i" after each commit, until killed
//   hold KEY MS               keeps a write transaction on KEY's root open for MS milliseconds
//   touch-machine             creates a key of HKEY_LOCAL_MACHINE twice, in two threads
//   read-only KEY             tries KEY of HKEY_LOCAL_MACHINE with each kind of access (as an
//                             unprivileged user when started as root) and prints "call=result"
#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "registry/Registry.h"

using namespace platform;

namespace {

LONG setDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

bool wellFormed(const char* name) {
    if ((name[0] != 'a' && name[0] != 'b') || name[1] != '-' || !name[2]) return false;
    for (const char* p = name + 2; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Reads `count` subkeys from `start`: each name whole and one that some writer made.
bool readWindow(HKEY key, DWORD start, DWORD count, int& busy) {
    for (DWORD i = start; i < start + count; ++i) {
        char name[64];
        DWORD chars = sizeof name;
        const LONG rc = RegEnumKeyEx(key, i, name, &chars);
        if (rc == ERROR_NO_MORE_ITEMS) return true;
        if (rc == ERROR_BUSY) {
            ++busy;
            continue;
        }
        if (rc != ERROR_SUCCESS || chars != std::strlen(name) || !wellFormed(name)) {
            std::printf("corrupt %lu rc=%d '%s'\n", static_cast<unsigned long>(i), rc, name);
            return false;
        }
    }
    return true;
}

int writeEnum(const char* path, const char* who, int count) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS) return 2;
    int busy = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = std::string(who) + "-" + std::to_string(i);
        HKEY sub = nullptr;
        LONG rc = RegCreateKeyEx(key, name.c_str(), 0, KEY_ALL_ACCESS, &sub, nullptr);
        if (rc == ERROR_SUCCESS) {
            rc = setDword(sub, "i", static_cast<DWORD>(i));
            RegCloseKey(sub);
        }
        if (rc == ERROR_SUCCESS) {
            std::printf("ok %s\n", name.c_str());
        } else if (rc == ERROR_BUSY) {
            ++busy;
            std::printf("busy %s\n", name.c_str());
        } else {
            std::printf("error %d at %s\n", rc, name.c_str());
            return 2;
        }
        std::fflush(stdout);
        const DWORD window = i % 100 == 99 ? 4000 : 20;
        if (!readWindow(key, static_cast<DWORD>(i * 7 % (i + 1)), window, busy)) return 3;
    }
    std::printf("busy-count %d\n", busy);
    RegCloseKey(key);
    return 0;
}

int writeForever(const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS) return 2;
    for (DWORD i = 0;; ++i) {
        const std::string name = std::to_string(i);
        const LONG rc = RegRunInTransaction(HKEY_CURRENT_USER, [&] {
            HKEY sub = nullptr;
            LONG r = RegCreateKeyEx(key, name.c_str(), 0, KEY_ALL_ACCESS, &sub, nullptr);
            if (r == ERROR_SUCCESS) r = setDword(sub, "first", i);
            if (r == ERROR_SUCCESS) r = setDword(sub, "second", i);
            if (sub) RegCloseKey(sub);
            return r;
        });
        if (rc != ERROR_SUCCESS) {
            std::printf("error %d\n", rc);
            return 2;
        }
        std::printf("%s\n", name.c_str());
        std::fflush(stdout);
    }
}

int hold(const char* path, int ms) {
    return RegRunInTransaction(HKEY_CURRENT_USER, [&] {
        HKEY key = nullptr;
        LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key, nullptr);
        if (rc == ERROR_SUCCESS) rc = setDword(key, "held", 1);
        RegCloseKey(key);
        std::printf("held\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return rc;
    });
}

int readOnly(const char* path) {
    if (getuid() == 0) {
        const gid_t nogroup = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0) return 4;
    }
    HKEY key = nullptr;
    std::printf("open-all=%d\n", RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key));
    std::printf("open-read=%d\n", RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key));
    DWORD value = 0, size = 4;
    std::printf("query=%d\n",
                RegQueryValueEx(key, "zipcode", nullptr, reinterpret_cast<BYTE*>(&value), &size));
    std::printf("value=%u\n", value);
    HKEY sub = nullptr;
    std::printf("create-new=%d\n",
                RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", 0, KEY_READ, &sub, nullptr));
    std::printf("create-existing=%d\n", RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &sub, nullptr));
    std::printf("set=%d\n", setDword(HKEY_LOCAL_MACHINE, "x", 1));
    std::printf("delete-tree=%d\n", RegDeleteTree(HKEY_LOCAL_MACHINE, "Software"));
    return 0;
}

int touchMachine() {
    LONG results[2] = {-1, -1};
    for (LONG& rc : results) {
        std::thread([&] {
            HKEY key = nullptr;
            rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Touched", 0, KEY_ALL_ACCESS, &key, nullptr);
            RegCloseKey(key);
        }).join();
    }
    std::printf("%d %d\n", results[0], results[1]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write-enum" && argc == 5) return writeEnum(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "write-forever" && argc == 3) return writeForever(argv[2]);
    if (mode == "hold" && argc == 4) return hold(argv[2], std::atoi(argv[3]));
    if (mode == "touch-machine") return touchMachine();
    if (mode == "read-only" && argc == 3) return readOnly(argv[2]);
    std::fprintf(stderr, "registry_peer: unknown mode\n");
    return 64;
}
