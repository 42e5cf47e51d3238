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

#include <sqlite3.h>

#include "EarlierStore.h"
#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"
#include "registry/RegistrySecurity.h"

using namespace platform;
using testsupport::ChildProcess;

namespace {

constexpr const char* setpriv = "/usr/bin/setpriv";
constexpr uid_t nobody = 65534;  // with the group nogroup (65534): ids every Debian system has
constexpr gid_t nogroup = 65534;
constexpr uid_t anotherUser = 65533;  // a uid of no account, only for setpriv

// Why processes of other users cannot be started here, or empty.
std::string noOtherUsers() {
    // The text returned is the skip message of the tests that need other users.
    if (access(setpriv, X_OK) != 0) return std::string(setpriv) + " is missing (util-linux)";
    if (geteuid() != 0) return "only root may start processes as other users";
    return "";
}

// The peer as another user with only the group `gid`.
ChildProcess peerAs(uid_t uid, gid_t gid, const std::vector<std::string>& arguments) {
    // Changing the group id leaves the supplementary groups as they were, so they are cleared;
    // otherwise root's own could still grant access. The "--" ends setpriv's options, so that what
    // follows is taken as the program and its arguments.
    std::vector<std::string> all = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                    "--clear-groups", "--", REGISTRY_PEER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return ChildProcess(setpriv, all, {}, true);
}

// A failed read gives 0xFFFFFFFF, which differs from every number these tests expect, so a missing
// value shows up as a failed comparison. The stored type is not checked.
DWORD readDword(HKEY key, const char* name) {
    DWORD value = 0xFFFFFFFF, size = 4;
    if (RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    return value;
}

// The peers share one parent key but not a name: one makes a-0 to a-999, the other b-0 to b-999.
// Each also enumerates between its writes and exits with 3 on a name that is not whole, which the
// exit codes below would show.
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
            // The space in "busy " matters: the peer's closing line "busy-count N" must not be
            // taken for one more refused write. Lines such as "corrupt" or "error" match nothing
            // here and fail the test.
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
    // Each of the 2000 attempts ends in one "ok" or one "busy" line. The set drops repeats, so a
    // name reported twice would leave the sum short.
    EXPECT_EQ(committed.size() + busy, 2000u);
    HKEY shared = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &shared), ERROR_SUCCESS);
    for (const auto& name : committed) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegOpenKeyEx(shared, name.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS) << name;
        // The peer stored the number from the name: for "a-17" the text after the first two
        // characters gives 17.
        EXPECT_EQ(readDword(sub, "i"), static_cast<DWORD>(std::stoul(name.substr(2)))) << name;
        RegCloseKey(sub);
    }
    RegCloseKey(shared);
}

