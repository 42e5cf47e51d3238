// Key security: the descriptor set key by key over a tree reads back on every key, the rights
// the calls need, its text form, and that it goes with its key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CreateKey.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"
#include "registry/RegistrySecurity.h"

using namespace platform;

namespace {

// Drives the key security calls against a temporary registry and compares what comes back with the
// one descriptor defined here. A grant walks the tree depth first through a fresh handle per key,
// and the fixture then reads a key back through a separate read handle, so a match has to come
// from the store and not from an open handle. The rights test keeps three handles with different
// access open across the deletion of their key. The text test needs no registry: it formats the
// same descriptor's list, parses it back and then tries malformed text.
const RegistrySecurity everyUser{0,
                                 {{RegistryTrustee::Everyone, KEY_READ | KEY_WRITE | DELETE},
                                  {RegistryTrustee::Users, KEY_READ | KEY_WRITE | DELETE},
                                  {RegistryTrustee::Owner, KEY_ALL_ACCESS}},
                                 false};

// Sets the security of `path` and of every key below it, as the reservation store does after
// writing an entry: each key opened to change its security, its subkeys listed, each recursed into.
int grantTree(HKEY parent, const char* path, const RegistrySecurity& security) {
    // The result tells where the walk stopped: 2 a key did not open, 1 its security was refused, 3
    // its subkeys could not be listed. A code from deeper down is passed up unchanged and ends the
    // loops above it, leaving keys already visited with their new security.
    HKEY key = nullptr;
    // Setting needs WRITE_DAC and the loop below needs the enumerate right; no right to read or
    // write values is asked for.
    if (RegOpenKeyEx(parent, path, 0, WRITE_DAC | KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS) return 2;
    int result = RegSetKeySecurity(key, security) == ERROR_SUCCESS ? 0 : 1;
    for (DWORD i = 0; result == 0; ++i) {
        char name[256];
        // Reset on each round, because the call takes the buffer's size here and leaves the name's
        // length in it.
        DWORD chars = sizeof name;
        const LONG rc = RegEnumKeyEx(key, i, name, &chars);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        result = rc == ERROR_SUCCESS ? grantTree(key, name, security) : 3;
    }
    RegCloseKey(key);
    return result;
}

class Security : public ::testing::Test {
  protected:
    HKEY create(const char* path) { return registrytest::createKey(HKEY_LOCAL_MACHINE, path); }
    // Checks with EXPECT, since a fatal gtest assertion cannot be used in a function that returns
    // a value. A key that fails to open is reported with its path, and the caller goes on with a
    // default descriptor.
    RegistrySecurity get(const char* path) {
        HKEY key = nullptr;
        RegistrySecurity security;
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
        EXPECT_EQ(RegGetKeySecurity(key, security), ERROR_SUCCESS) << path;
        RegCloseKey(key);
        return security;
    }
    TempRegistry temp;
};

TEST_F(Security, SetOnATreeKeyByKeyItReadsBackOnEveryKey) {
    // Audio is a sibling of Video, so the walk has to come back from Deep and go on to index 1 to
    // reach it.
    const std::vector<std::string> tree = {"Software\\Schedule\\000", "Software\\Schedule\\000\\Video",
                                           "Software\\Schedule\\000\\Video\\Deep",
                                           "Software\\Schedule\\000\\Audio"};
    for (const auto& path : tree)
        RegCloseKey(create(path.c_str()));
    // Never set: the creator owns it with all access.
    const RegistrySecurity fresh = get("Software\\Schedule\\000");
    EXPECT_TRUE(fresh.defaulted);
    EXPECT_EQ(fresh.owner, geteuid());
    EXPECT_EQ(fresh.allowed, (std::vector<RegistryAccess>{{RegistryTrustee::Owner, KEY_ALL_ACCESS}}));

    EXPECT_EQ(grantTree(HKEY_LOCAL_MACHINE, "Software\\Schedule\\000", everyUser), 0);
    for (const auto& path : tree) {
        const RegistrySecurity read = get(path.c_str());
        EXPECT_FALSE(read.defaulted) << path;
        // The owner expected is the effective user, not the 0 that everyUser carries in its first
        // field.
        EXPECT_EQ(read.owner, geteuid()) << path;
        EXPECT_EQ(read.allowed, everyUser.allowed) << path;
    }
    // The key above was not part of it; an empty list is a descriptor too.
    EXPECT_TRUE(get("Software\\Schedule").defaulted);
    // An empty list that was set differs from none set: nobody is listed, yet defaulted turns
    // false.
    EXPECT_EQ(grantTree(HKEY_LOCAL_MACHINE, "Software\\Schedule\\000\\Audio", {0, {}, false}), 0);
    EXPECT_TRUE(get("Software\\Schedule\\000\\Audio").allowed.empty());
    EXPECT_FALSE(get("Software\\Schedule\\000\\Audio").defaulted);
    EXPECT_EQ(grantTree(HKEY_LOCAL_MACHINE, "Software\\Schedule\\Missing", everyUser), 2);
}

TEST_F(Security, TheCallsNeedTheirRightsAndAKeyThatIsThere) {
    RegCloseKey(create("Software\\Schedule\\000"));
    // The three handles split the rights: KEY_READ may read the descriptor, WRITE_DAC may replace
    // it, and KEY_SET_VALUE may do neither.
    HKEY readOnly = nullptr, setOnly = nullptr, dac = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Schedule\\000", 0, KEY_READ, &readOnly),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Schedule\\000", 0, KEY_SET_VALUE, &setOnly),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Schedule\\000", 0, WRITE_DAC, &dac), ERROR_SUCCESS);
    RegistrySecurity read;
    EXPECT_EQ(RegSetKeySecurity(readOnly, everyUser), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetKeySecurity(setOnly, everyUser), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegGetKeySecurity(setOnly, read), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegGetKeySecurity(dac, read), ERROR_ACCESS_DENIED);  // WRITE_DAC does not read it
    EXPECT_EQ(RegSetKeySecurity(dac, everyUser), ERROR_SUCCESS);
    EXPECT_EQ(RegGetKeySecurity(readOnly, read), ERROR_SUCCESS);
    EXPECT_EQ(read.allowed, everyUser.allowed);
    // A mask must be non-zero and stay within KEY_ALL_ACCESS, 0xf003f. The last case adds 0x40,
    // the first bit above the low 0x3f, so one stray bit spoils an otherwise full mask.
    for (REGSAM bad : {REGSAM{0}, REGSAM{0x00100000}, REGSAM{0x80000000}, KEY_ALL_ACCESS | 0x40}) {
        EXPECT_EQ(RegSetKeySecurity(dac, {0, {{RegistryTrustee::Users, bad}}, false}),
                  ERROR_INVALID_PARAMETER)
            << std::hex << bad;
    }
    // A refused call leaves the stored list as it was, so the earlier successful set still reads
    // back.
    EXPECT_EQ(RegGetKeySecurity(readOnly, read), ERROR_SUCCESS);
    EXPECT_EQ(read.allowed, everyUser.allowed);
    // Deleted with its key: a handle to it finds nothing, a key made anew under the name has none.
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Schedule\\000"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeySecurity(dac, everyUser), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegGetKeySecurity(readOnly, read), ERROR_FILE_NOT_FOUND);
    RegCloseKey(create("Software\\Schedule\\000"));
    EXPECT_TRUE(get("Software\\Schedule\\000").defaulted);
    EXPECT_EQ(RegSetKeySecurity(reinterpret_cast<HKEY>(uintptr_t{12345}), everyUser), ERROR_INVALID_HANDLE);
    for (HKEY h : {readOnly, setOnly, dac})
        RegCloseKey(h);
}

TEST(SecurityText, EntriesReadBackAndBadTextIsNamed) {
    std::vector<RegistryAccess> allowed;
    std::string error;
    // KEY_READ 0x20019, KEY_WRITE 0x20006 and DELETE 0x10000 combine to 0x3001f; entries keep
    // their order in the list.
    EXPECT_EQ(formatRegistryAccess(everyUser.allowed),
              "S-1-1-0:0x3001f,S-1-5-32-545:0x3001f,S-1-3-4:0xf003f");
    ASSERT_TRUE(parseRegistryAccess(formatRegistryAccess(everyUser.allowed), allowed, error)) << error;
    EXPECT_EQ(allowed, everyUser.allowed);
    // Decimal masks are read too: 131097 is 0x20019, which is KEY_READ.
    ASSERT_TRUE(parseRegistryAccess("S-1-5-32-545:131097", allowed, error)) << error;
    EXPECT_EQ(allowed, (std::vector<RegistryAccess>{{RegistryTrustee::Users, KEY_READ}}));
    // The list still holds the entry parsed before, so an empty result shows that parsing replaces
    // it and does not append.
    ASSERT_TRUE(parseRegistryAccess("", allowed, error));
    EXPECT_TRUE(allowed.empty());
    // The error given is a fragment to be found in the message. A trailing comma counts as
    // starting another entry, which then lacks its IDENTIFIER:MASK form, and a trailing space
    // makes the mask itself bad.
    struct Bad {
        const char* text;
        const char* error;
    } bad[] = {
        {"S-1-1-0", "IDENTIFIER:MASK"},
        {"S-1-5-32-544:0x20019", "unknown identifier \"S-1-5-32-544\""},
        {"s-1-1-0:0x20019", "unknown identifier"},
        {"S-1-1-0:0", "non-zero part of 0xf003f"},
        {"S-1-1-0:0x100000", "non-zero part"},
        {"S-1-1-0:0x", "non-zero part"},
        {"S-1-1-0:12ab", "non-zero part"},
        {"S-1-1-0:0x20019,", "IDENTIFIER:MASK"},
        {"S-1-1-0:0x20019 ", "non-zero part"},
    };
    for (const auto& b : bad) {
        // Cleared so that a message left by the case before cannot satisfy the search.
        error.clear();
        EXPECT_FALSE(parseRegistryAccess(b.text, allowed, error)) << b.text;
        EXPECT_NE(error.find(b.error), std::string::npos) << b.text << ": " << error;
    }
}

}  // namespace
