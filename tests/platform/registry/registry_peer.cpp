// A second process for the registry tests, started with one of these modes:
//   write-enum KEY WHO COUNT  creates COUNT subkeys "WHO-i" of KEY (each with a value), and reads
//                             the key's subkeys between the writes; prints "ok WHO-i" per commit
//   write-forever KEY         writes subkeys "i" of KEY, each with two values in one transaction,
//                             printing "i" after each commit, until killed
//   hold KEY MS               keeps a write transaction on KEY's root open for MS milliseconds
//   touch-machine             creates a key of HKEY_LOCAL_MACHINE twice, in two threads
//   read-only KEY             tries KEY of HKEY_LOCAL_MACHINE with each kind of access (as an
//                             unprivileged user when started as root) and prints "call=result"
//   read-additions KEY        the same for the sequence, last write and security calls
//   save-forever KEY FROM     saves generations FROM, FROM+1, ... of the channel table at KEY, each
//                             in one transaction, printing "start" once, then "writing G" and
//                             "saved G" around each
//   read-whole KEY STOPFILE   reads the whole table in snapshots until STOPFILE exists, then prints
//                             "passes N generations G mixes M" (and "mix ..." for each mix seen)
//   write-twice NAME TEXT     writes TEXT to HKEY_CURRENT_USER's value NAME, prints "1", waits for
//                             SIGUSR1, writes the same again and prints "2"; with the time in ns
//                             the first write ended and the second began
//   machine-create KEY        with umask 022, creates KEY of HKEY_LOCAL_MACHINE with a value
//   machine-delete KEY        with umask 022, deletes KEY of HKEY_LOCAL_MACHINE; both print the result
//   set-security KEY          tries the security calls on KEY of HKEY_LOCAL_MACHINE, "call=result"
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "ChannelTable.h"
#include "registry/Registry.h"
#include "registry/RegistrySecurity.h"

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

// As root, becomes an unprivileged user (nobody, nogroup), whom file modes refuse.
bool dropRoot() {
    if (getuid() != 0) return true;
    const gid_t nogroup = 65534;
    return setgroups(0, nullptr) == 0 && setgid(nogroup) == 0 && setuid(65534) == 0;
}

int readOnly(const char* path) {
    if (!dropRoot()) return 4;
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

int readAdditions(const char* path) {
    if (!dropRoot()) return 4;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | WRITE_DAC, &key) == ERROR_SUCCESS) return 5;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 6;
    uint64_t sequence = 99;
    LONG rc = RegQueryValueSequence(key, "zipcode", &sequence);
    std::printf("sequence=%d %llu\n", rc, static_cast<unsigned long long>(sequence));
    sequence = 99;
    FILETIME written{};
    rc = RegQueryKeyLastWrite(key, &sequence, &written);
    std::printf("last-write=%d %llu\n", rc, static_cast<unsigned long long>(sequence));
    RegistrySecurity security;
    rc = RegGetKeySecurity(key, security);
    std::printf("security=%d %s\n", rc,
                security.defaulted ? "defaulted" : formatRegistryAccess(security.allowed).c_str());
    std::printf("set-security=%d\n", RegSetKeySecurity(HKEY_LOCAL_MACHINE, security));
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

int saveForever(const char* path, DWORD from) {
    std::printf("start\n");
    std::fflush(stdout);
    for (DWORD generation = from;; ++generation) {
        std::printf("writing %u\n", generation);
        std::fflush(stdout);
        if (const LONG rc = registrytest::saveTable(path, generation); rc != ERROR_SUCCESS) {
            std::printf("error %d\n", rc);
            return 2;
        }
        std::printf("saved %u\n", generation);
        std::fflush(stdout);
    }
}

int readWhole(const char* path, const char* stopFile) {
    long passes = 0, mixes = 0;
    std::set<long> generations;
    while (!std::filesystem::exists(stopFile)) {
        std::string mixed;
        const long generation = registrytest::readTable(path, mixed);
        if (generation < 0) continue;
        ++passes;
        generations.insert(generation);
        if (!mixed.empty() && ++mixes <= 5) std::printf("mix %s\n", mixed.c_str());
    }
    std::printf("passes %ld generations %zu mixes %ld\n", passes, generations.size(), mixes);
    return 0;
}

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int writeTwice(const char* name, const char* text) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    for (int i = 1; i <= 2; ++i) {
        if (i == 2) {
            int signal = 0;
            sigwait(&usr1, &signal);
        }
        const long long start = nowNs();
        const LONG rc = RegSetValueEx(HKEY_CURRENT_USER, name, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                      static_cast<DWORD>(std::strlen(text)));
        const long long at = i == 1 ? nowNs() : start;
        if (rc != ERROR_SUCCESS) return 2;
        std::printf("%d %lld\n", i, at);
        std::fflush(stdout);
    }
    return 0;
}

int machineCreate(const char* path) {
    umask(022);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key, nullptr);
    if (rc == ERROR_SUCCESS) rc = setDword(key, "Active", 1);
    RegCloseKey(key);
    std::printf("create=%d\n", rc);
    return 0;
}

int machineDelete(const char* path) {
    umask(022);
    std::printf("delete=%d\n", RegDeleteTree(HKEY_LOCAL_MACHINE, path));
    HKEY key = nullptr;
    std::printf("open=%d\n", RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key));
    return 0;
}

int setSecurity(const char* path) {
    HKEY key = nullptr;
    std::printf("open-dac=%d\n", RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | WRITE_DAC, &key));
    std::printf("open-read=%d\n", RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key));
    RegistrySecurity everyone{0, {{RegistryTrustee::Everyone, KEY_ALL_ACCESS}}, false};
    std::printf("set=%d\n", RegSetKeySecurity(key, everyone));
    std::printf("set-root=%d\n", RegSetKeySecurity(HKEY_LOCAL_MACHINE, everyone));
    RegistrySecurity read;
    std::printf("get=%d\n", RegGetKeySecurity(key, read));
    std::printf("still=%s\n", formatRegistryAccess(read.allowed).c_str());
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
    if (mode == "read-additions" && argc == 3) return readAdditions(argv[2]);
    if (mode == "save-forever" && argc == 4)
        return saveForever(argv[2], static_cast<DWORD>(std::atol(argv[3])));
    if (mode == "read-whole" && argc == 4) return readWhole(argv[2], argv[3]);
    if (mode == "write-twice" && argc == 4) return writeTwice(argv[2], argv[3]);
    if (mode == "machine-create" && argc == 3) return machineCreate(argv[2]);
    if (mode == "machine-delete" && argc == 3) return machineDelete(argv[2]);
    if (mode == "set-security" && argc == 3) return setSecurity(argv[2]);
    std::fprintf(stderr, "registry_peer: unknown mode\n");
    return 64;
}
