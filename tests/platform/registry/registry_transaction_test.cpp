// Transactions across calls: all or nothing, the first failure failing the rest, nested scopes,
// one thread and one root, the bounded start, and read-only snapshots.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CreateKey.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"
#include "registry/RegistryTransaction.h"

using namespace platform;

namespace {

// Passes a length of 4, the full size of a REG_DWORD, and hands back the raw error code, so a test
// can expect a failure of the write as well as its success.
LONG setDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// The value as another thread (another connection) sees it: its number, or -error.
long seenElsewhere(HKEY root, const char* path, const char* name) {
    // The thread is joined before this function returns, so the lambda can write result through a
    // reference and no lock is needed.
    long result = 0;
    std::thread([&] {
        HKEY key = nullptr;
        if (LONG rc = RegOpenKeyEx(root, path, 0, KEY_READ, &key); rc != ERROR_SUCCESS) {
            // A negated error cannot be mistaken for the small positive numbers the tests store. A
            // missing key and a missing value both come out as -ERROR_FILE_NOT_FOUND.
            result = -rc;
            return;
        }
        DWORD value = 0, size = 4;
        const LONG rc = RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        result = rc == ERROR_SUCCESS ? static_cast<long>(value) : -rc;
        RegCloseKey(key);
    }).join();
    return result;
}

// GoogleTest builds a new fixture for each test, so temp exists before the first call of a body
// and outlives every transaction the body declares.
class Transactions : public ::testing::Test {
  protected:
    // The caller owns the returned key and closes it with RegCloseKey. Inside an open transaction
    // on the same root, the creation belongs to that transaction.
    HKEY create(const char* path, HKEY root = HKEY_CURRENT_USER) {
        return registrytest::createKey(root, path);
    }
    TempRegistry temp;
};

TEST_F(Transactions, CallsTakeEffectAtCommitOrNotAtAll) {
    {
        // The inner block sets the lifetime of the scope: its destructor has run before the next
        // check outside.
        RegistryTransaction transaction(HKEY_CURRENT_USER);
        ASSERT_EQ(transaction.status(), ERROR_SUCCESS);
        HKEY key = create("Software\\Table");
        ASSERT_EQ(setDword(key, "zipcode", 13), ERROR_SUCCESS);
        RegCloseKey(key);
        // This thread sees its own writes; no other connection does before the commit.
        EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "zipcode"), -ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
        EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);  // once is enough
    }
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "zipcode"), 13);
    {
        // Never committed, so the end of the block discards both the overwrite of 13 by 99 and the
        // new subkey.
        RegistryTransaction abandoned(HKEY_CURRENT_USER);
        HKEY key = create("Software\\Table");
        setDword(key, "zipcode", 99);
        RegCloseKey(create("Software\\Table\\New"));
        RegCloseKey(key);
    }
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "zipcode"), 13);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Table\\New", 0, KEY_READ, &gone),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Transactions, TheFirstFailedCallFailsEveryCallAfterItAndTheCommit) {
    // The key is opened before the transaction and used before, during and after it: a handle is
    // not tied to the scope in which it was opened.
    HKEY key = create("Software\\Table");
    ASSERT_EQ(setDword(key, "zipcode", 13), ERROR_SUCCESS);
    RegistryTransaction transaction(HKEY_CURRENT_USER);
    // Gives the rollback something to undo: the 13 read at the end shows that this 14, a
    // successful write, went with the failed one.
    ASSERT_EQ(setDword(key, "zipcode", 14), ERROR_SUCCESS);
    // Answers are no failures: nothing there to read or to delete, a buffer too small.
    DWORD size = 0;
    BYTE small[1];
    EXPECT_EQ(RegQueryValueEx(key, "missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, "missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTree(key, "Missing"), ERROR_FILE_NOT_FOUND);
    // The size is read as the capacity of the buffer and so has to be set before each query. One
    // byte cannot hold the four of zipcode, hence ERROR_MORE_DATA.
    size = 1;
    EXPECT_EQ(RegQueryValueEx(key, "zipcode", nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(transaction.status(), ERROR_SUCCESS);

    // Two bytes are no valid REG_DWORD, which makes this a real failure and not just an answer.
    const BYTE two[2] = {1, 2};
    EXPECT_EQ(RegSetValueEx(key, "bad", REG_DWORD, two, 2), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transaction.status(), ERROR_INVALID_PARAMETER);
    // Every call after it fails at once with that error, reads included.
    EXPECT_EQ(setDword(key, "other", 1), ERROR_INVALID_PARAMETER);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyEx(key, "Sub", 0, KEY_ALL_ACCESS, &sub, nullptr), ERROR_INVALID_PARAMETER);
    size = 4;
    DWORD value = 0;
    // On its own this read would succeed, since zipcode exists and the buffer has its four bytes.
    // The error comes from the transaction alone.
    EXPECT_EQ(RegQueryValueEx(key, "zipcode", nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transaction.commit(), ERROR_INVALID_PARAMETER);
    // Nothing of it was written, and calls stand alone again.
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "zipcode"), 13);
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "other"), -ERROR_FILE_NOT_FOUND);
    // The transaction object is still alive here, but its commit has ended the scope, even though
    // it failed. That is why this write succeeds.
    EXPECT_EQ(setDword(key, "other", 2), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Transactions, ANestedScopeJoinsTheOuterOne) {
    HKEY key = create("Software\\Table");
    {
        RegistryTransaction outer(HKEY_CURRENT_USER);
        {
            // Same root and same thread as the open scope, so this one joins it instead of waiting
            // for it.
            RegistryTransaction inner(HKEY_CURRENT_USER);
            ASSERT_EQ(setDword(key, "inner", 1), ERROR_SUCCESS);
            EXPECT_EQ(inner.commit(), ERROR_SUCCESS);
        }
        // The inner commit only ended its scope.
        EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "inner"), -ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(setDword(key, "outer", 2), ERROR_SUCCESS);
        EXPECT_EQ(outer.commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "inner"), 1);
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "outer"), 2);
    {
        // The reverse case: an inner scope that ends without a commit cancels the whole
        // transaction. The outer commit then fails and the value stays 2, not 3.
        RegistryTransaction outer(HKEY_CURRENT_USER);
        ASSERT_EQ(setDword(key, "outer", 3), ERROR_SUCCESS);
        { RegistryTransaction givenUp(HKEY_CURRENT_USER); }
        EXPECT_EQ(outer.status(), ERROR_CANCELLED);
        EXPECT_EQ(outer.commit(), ERROR_CANCELLED);
    }
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "outer"), 2);
    // RegRunInTransaction is such a scope too.
    {
        RegistryTransaction outer(HKEY_CURRENT_USER);
        // The callback's result decides: its success counts as the commit of an inner scope, so
        // the value stays hidden until the outer commit.
        EXPECT_EQ(RegRunInTransaction(HKEY_CURRENT_USER, [&] { return setDword(key, "run", 4); }),
                  ERROR_SUCCESS);
        EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "run"), -ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(outer.commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "run"), 4);
    RegCloseKey(key);
}

