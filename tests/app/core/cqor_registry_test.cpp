// The main program's registry helper over the store.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "CQOR_Registry.h"
#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"

using namespace vornhall;

namespace {

constexpr const char* common = "Software\\Vantrelle\\Pellix\\Common";

// Looks at the store through the platform's own registry calls, so that an error in the helper's
// reading cannot hide one in its writing.
class CQOR_RegistryTest : public ::testing::Test {
  protected:
    // The stored bytes and type of a value, or "<missing>".
    std::string stored(platform::HKEY root, const char* path, const char* name,
                       platform::DWORD* type = nullptr) {
        platform::HKEY key = nullptr;
        if (platform::RegOpenKeyEx(root, path, 0, platform::KEY_READ, &key) != platform::ERROR_SUCCESS)
            return "<missing>";
        char data[512];
        // Goes in as the room in data and comes back as the number of bytes stored, so the result
        // shows whether a NUL was stored too.
        platform::DWORD size = sizeof data;
        const auto rc =
            platform::RegQueryValueEx(key, name, type, reinterpret_cast<platform::BYTE*>(data), &size);
        platform::RegCloseKey(key);
        return rc == platform::ERROR_SUCCESS ? std::string(data, size) : "<missing>";
    }
    // Opening a key does not create it, so asking leaves the store as it was.
    bool keyExists(platform::HKEY root, const char* path) {
        platform::HKEY key = nullptr;
        if (platform::RegOpenKeyEx(root, path, 0, platform::KEY_READ, &key) != platform::ERROR_SUCCESS)
            return false;
        platform::RegCloseKey(key);
        return true;
    }
    platform::TempRegistry temp;
};

TEST_F(CQOR_RegistryTest, OnlyRootCodesOneAndTwoReachTheRegistry) {
    CQOR_Registry key(common);
    // Set to a number that no call here stores, so the check after the loop shows that the failed
    // queries left it alone.
    DWORD value = 7;
    char buffer[16];
    for (int root : {0, 3, -1}) {
        EXPECT_FALSE(key.CreateKey(root));
        EXPECT_FALSE(key.SetDWord(root, "HQ", 1));
        EXPECT_FALSE(key.SetString(root, "recpath", "x"));
        EXPECT_FALSE(key.QueryDWord(root, "HQ", &value));
        EXPECT_FALSE(key.QueryValue(root, "recpath", buffer, sizeof buffer));
        EXPECT_FALSE(key.DeleteValue(root, "HQ"));
    }
    EXPECT_EQ(value, 7u);
    // Looking for the top key is enough: a call that had made the path would have made Software
    // first.
    EXPECT_FALSE(keyExists(platform::HKEY_CURRENT_USER, "Software"));
    EXPECT_FALSE(keyExists(platform::HKEY_LOCAL_MACHINE, "Software"));
    // Root 1 is the user's store, root 2 the machine's.
    ASSERT_TRUE(key.CreateKey(1));
    EXPECT_TRUE(keyExists(platform::HKEY_CURRENT_USER, common));
    // Checked before CreateKey(2), while a mix-up of the two roots would still show.
    EXPECT_FALSE(keyExists(platform::HKEY_LOCAL_MACHINE, common));
    ASSERT_TRUE(key.CreateKey(2));
    EXPECT_TRUE(keyExists(platform::HKEY_LOCAL_MACHINE, common));
}

TEST_F(CQOR_RegistryTest, NoCallButCreateKeyMakesAMissingKey) {
    CQOR_Registry key(common);
    DWORD value = 0;
    char buffer[16];
    // The calls run against an empty store first; the check for Software then proves that none of
    // them created part of the path on its way to failing.
    EXPECT_FALSE(key.SetDWord(1, "HQ", 1));
    EXPECT_FALSE(key.SetString(1, "recpath", "x"));
    EXPECT_FALSE(key.QueryDWord(1, "HQ", &value));
    EXPECT_FALSE(key.QueryValue(1, "recpath", buffer, sizeof buffer));
    EXPECT_FALSE(key.DeleteValue(1, "HQ"));
    EXPECT_FALSE(keyExists(platform::HKEY_CURRENT_USER, "Software"));
    ASSERT_TRUE(key.CreateKey(1));
    ASSERT_TRUE(key.CreateKey(1));  // opens it when it exists
    // Four different bytes, so that a wrong byte order or a shortened value would show.
    EXPECT_TRUE(key.SetDWord(1, "HQ", 0x01020304));
    // Written as HQ and read as hq: value names are found whatever their case.
    EXPECT_TRUE(key.QueryDWord(1, "hq", &value));
    EXPECT_EQ(value, 0x01020304u);
    EXPECT_TRUE(key.DeleteValue(1, "HQ"));
    // The value is already gone, and deleting a missing value counts as a failure.
    EXPECT_FALSE(key.DeleteValue(1, "HQ"));
    EXPECT_FALSE(key.QueryDWord(1, "HQ", &value));
}

TEST_F(CQOR_RegistryTest, StringsAreWrittenWithoutTheirNulAndReadBackTerminated) {
    CQOR_Registry key(common);
    ASSERT_TRUE(key.CreateKey(1));
    platform::DWORD type = 0;
    ASSERT_TRUE(key.SetString(1, "empty", ""));
    // These are the raw bytes, so an empty answer means that not even a NUL was written.
    EXPECT_EQ(stored(platform::HKEY_CURRENT_USER, common, "empty", &type), "");
    EXPECT_EQ(type, platform::REG_SZ);
    ASSERT_TRUE(key.SetString(1, "recpath", "C:\\rec"));
    EXPECT_EQ(stored(platform::HKEY_CURRENT_USER, common, "recpath"), "C:\\rec");
    // Read back NUL-terminated into a buffer with room, whichever way the text was stored.
    platform::HKEY raw = nullptr;
    ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, common, 0, platform::KEY_ALL_ACCESS, &raw),
              0);
    // Four bytes, the three letters and the literal's NUL, as a program that stores the terminator
    // would write them.
    ASSERT_EQ(platform::RegSetValueEx(raw, "withNul", platform::REG_SZ,
                                      reinterpret_cast<const platform::BYTE*>("abc"), 4),
              0);
    platform::RegCloseKey(raw);
    // The size must cover the text and one NUL. C:\rec has 6 bytes, so 7 is enough and 6 is not;
    // abc was stored with its NUL and needs 4, not 5.
    struct Case {
        const char* name;
        DWORD size;
        BOOL ok;
        std::string text;
    } cases[] = {
        {"recpath", 260, TRUE, "C:\\rec"},
        {"recpath", 7, TRUE, "C:\\rec"},
        {"recpath", 6, FALSE, ""},
        {"recpath", 3, FALSE, ""},
        {"withNul", 4, TRUE, "abc"},
        {"withNul", 3, FALSE, ""},
        {"empty", 1, TRUE, ""},
        {"missing", 260, FALSE, ""},
    };
    for (const auto& c : cases) {
        char buffer[300];
        // Filled with X so that a missing terminator shows: the string read back would run on past
        // its text.
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(key.QueryValue(1, c.name, buffer, c.size), c.ok) << c.name << " " << c.size;
        // After a refused read the buffer is not examined, so these cases fix only the result.
        if (c.ok) {
            EXPECT_EQ(std::string(buffer), c.text) << c.name << " " << c.size;
        }
    }
    // A DWORD read as bytes.
    ASSERT_TRUE(key.SetDWord(1, "HQ", 1));
    DWORD bytes = 0;
    // The buffer is exactly as large as the value: a DWORD needs no room for a terminator.
    EXPECT_TRUE(key.QueryValue(1, "HQ", &bytes, sizeof bytes));
    EXPECT_EQ(bytes, 1u);
}

