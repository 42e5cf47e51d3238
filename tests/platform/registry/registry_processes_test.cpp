// Several processes on one store: concurrent writers, a writer killed in the middle, the bounded
// wait for another writer, and a store the user may only read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"

using namespace platform;
using testsupport::ChildProcess;

namespace {

DWORD readDword(HKEY key, const char* name) {
    DWORD value = 0xFFFFFFFF, size = 4;
    if (RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    return value;
}

TEST(RegistryProcesses, TwoWritersEnumeratingOneKeyLoseNothing) {
    TempRegistry temp;
    ChildProcess a(REGISTRY_PEER, {"write-enum", "Software\\Shared", "a", "1000"});
    ChildProcess b(REGISTRY_PEER, {"write-enum", "Software\\Shared", "b", "1000"});
    ASSERT_TRUE(a.started() && b.started());
    std::set<std::string> committed;
    int busy = 0;
    for (ChildProcess* child : {&a, &b}) {
        std::string line;
        while (child->readLine(line)) {
            if (line.rfind("ok ", 0) == 0)
                committed.insert(line.substr(3));
            else if (line.rfind("busy ", 0) == 0)
                ++busy;
            else if (line.rfind("busy-count", 0) != 0)
                ADD_FAILURE() << line;
        }
    }
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    EXPECT_EQ(busy, 0) << "writes that gave up waiting";
    EXPECT_EQ(committed.size() + busy, 2000u);
    HKEY shared = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &shared), ERROR_SUCCESS);
    for (const auto& name : committed) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegOpenKeyEx(shared, name.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS) << name;
        EXPECT_EQ(readDword(sub, "i"), static_cast<DWORD>(std::stoul(name.substr(2)))) << name;
        RegCloseKey(sub);
    }
    RegCloseKey(shared);
}

TEST(RegistryProcesses, AWriterKilledInTheMiddleLeavesEveryCommittedWrite) {
    TempRegistry temp;
    std::mt19937 random(12345);
    for (int round = 0; round < 3; ++round) {
        const std::string path = "Software\\Killed\\" + std::to_string(round);
        ChildProcess writer(REGISTRY_PEER, {"write-forever", path});
        ASSERT_TRUE(writer.started());
        const int stopAfter = 50 + static_cast<int>(random() % 200);
        std::string line;
        long last = -1;
        while (last < stopAfter && writer.readLine(line))
            last = std::stol(line);
        writer.kill(SIGKILL);
        // Whatever the child committed but had not yet reported counts too.
        while (writer.readLine(line))
            last = std::stol(line);
        EXPECT_EQ(writer.wait(), 128 + SIGKILL);
        ASSERT_GE(last, stopAfter);

        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        DWORD count = 0;
        char name[32];
        for (DWORD chars = sizeof name; RegEnumKeyEx(key, count, name, &chars) == ERROR_SUCCESS;
             chars = sizeof name)
            ++count;
        // Every reported write is there; at most the one in flight besides; none half-written.
        EXPECT_GE(count, static_cast<DWORD>(last + 1));
        EXPECT_LE(count, static_cast<DWORD>(last + 2));
        for (DWORD i = 0; i < count; ++i) {
            HKEY sub = nullptr;
            ASSERT_EQ(RegOpenKeyEx(key, std::to_string(i).c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS) << i;
            EXPECT_EQ(readDword(sub, "first"), i);
            EXPECT_EQ(readDword(sub, "second"), i);
            RegCloseKey(sub);
        }
        RegCloseKey(key);
    }
}

TEST(RegistryProcesses, AWriteWaitsABoundedTimeForAnotherWriter) {
    TempRegistry temp;
    ChildProcess holder(REGISTRY_PEER, {"hold", "Software\\Held", "1500"});
    std::string line;
    ASSERT_TRUE(holder.readLine(line));
    ASSERT_EQ(line, "held");
    const uint32_t previous = setRegistryBusyTimeout(300);
    const DWORD one = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "mine", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_BUSY);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    // Reads do not wait for the writer.
    HKEY held = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Held", 0, KEY_READ, &held), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(holder.wait(), 0);
    setRegistryBusyTimeout(previous);
    EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "mine", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Held", 0, KEY_READ, &held), ERROR_SUCCESS);
    EXPECT_EQ(readDword(held, "held"), 1u);
    RegCloseKey(held);
}

TEST(RegistryProcesses, WriteAccessOnAStoreTheUserMayOnlyReadIsDenied) {
    TempRegistry temp;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vantrelle\\Pellix\\1.0\\postable", 0,
                             KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD zip = 13;
    ASSERT_EQ(RegSetValueEx(key, "zipcode", REG_DWORD, reinterpret_cast<const BYTE*>(&zip), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Root reads everything; as root the peer drops to an unprivileged user, otherwise the modes refuse.
    namespace fs = std::filesystem;
    fs::permissions(temp.machineDir(), fs::perms(0555));
    for (const auto& entry : fs::directory_iterator(temp.machineDir()))
        fs::permissions(entry.path(), fs::perms(0444));

    ChildProcess peer(REGISTRY_PEER, {"read-only", "Software\\Vantrelle\\Pellix\\1.0\\postable"});
    EXPECT_EQ(peer.readAll(),
              "open-all=5\nopen-read=0\nquery=0\nvalue=13\ncreate-new=5\ncreate-existing=0\nset=5\n"
              "delete-tree=5\n");
    EXPECT_EQ(peer.wait(), 0);
    fs::permissions(temp.machineDir(), fs::perms(0755));
}

TEST(RegistryProcesses, WithoutTheSharedFolderTheMachineStoreIsTheUsersOwnSaidOnce) {
    if (std::filesystem::exists("/var/lib/pellix")) GTEST_SKIP() << "this machine has the shared store";
    TempRegistry temp;
    const std::string data = temp.dir() + "/data";
    ChildProcess peer(REGISTRY_PEER, {"touch-machine"}, {"PELLIX_MACHINE_DIR=", "XDG_DATA_HOME=" + data},
                      true);
    const std::string output = peer.readAll();
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_NE(output.find("0 0\n"), std::string::npos) << output;
    const std::string notice = "HKEY_LOCAL_MACHINE is the single-user store " + data + "/pellix/machine.db";
    ASSERT_NE(output.find(notice), std::string::npos) << output;
    EXPECT_EQ(output.find(notice), output.rfind(notice)) << "said more than once";
    EXPECT_TRUE(std::filesystem::exists(data + "/pellix/machine.db"));
}

}  // namespace