TEST_F(Transactions, ATransactionHoldsOneRootAndOneThread) {
    HKEY user = create("Software\\Table");
    HKEY machine = create("Software\\Table", HKEY_LOCAL_MACHINE);
    // A short bound keeps the blocked write below brief. The call returns the earlier setting,
    // which is put back once the wait is over.
    const uint32_t previous = setRegistryBusyTimeout(200);
    {
        RegistryTransaction transaction(HKEY_CURRENT_USER);
        ASSERT_EQ(setDword(user, "user", 1), ERROR_SUCCESS);
        // The other root is another file: its calls stand alone and take effect at once.
        ASSERT_EQ(setDword(machine, "machine", 2), ERROR_SUCCESS);
        EXPECT_EQ(seenElsewhere(HKEY_LOCAL_MACHINE, "Software\\Table", "machine"), 2);
        // Another thread is not part of it: its write waits the bounded time for this one.
        LONG other = ERROR_SUCCESS;
        // The join happens while the transaction is still open, so without a bound the two threads
        // would wait for each other for ever.
        std::thread([&] { other = setDword(user, "thread", 3); }).join();
        EXPECT_EQ(other, ERROR_BUSY);
        // The failure belongs to the other thread's call and leaves this transaction usable.
        EXPECT_EQ(transaction.status(), ERROR_SUCCESS);
    }
    // The scope ended without a commit: the write under its own root is gone, while the one under
    // the other root stays.
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "user"), -ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(seenElsewhere(HKEY_LOCAL_MACHINE, "Software\\Table", "machine"), 2);
    setRegistryBusyTimeout(previous);
    // A handle that is not accepted as a root does not make the constructor throw. The error is
    // kept, and both status and commit report it.
    RegistryTransaction bogus(reinterpret_cast<HKEY>(uintptr_t{0x80000003}));
    EXPECT_EQ(bogus.status(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(bogus.commit(), ERROR_INVALID_HANDLE);
    RegCloseKey(user);
    RegCloseKey(machine);
}

TEST_F(Transactions, AStartThatWaitsTooLongFailsEveryCallInside) {
    HKEY key = create("Software\\Table");
    const uint32_t previous = setRegistryBusyTimeout(200);
    // Must be open before the other thread starts, and stay open until it has been joined, so that
    // the late start runs into its bound.
    RegistryTransaction holder(HKEY_CURRENT_USER);
    ASSERT_EQ(setDword(key, "held", 1), ERROR_SUCCESS);
    LONG start = 0, call = 0, commit = 0;
    std::thread([&] {
        RegistryTransaction late(HKEY_CURRENT_USER);
        start = late.status();
        // A scope that failed to start still governs the calls inside it: this write reports the
        // start's error instead of standing alone.
        call = setDword(key, "late", 2);
        commit = late.commit();
    }).join();
    EXPECT_EQ(start, ERROR_BUSY);
    EXPECT_EQ(call, ERROR_BUSY);
    EXPECT_EQ(commit, ERROR_BUSY);
    // The late scope's failure did not touch the holder, whose own write still commits.
    EXPECT_EQ(holder.commit(), ERROR_SUCCESS);
    EXPECT_EQ(seenElsewhere(HKEY_CURRENT_USER, "Software\\Table", "late"), -ERROR_FILE_NOT_FOUND);
    setRegistryBusyTimeout(previous);
    RegCloseKey(key);
}

TEST_F(Transactions, AReadOnlyScopeSeesOneStateAndRefusesWrites) {
    HKEY key = create("Software\\Table");
    ASSERT_EQ(setDword(key, "zipcode", 1), ERROR_SUCCESS);
    // Encodes errors like seenElsewhere but runs on the test's own thread, so inside a scope it
    // reads through that scope.
    auto read = [&] {
        DWORD value = 0, size = 4;
        const LONG rc = RegQueryValueEx(key, "zipcode", nullptr, reinterpret_cast<BYTE*>(&value), &size);
        return rc == ERROR_SUCCESS ? static_cast<long>(value) : -rc;
    };
    {
        RegistryTransaction snapshot(HKEY_CURRENT_USER, RegistryTransaction::ReadOnly);
        EXPECT_EQ(read(), 1);
        LONG other = 0;
        std::thread([&] { other = setDword(key, "zipcode", 2); }).join();
        EXPECT_EQ(other, ERROR_SUCCESS);  // readers hold no writer up
        EXPECT_EQ(read(), 1);
        // The refused write counts as the first failure, so the commit returns the same error
        // although the scope had only read until then.
        EXPECT_EQ(setDword(key, "zipcode", 3), ERROR_ACCESS_DENIED);
        EXPECT_EQ(snapshot.commit(), ERROR_ACCESS_DENIED);
    }
    // With the scope gone, the read shows the 2 the other thread wrote meanwhile. The refused 3
    // was not stored.
    EXPECT_EQ(read(), 2);
    // A write scope does not join a read-only one either.
    RegistryTransaction snapshot(HKEY_CURRENT_USER, RegistryTransaction::ReadOnly);
    // The refusal spreads outwards: the read-only scope has tried no write itself, yet its commit
    // fails with the same error.
    RegistryTransaction write(HKEY_CURRENT_USER);
    EXPECT_EQ(write.status(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(write.commit(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(snapshot.commit(), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

}  // namespace
