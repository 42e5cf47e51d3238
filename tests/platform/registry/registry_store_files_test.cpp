// The store's files: a store of the earlier layout opens, reads and is upgraded in place, and new
// files are group read-write whatever the umask.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "EarlierStore.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"
#include "registry/RegistrySecurity.h"

using namespace platform;

namespace {

// Looks beneath the registry calls at the database files, using SQLite and stat directly. One test
// writes a store of the earlier layout, lets an ordinary key open upgrade it, and follows the data
// through later writes and a second open. The other creates stores under several umasks and checks
// the mode of the files beside one another. The version is read here through a separate read-only
// connection, which cannot itself upgrade the file; -1 means that no row came back.
int pragmaVersion(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &q, nullptr);
    const int version = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
    sqlite3_finalize(q);
    sqlite3_close(db);
    return version;
}

// Builds the string from the size returned, so a stored closing NUL would show up in the
// comparison. A failure comes back as text holding its code.
std::string text(HKEY key, const char* name) {
    char data[64] = {};
    DWORD size = sizeof data;
    const LONG rc = RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(data), &size);
    return rc == ERROR_SUCCESS ? std::string(data, size) : "<error " + std::to_string(rc) + ">";
}

TEST(StoreFiles, AStoreOfTheEarlierLayoutOpensAndIsUpgradedInPlace) {
    TempRegistry temp;
    // SQLite creates a missing file but not the folder it belongs in.
    std::filesystem::create_directories(temp.machineDir());
    const std::string file = temp.machineDir() + "/machine.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, registrytest::earlierStore, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_EQ(pragmaVersion(file), 1);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\vantrelle\\pellix\\1.0\\POSTABLE", 0,
                           KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Opening the key was enough to move the file from version 1 to 2; nothing has been written
    // through the handle yet.
    EXPECT_EQ(pragmaVersion(file), 2);
    EXPECT_EQ(text(key, "stName"), "NHK");
    DWORD zip = 0, size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "zipcode", nullptr, reinterpret_cast<BYTE*>(&zip), &size), ERROR_SUCCESS);
    EXPECT_EQ(zip, 13u);
    // What was there before has no sequence yet, the file's owner and the file's time.
    uint64_t sequence = 99;
    EXPECT_EQ(RegQueryValueSequence(key, "zipcode", &sequence), ERROR_SUCCESS);
    EXPECT_EQ(sequence, 0u);
    FILETIME written{};
    EXPECT_EQ(RegQueryKeyLastWrite(key, &sequence, &written), ERROR_SUCCESS);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Seconds times 10000000 give 100-nanosecond ticks. Five seconds are taken off the file's time
    // to leave room for the upgrade running between.
    EXPECT_GT(fileTimeTicks(written), 116444736000000000ull + uint64_t(st.st_mtime - 5) * 10000000);
    RegistrySecurity security;
    EXPECT_EQ(RegGetKeySecurity(key, security), ERROR_SUCCESS);
    EXPECT_TRUE(security.defaulted);
    EXPECT_EQ(security.owner, st.st_uid);
    // Writes go on from there, and the upgrade is done once.
    const DWORD fourteen = 14;
    ASSERT_EQ(RegSetValueEx(key, "zipcode", REG_DWORD, reinterpret_cast<const BYTE*>(&fourteen), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueSequence(key, "zipcode", &sequence), ERROR_SUCCESS);
    EXPECT_NE(sequence, 0u);
    HKEY sub = nullptr;
    // Creating a subkey and setting its security exercises the upgraded layout beyond the values
    // it already held.
    ASSERT_EQ(RegCreateKeyEx(key, "1", 0, KEY_ALL_ACCESS, &sub, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeySecurity(sub, {0, {{RegistryTrustee::Everyone, KEY_READ}}, false}), ERROR_SUCCESS);
    RegCloseKey(sub);
    RegCloseKey(key);
    TempRegistry other;  // the thread's connection moves away and comes back to the upgraded file
    // Points the machine store back at the first folder while the second TempRegistry is alive.
    // Locals are destroyed in reverse order, so the second goes before the first.
    setenv("PELLIX_MACHINE_DIR", temp.machineDir().c_str(), 1);
    ASSERT_EQ(
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vantrelle\\Pellix\\1.0\\postable\\1", 0, KEY_READ, &sub),
        ERROR_SUCCESS);
    EXPECT_EQ(RegGetKeySecurity(sub, security), ERROR_SUCCESS);
    EXPECT_EQ(formatRegistryAccess(security.allowed), "S-1-1-0:0x20019");
    RegCloseKey(sub);
    EXPECT_EQ(pragmaVersion(file), 2);
}

TEST(StoreFiles, NewStoreFilesAreGroupReadWriteWhateverTheUmask) {
    // The mode expected is 0666 less the umask, with group read and write put back: 022 gives 0644
    // and then 0664, while 077 gives 0600 and then 0660.
    struct Case {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0664}, {077, 0660}, {002, 0664}, {0, 0666}};
    for (const auto& c : cases) {
        TempRegistry temp;
        const mode_t saved = umask(c.umask);
        HKEY key = nullptr;
        const LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS, &key, nullptr);
        // The umask belongs to the whole process, so it is restored before an assertion can leave
        // the test.
        umask(saved);
        ASSERT_EQ(rc, ERROR_SUCCESS);
        RegCloseKey(key);
        // SQLite keeps the -wal and -shm files while a connection is open, so they are still there
        // after the key's handle is closed.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat st {};
            const std::string file = temp.machineDir() + "/machine.db" + suffix;
            ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 0777, c.mode) << file << " with umask " << std::oct << c.umask;
        }
        // Nothing is left of the way the file was made.
        for (const auto& entry : std::filesystem::directory_iterator(temp.machineDir()))
            EXPECT_EQ(entry.path().filename().string().rfind("machine.db", 0), 0u) << entry.path();
        // Exactly three: the database and its two companions.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.machineDir()), {}), 3);
    }
}

}  // namespace