TEST_F(CQOR_RegistryTest, APathThatDoesNotFitIsRefusedNotCut) {
    // Nine bytes up to the backslash and 250 after it; with a NUL that makes 260, and one more
    // byte is refused.
    const std::string fits = "Software\\" + std::string(250, 'k');  // 259 bytes
    const std::string tooLong = fits + "x";                         // 260 bytes
    CQOR_Registry key;
    ASSERT_TRUE(key.SetKeyPath(fits.c_str()));
    EXPECT_TRUE(key.CreateKey(1));
    EXPECT_FALSE(key.SetKeyPath(tooLong.c_str()));
    // The refusal also puts the earlier path out of use. Its key exists, yet calls fail until a
    // path that fits is set, so nothing lands in a key the caller did not mean.
    EXPECT_FALSE(key.CreateKey(1));
    EXPECT_FALSE(key.SetDWord(1, "v", 1));  // not written to the earlier key either
    EXPECT_EQ(stored(platform::HKEY_CURRENT_USER, fits.c_str(), "v"), "<missing>");
    // A constructor has no result to return, so a path it refused shows at the first call.
    CQOR_Registry constructed(tooLong.c_str());
    EXPECT_FALSE(constructed.CreateKey(1));
    EXPECT_FALSE(key.SetKeyPath(nullptr));
    ASSERT_TRUE(key.SetKeyPath(fits.c_str()));
    // A new path that fits makes the same object usable again after two refusals.
    EXPECT_TRUE(key.SetDWord(1, "v", 1));
}

// Fills the machine store, takes away write permission and lets a peer process try the calls.
// QueryDWord is expected to fail together with SetDWord although it only reads, while QueryValue
// still gets its text.
TEST_F(CQOR_RegistryTest, OnAMachineStoreTheUserMayOnlyReadOnlyTheReadAccessCallsWork) {
    CQOR_Registry key("Software\\Vantrelle\\Pellix\\Common");
    ASSERT_TRUE(key.CreateKey(2));
    ASSERT_TRUE(key.SetDWord(2, "zipcode", 13));
    ASSERT_TRUE(key.SetString(2, "name", "skin.ruk"));
    namespace fs = std::filesystem;
    // With the folder at 0555 and its files at 0444 an ordinary user can neither add files nor
    // change the stored ones. Root is not held back by these modes.
    fs::permissions(temp.machineDir(), fs::perms(0555));
    // Changing a file's mode takes ownership of the file, not write permission on its folder, so
    // this still works after the folder was closed.
    for (const auto& entry : fs::directory_iterator(temp.machineDir()))
        fs::permissions(entry.path(), fs::perms(0444));
    testsupport::ChildProcess peer(QOR_PEER, {"Software\\Vantrelle\\Pellix\\Common"});
    EXPECT_EQ(peer.readAll(), "QueryDWord=0\nQueryValue=1 skin.ruk\nSetDWord=0\n");
    EXPECT_EQ(peer.wait(), 0);
    // Gives write permission on the folder back, without which the files in it could not be
    // removed.
    fs::permissions(temp.machineDir(), fs::perms(0755));
}

}  // namespace