// The peer writes subkeys 0, 1, 2 and so on, each with two values in one transaction, and prints
// the number only after the commit. The last number read is therefore a lower bound for what the
// store must hold.
TEST(RegistryProcesses, AWriterKilledInTheMiddleLeavesEveryCommittedWrite) {
    TempRegistry temp;
    std::mt19937 random(12345);
    for (int round = 0; round < 3; ++round) {
        const std::string path = "Software\\Killed\\" + std::to_string(round);
        ChildProcess writer(REGISTRY_PEER, {"write-forever", path});
        ASSERT_TRUE(writer.started());
        // Between 50 and 249 commits, from a fixed seed, so the thresholds are the same in each
        // run.
        const int stopAfter = 50 + static_cast<int>(random() % 200);
        std::string line;
        long last = -1;
        // Also ends when the peer's output ends early; the check of `last` further down then fails
        // instead of the loop hanging.
        while (last < stopAfter && writer.readLine(line))
            last = std::stol(line);
        // SIGKILL cannot be caught, so the peer gets no chance to roll back or close its store.
        writer.kill(SIGKILL);
        // Whatever the child committed but had not yet reported counts too.
        while (writer.readLine(line))
            last = std::stol(line);
        // Death by the signal is reported as 128 + 9 = 137; another code would mean that the peer
        // had stopped by itself.
        EXPECT_EQ(writer.wait(), 128 + SIGKILL);
        ASSERT_GE(last, stopAfter);

        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        DWORD count = 0;
        char name[32];
        // The call replaces `chars` with the length of the name, so the full buffer size is set
        // again before each step.
        for (DWORD chars = sizeof name; RegEnumKeyEx(key, count, name, &chars) == ERROR_SUCCESS;
             chars = sizeof name)
            ++count;
        // Every reported write is there; at most the one in flight besides; none half-written.
        EXPECT_GE(count, static_cast<DWORD>(last + 1));
        // With `last` at 100, the names 0 to 100 make 101 keys. One more may have been committed
        // just before the kill without being printed, so 102 is allowed.
        EXPECT_LE(count, static_cast<DWORD>(last + 2));
        // Opening by number and not by position shows that the names run from 0 to count - 1
        // without a gap.
        for (DWORD i = 0; i < count; ++i) {
            HKEY sub = nullptr;
            ASSERT_EQ(RegOpenKeyEx(key, std::to_string(i).c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS) << i;
            // The key and both values were written in one transaction, so a key that exists must
            // have both.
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
    // The peer prints "held" inside its transaction, after writing, so once the line arrives the
    // write lock is taken.
    ASSERT_TRUE(holder.readLine(line));
    ASSERT_EQ(line, "held");
    // 300 ms is well short of the 1500 ms the peer holds on, so the write below has to give up
    // while the lock is still taken.
    const uint32_t previous = setRegistryBusyTimeout(300);
    const DWORD one = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "mine", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_BUSY);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call did wait, with 50 ms to spare for timing; the upper one
    // leaves room for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    // Reads do not wait for the writer.
    HKEY held = nullptr;
    // The holder has created this key but not committed it, so a reader must get "not found" at
    // once, neither the key nor ERROR_BUSY.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Held", 0, KEY_READ, &held), ERROR_FILE_NOT_FOUND);
    // The peer's exit code is the result of its transaction, so 0 means that it has committed and
    // the lock is free for the write below.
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
    // The folder loses write permission as well as the files, because SQLite may need to create
    // files beside the database. The owner's bits go too, so the modes also bind a test run
    // without root.
    fs::permissions(temp.machineDir(), fs::perms(0555));
    for (const auto& entry : fs::directory_iterator(temp.machineDir()))
        fs::permissions(entry.path(), fs::perms(0444));

    ChildProcess peer(REGISTRY_PEER, {"read-only", "Software\\Vantrelle\\Pellix\\1.0\\postable"});
    // 5 is ERROR_ACCESS_DENIED. "create-existing" gives 0 because the key is there and only read
    // access is asked for, so nothing has to be written, while "create-new" would have to add a
    // key.
    EXPECT_EQ(peer.readAll(),
              "open-all=5\nopen-read=0\nquery=0\nvalue=13\ncreate-new=5\ncreate-existing=0\nset=5\n"
              "delete-tree=5\n");
    EXPECT_EQ(peer.wait(), 0);
    // Files cannot be removed from a folder without write permission, so it is given back before
    // the test ends.
    fs::permissions(temp.machineDir(), fs::perms(0755));
}

TEST(RegistryProcesses, WithoutTheSharedFolderTheMachineStoreIsTheUsersOwnSaidOnce) {
    // Where the shared folder exists, the fallback to the user's own store that is tested here
    // would not be taken.
    if (std::filesystem::exists("/var/lib/pellix")) GTEST_SKIP() << "this machine has the shared store";
    TempRegistry temp;
    const std::string data = temp.dir() + "/data";
    // XDG_DATA_HOME points into the test's own folder, so the fallback store does not land in the
    // real user's data.
    ChildProcess peer(REGISTRY_PEER, {"touch-machine"}, {"PELLIX_MACHINE_DIR=", "XDG_DATA_HOME=" + data},
                      true);
    const std::string output = peer.readAll();
    EXPECT_EQ(peer.wait(), 0);
    // One 0 for each of the peer's two threads: both created or opened the key.
    EXPECT_NE(output.find("0 0\n"), std::string::npos) << output;
    const std::string notice = "HKEY_LOCAL_MACHINE is the single-user store " + data + "/pellix/machine.db";
    ASSERT_NE(output.find(notice), std::string::npos) << output;
    // The first and the last match are at the same place only if there is a single one. The peer
    // uses the store from two threads in turn, so a notice given per thread would show up twice.
    EXPECT_EQ(output.find(notice), output.rfind(notice)) << "said more than once";
    EXPECT_TRUE(std::filesystem::exists(data + "/pellix/machine.db"));
}

TEST(RegistryProcesses, TwoWritesOfTheSameTextGiveSequencesAnotherProcessSeesDiffer) {
    TempRegistry temp;
    uint64_t first = 0, second = 0;
    // This process's connection is open before the writes, so that it reads between them at once.
    ASSERT_EQ(RegQueryValueSequence(HKEY_CURRENT_USER, "Last Change", &first), ERROR_FILE_NOT_FOUND);
    ChildProcess writer(REGISTRY_PEER, {"write-twice", "Last Change", "05/04/2003,21:00:00"});
    std::string line;
    // This line comes after the first write has succeeded, and the peer then waits for SIGUSR1, so
    // the sequence read below belongs to the first write alone.
    ASSERT_TRUE(writer.readLine(line));
    ASSERT_EQ(line.substr(0, 2), "1 ");
    const long long firstAt = std::stoll(line.substr(2));
    ASSERT_EQ(RegQueryValueSequence(HKEY_CURRENT_USER, "Last Change", &first), ERROR_SUCCESS);
    // Here kill only sends the go-ahead for the second write. The peer blocks SIGUSR1 before its
    // first write, so a signal that comes before it waits stays pending and is not lost.
    writer.kill(SIGUSR1);
    ASSERT_TRUE(writer.readLine(line));
    ASSERT_EQ(line.substr(0, 2), "2 ");
    const long long secondAt = std::stoll(line.substr(2));
    ASSERT_EQ(RegQueryValueSequence(HKEY_CURRENT_USER, "Last Change", &second), ERROR_SUCCESS);
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_NE(first, second);
    // The same text both times: only the sequence tells the writes apart.
    char text[32] = {};
    // Goes in as the room in the buffer and comes back as the length of the data.
    DWORD size = sizeof text;
    ASSERT_EQ(
        RegQueryValueEx(HKEY_CURRENT_USER, "Last Change", nullptr, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    // The peer stored the text without a terminating null, so the length must be exactly its 19
    // characters.
    EXPECT_EQ(std::string(text, size), "05/04/2003,21:00:00");
    // From the end of the first write to the start of the second, turned from nanoseconds into
    // microseconds; recorded only, not checked.
    RecordProperty("microseconds_between_the_writes", std::to_string((secondAt - firstAt) / 1000));
}

TEST(RegistryProcesses, TwoUsersOfOneGroupShareTheMachineStoreWhateverTheirUmask) {
    if (const std::string why = noOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    TempRegistry temp;
    // The shared folder as the install script makes it: the group's, group-writable, setgid.
    namespace fs = std::filesystem;
    fs::create_directories(temp.machineDir());
    ASSERT_EQ(chown(temp.machineDir().c_str(), 0, nogroup), 0);
    // The setgid bit makes new files take the folder's group. The mode is set by chmod because the
    // umask would cut down the one given at creation.
    ASSERT_EQ(chmod(temp.machineDir().c_str(), 02775), 0);

    // Nothing here opens the machine store before this peer does, so the peer creates the files
    // and the owner checks below are about its work.
    ChildProcess first = peerAs(nobody, nogroup, {"machine-create", "Software\\Schedule\\000"});
    EXPECT_EQ(first.readAll(), "create=0\n");
    EXPECT_EQ(first.wait(), 0);
    // A user writing to a WAL database needs all three files. SQLite by default deletes the last
    // two when the last connection closes, so finding them also shows that they were kept.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        const std::string file = temp.machineDir() + "/machine.db" + suffix;
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_uid, nobody) << file;
        EXPECT_EQ(st.st_gid, nogroup) << file;
        // The peer runs with umask 022, which would turn 0664 into 0644, so the group's write bit
        // must have been set in spite of it.
        EXPECT_EQ(st.st_mode & 0777, 0664u) << file;
    }
    // Another uid in the same group: only the group's permissions let this peer write to files the
    // first one owns.
    ChildProcess second = peerAs(anotherUser, nogroup, {"machine-delete", "Software\\Schedule\\000"});
    // The 2 is ERROR_FILE_NOT_FOUND: the key is gone for the process that deleted it, and below
    // for this one.
    EXPECT_EQ(second.readAll(), "delete=0\nopen=2\n");
    EXPECT_EQ(second.wait(), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Schedule\\000", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // Only the subkey was deleted; its parent has to remain.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Schedule", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(RegistryProcesses, SettingSecurityOnAStoreTheUserMayNotWriteIsDenied) {
    if (const std::string why = noOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    TempRegistry temp;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Schedule\\000", 0, KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    // Sets a known entry for the peer to try to replace, so that the last line of its output can
    // show whether anything changed.
    ASSERT_EQ(RegSetKeySecurity(key, {0, {{RegistryTrustee::Users, KEY_READ}}, false}), ERROR_SUCCESS);
    RegCloseKey(key);
    // Root's store in root's folder: others may read it, not write it.
    ASSERT_EQ(chmod(temp.machineDir().c_str(), 0755), 0);
    ChildProcess peer = peerAs(nobody, nogroup, {"set-security", "Software\\Schedule\\000"});
    // The attempts to set security give 5, on the key and on the root. The last line still shows
    // the entry set above, S-1-5-32-545 being the Users group and 0x20019 KEY_READ, and not the
    // full access for everyone that the peer asked for.
    EXPECT_EQ(peer.readAll(),
              "open-dac=5\nopen-read=0\nset=5\nset-root=5\nget=0\nstill=S-1-5-32-545:0x20019\n");
    EXPECT_EQ(peer.wait(), 0);
}

TEST(RegistryProcesses, AStoreOfTheEarlierLayoutThatTheUserMayOnlyReadStillReads) {
    TempRegistry temp;
    namespace fs = std::filesystem;
    fs::create_directories(temp.machineDir());
    sqlite3* db = nullptr;
    // Built with SQLite directly, because opening the store for writing through the registry could
    // upgrade it before the peer sees it.
    ASSERT_EQ(sqlite3_open((temp.machineDir() + "/machine.db").c_str(), &db), SQLITE_OK);
    int persist = 1;  // the -wal and -shm files stay, as the earlier version left them
    // Has to be set before the close, which would otherwise delete both files; the peer could not
    // make them again in a folder it may not write.
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    ASSERT_EQ(sqlite3_exec(db, registrytest::earlierStore, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    fs::permissions(temp.machineDir(), fs::perms(0555));
    for (const auto& entry : fs::directory_iterator(temp.machineDir()))
        fs::permissions(entry.path(), fs::perms(0444));
    // Not upgraded (it cannot be): read as it is, with no sequences and no security set.
    ChildProcess reads(REGISTRY_PEER, {"read-only", registrytest::earlierKey});
    // The same answers as for a store of the current layout under the same modes.
    EXPECT_EQ(reads.readAll(),
              "open-all=5\nopen-read=0\nquery=0\nvalue=13\ncreate-new=5\ncreate-existing=0\nset=5\n"
              "delete-tree=5\n");
    EXPECT_EQ(reads.wait(), 0);
    ChildProcess additions(REGISTRY_PEER, {"read-additions", registrytest::earlierKey});
    // The peer sets its sequence variable to 99 before each call, so the 0 after each result was
    // filled in by the call and is not a leftover.
    EXPECT_EQ(additions.readAll(), "sequence=0 0\nlast-write=0 0\nsecurity=0 defaulted\nset-security=5\n");
    EXPECT_EQ(additions.wait(), 0);
    fs::permissions(temp.machineDir(), fs::perms(0755));
}

}  // namespace
