// Named mutexes between threads and between processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "mutex/MutexFiles.h"
#include "mutex/NamedMutex.h"
#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"
#include "platform/TempRuntimeDir.h"

using namespace platform;
using testsupport::ChildProcess;

namespace {

// Gives each test a registry and a runtime folder of its own, so per-user names cannot meet those
// of the user's running programs.
class NamedMutexTest : public ::testing::Test {
  protected:
    // The process id keeps two test runs apart, which matters most for Global names, as their
    // folder is not the temporary one.
    std::string unique(const std::string& name) { return name + "-" + std::to_string(getpid()); }
    // Runs the peer to its end and returns the line it printed, so its handles are gone by then.
    // Only for the modes that finish: "hold" would block here for good.
    std::string peer(const std::vector<std::string>& arguments) {
        ChildProcess child(MUTEX_PEER, arguments);
        std::string line;
        child.readLine(line);
        child.wait();
        return line;
    }

    // Must stay above runtime, whose initialiser asks it for the folder. Members are destroyed in
    // reverse, so the runtime folder goes first.
    TempRegistry temp;
    // The per-user names of these tests live in a folder of their own.
    TempRuntimeDir runtime{temp.dir() + "/run"};
};

// Runs `f` on another thread and returns its result.
template <typename F>
auto onThread(F f) {
    // Filled by the thread, which is joined before the return, so no lock is needed. The type must
    // be default-constructible.
    decltype(f()) result{};
    std::thread([&] { result = f(); }).join();
    return result;
}

// Ownership belongs to the thread and is counted. Creating first takes the mutex once and wait(0)
// a second time. The release through second leaves one, so another thread still times out. The
// release through first leaves none, and one more fails.
TEST_F(NamedMutexTest, OneOwnerAmongTheThreadsAndOnlyTheOwnerReleases) {
    int32_t error = -1;
    NamedMutex first = NamedMutex::create("Halvexa Main Application 1.0 Mutex", true, &error);
    ASSERT_TRUE(first);
    EXPECT_EQ(error, ERROR_SUCCESS);
    // Asking to own a name that exists opens it without taking it; the error value is what tells
    // the two cases apart.
    NamedMutex second = NamedMutex::create("Halvexa Main Application 1.0 Mutex", true, &error);
    ASSERT_TRUE(second);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    // The owner takes it again; others wait in vain and cannot release it.
    EXPECT_EQ(first.wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(onThread([&] { return second.wait(30); }), WAIT_TIMEOUT);
    EXPECT_FALSE(onThread([&] { return second.release(); }));
    EXPECT_TRUE(second.release());  // same thread, another handle: one of the two takes
    EXPECT_EQ(onThread([&] { return second.wait(0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(first.release());
    EXPECT_FALSE(first.release());
    // Free now: another thread takes it, and it is given back when that thread ends.
    EXPECT_EQ(onThread([&] { return second.wait(100); }), WAIT_OBJECT_0);
    // The thread ended without a release, and the next wait still gets a plain WAIT_OBJECT_0.
    EXPECT_EQ(first.wait(100), WAIT_OBJECT_0);
    EXPECT_TRUE(first.release());
    // Once every handle is closed the name is gone.
    first.close();
    second.close();
    // ERROR_SUCCESS shows that the name was made anew, not opened.
    NamedMutex again = NamedMutex::create("Halvexa Main Application 1.0 Mutex", false, &error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    EXPECT_EQ(NamedMutex().wait(0), WAIT_FAILED);
}

TEST_F(NamedMutexTest, AWaitingThreadGetsTheMutexWhenItIsReleased) {
    NamedMutex owner = NamedMutex::create("CCHideCursor::ThreadCounter", true);
    NamedMutex other = NamedMutex::create("CCHideCursor::ThreadCounter", false);
    std::thread waiter([&] {
        EXPECT_EQ(other.wait(5000), WAIT_OBJECT_0);
        EXPECT_TRUE(other.release());
    });
    // Gives the waiter time to block, so that the release has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(owner.release());
    waiter.join();
    EXPECT_EQ(owner.wait(0), WAIT_OBJECT_0);
    EXPECT_TRUE(owner.release());
}

// The peer prints numbers: 0 is ERROR_SUCCESS, 183 is ERROR_ALREADY_EXISTS and 258 is
// WAIT_TIMEOUT. SIGKILL leaves the holder no chance to clean up, so whatever frees the mutex
// cannot depend on code run at exit.
TEST_F(NamedMutexTest, ASecondProcessFindsTheNameTakenAndFreeAtOnceWhenTheOwnerIsKilled) {
    const std::string name = unique("Halvexa Timer Application 1.0 Mutex");
    ChildProcess holder(MUTEX_PEER, {"hold", name});
    std::string line;
    // Blocks until the peer has created the mutex, so the checks below cannot run ahead of it.
    ASSERT_TRUE(holder.readLine(line));
    ASSERT_EQ(line, "0");
    EXPECT_EQ(peer({"try", name}), "183");
    int32_t error = -1;
    NamedMutex mine = NamedMutex::create(name, true, &error);
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(mine.wait(50), WAIT_TIMEOUT);
    holder.kill(SIGKILL);
    // Once this returns the process is gone, and the time measured next is only that of taking the
    // free mutex.
    holder.wait();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mine.wait(5000), WAIT_OBJECT_0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(peer({"wait", name, "50"}), "258");  // WAIT_TIMEOUT: we own it now
    // This handle kept the name in existence after the holder died, so it must be closed before
    // the next peer can get 0.
    mine.close();
    // Nobody has it open any more: the next process creates it afresh.
    ChildProcess second(MUTEX_PEER, {"hold", name});
    ASSERT_TRUE(second.readLine(line));
    EXPECT_EQ(line, "0");
    second.kill(SIGKILL);
    second.wait();
    // Here the killed owner had the only handle, and the name is free again although nothing
    // closed it.
    EXPECT_EQ(peer({"try", name}), "0");
}

TEST_F(NamedMutexTest, GlobalNamesAreSharedByEveryUserAndTheOthersPerUser) {
    const std::string name = unique("Orbendal DV Capture Application Mutex");
    NamedMutex local = NamedMutex::create(name, true);
    NamedMutex global = NamedMutex::create("Global\\" + name, true);
    ASSERT_TRUE(local && global);
    // Another user's session: another runtime folder.
    std::filesystem::create_directories(temp.dir() + "/other");
    std::filesystem::permissions(temp.dir() + "/other", std::filesystem::perms(0700));
    // Both peers get the other runtime folder. The plain name is new there and gives 0, while the
    // Global one does not depend on that folder and gives 183.
    ChildProcess otherLocal(MUTEX_PEER, {"try", name}, {"XDG_RUNTIME_DIR=" + temp.dir() + "/other"});
    ChildProcess otherGlobal(MUTEX_PEER, {"try", "Global\\" + name},
                             {"XDG_RUNTIME_DIR=" + temp.dir() + "/other"});
    std::string line;
    ASSERT_TRUE(otherLocal.readLine(line));
    EXPECT_EQ(line, "0");
    ASSERT_TRUE(otherGlobal.readLine(line));
    EXPECT_EQ(line, "183");
    EXPECT_EQ(peer({"try", "Local\\" + name}), "183");  // "Local\" is the user's own
}

TEST_F(NamedMutexTest, PerUserLockFilesLiveInTheRuntimeFolderElseInTmpOfTheUser) {
    const std::string name = unique("Halvexa Main Application 1.0 Mutex");
    NamedMutex held = NamedMutex::create(name, true);
    ASSERT_TRUE(held);
    EXPECT_EQ(mutex::lockFolder(false), runtime.dir() + "/pellix");
    EXPECT_TRUE(std::filesystem::exists(runtime.dir() + "/pellix/" + mutex::fileName(name)));
    const std::string fallback = "/tmp/pellix-" + std::to_string(getuid());
    // A relative path is not used: it falls back to /tmp just like an unset variable.
    setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ(mutex::lockFolder(false), fallback);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(mutex::lockFolder(false), fallback);
    EXPECT_EQ(mutex::lockFolder(true),
              std::filesystem::is_directory("/run/lock") ? "/run/lock/pellix" : "/tmp/pellix-global");
}

// Letters, digits and the underscore stay as they are, and other bytes become % and two hex
// digits: a slash turns into %2F, so no name can lead out of the lock folder.
TEST_F(NamedMutexTest, NamesBecomeSafeFileNamesAndKeepTheirCase) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"CQOR_MainModule::ThreadQueryEPGData", "m.CQOR_MainModule%3A%3AThreadQueryEPGData.lock"},
        {"../../etc/passwd", "m.%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.lock"},
        {"a b", "m.a%20b.lock"},
        {"\x91\x8d", "m.%91%8D.lock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mutex::fileName(c.name), c.file);
    // The two names differ only in their 300th character. The file name is held to 170, so merely
    // cutting the name short would make them the same mutex.
    const std::string longA(300, 'a'), longB = std::string(299, 'a') + "b";
    EXPECT_LE(mutex::fileName(longA).size(), 170u);
    EXPECT_NE(mutex::fileName(longA), mutex::fileName(longB));
    NamedMutex upper = NamedMutex::create("Case", true);
    int32_t error = -1;
    NamedMutex lower = NamedMutex::create("case", true, &error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    NamedMutex::create("", true, &error);
    EXPECT_EQ(error, ERROR_INVALID_NAME);
}

}  // namespace
