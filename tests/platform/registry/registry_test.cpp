// The registry calls as their callers rely on them, against a real store in a temporary folder.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/TempRegistry.h"
#include "registry/Registry.h"

using namespace platform;

namespace {

// Runs the registry calls end to end on a store that is new for each test, with small wrappers
// that turn values, subkeys and value names into strings and vectors to compare. Errors on reading
// come back as text such as "<error 2>", so a missing value or a refused read is checked with the
// same comparison as data. The tests go from paths and stored bytes through buffer sizes and order
// to deletion, rights, transactions and threads. Many of them keep a handle open while the key
// behind it changes, since what such a handle then reports is part of what is checked.
class Registry : public ::testing::Test {
  protected:
    // Makes the missing keys along the path too, so a test can ask for a deep key at once. The
    // root may be an open key as well as a predefined one.
    HKEY create(const char* path, HKEY root = HKEY_CURRENT_USER) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS) << path;
        return key;
    }
    // The length comes from the string, so embedded and closing NULs are stored exactly as given
    // and none is added.
    void setBytes(HKEY key, const char* name, DWORD type, const std::string& bytes) {
        ASSERT_EQ(RegSetValueEx(key, name, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
    void setDword(HKEY key, const char* name, DWORD value) {
        ASSERT_EQ(RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                  ERROR_SUCCESS);
    }
    // The value's bytes, or "<error N>".
    std::string get(HKEY key, const char* name, DWORD* type = nullptr) {
        // Asks twice: first without a buffer to learn the size, then with one of that size. The
        // result is cut to the size the second call reports. An empty value passes through both
        // calls and gives an empty string, distinct from an error.
        DWORD size = 0;
        if (LONG rc = RegQueryValueEx(key, name, type, nullptr, &size); rc != ERROR_SUCCESS)
            return "<error " + std::to_string(rc) + ">";
        std::string data(size, '\0');
        if (LONG rc = RegQueryValueEx(key, name, type, reinterpret_cast<BYTE*>(data.data()), &size);
            rc != ERROR_SUCCESS)
            return "<error " + std::to_string(rc) + ">";
        return data.substr(0, size);
    }
    std::vector<std::string> subkeys(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // Going in, the count is the buffer's room including the NUL; coming out, it is the
            // name's length without it. It has to be set again for every index.
            DWORD chars = sizeof name;
            const LONG rc = RegEnumKeyEx(key, i, name, &chars);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(rc, ERROR_SUCCESS);
            // Any other error would come back on index after index, so the loop ends here and not
            // just at the end of the list.
            if (rc != ERROR_SUCCESS) break;
            names.emplace_back(name, chars);
        }
        return names;
    }
    std::vector<std::string> values(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        // The type and data pointers are null, so names are listed without room for the data.
        for (DWORD i = 0;; ++i) {
            DWORD chars = sizeof name;
            const LONG rc = RegEnumValue(key, i, name, &chars, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(rc, ERROR_SUCCESS);
            if (rc != ERROR_SUCCESS) break;
            names.emplace_back(name, chars);
        }
        return names;
    }

    TempRegistry temp;
};

TEST_F(Registry, KeysOpenWhateverTheCaseAndKeepTheCaseTheyWereCreatedWith) {
    HKEY key = create("Software\\Vantrelle\\Pellix\\1.0");
    RegCloseKey(key);
    // An empty path opens the root itself. An empty part inside a path, from a doubled or leading
    // backslash, is a malformed path and not a missing key.
    struct Case {
        const char* path;
        LONG expected;
    } cases[] = {
        {"Software\\Vantrelle\\Pellix\\1.0", ERROR_SUCCESS},
        {"SOFTWARE\\vantrelle\\PELLIX\\1.0", ERROR_SUCCESS},
        {"software", ERROR_SUCCESS},
        {"", ERROR_SUCCESS},
        {"Software\\Vantrelle\\Missing", ERROR_FILE_NOT_FOUND},
        {"Software\\\\Vantrelle", ERROR_BAD_PATHNAME},
        {"\\Software", ERROR_BAD_PATHNAME},
    };
    for (const auto& c : cases) {
        // Null before each open, so a handle from an earlier case is not closed twice.
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &opened), c.expected) << c.path;
        if (opened) RegCloseKey(opened);
    }
    // Creating again in another case opens the same key and renames nothing.
    DWORD disposition = 0;
    HKEY again = nullptr;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\VANTRELLE", 0, KEY_ALL_ACCESS, &again, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // Had the upper-case path made keys of its own, this one would be empty and the root would
    // list two names.
    EXPECT_EQ(subkeys(again), std::vector<std::string>{"Pellix"});
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER), std::vector<std::string>{"Software"});
    RegCloseKey(again);
    // The other root is another store.
    HKEY machine = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &machine), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ValuesReadBackAsStoredWithTheirTypeAndSize) {
    HKEY key = create("Software\\Test");
    setBytes(key, "NoNul", REG_SZ, "text");
    // The length is given because a string built from the literal alone would stop at the first
    // NUL.
    setBytes(key, "WithNul", REG_SZ, std::string("text\0", 5));
    setBytes(key, "Empty", REG_SZ, "");
    setBytes(key, "Name", REG_SZ, "\x91\x8d\x8d\x87");  // Shift-JIS bytes stay as they are
    setBytes(key, "Blob", REG_BINARY, std::string("\0\x01\xff", 3));
    setBytes(key, "List", REG_MULTI_SZ, std::string("a\0bc\0\0", 6));
    setDword(key, "Number", 0x12345678);
    // The empty name is the key's default value; the cases below read it back under both a null
    // and an empty name.
    setBytes(key, "", REG_SZ, "default");
    // The bytes are compared as stored: 0x12345678 comes back as 78 56 34 12, lowest byte first.
    // The name "nonul" finds the value written as "NoNul".
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"NoNul", REG_SZ, "text"},
        {"nonul", REG_SZ, "text"},
        {"WithNul", REG_SZ, std::string("text\0", 5)},
        {"Empty", REG_SZ, ""},
        {"Name", REG_SZ, "\x91\x8d\x8d\x87"},
        {"Blob", REG_BINARY, std::string("\0\x01\xff", 3)},
        {"List", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"Number", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
        {nullptr, REG_SZ, "default"},
        {"", REG_SZ, "default"},
    };
    for (const auto& c : cases) {
        // Set to 99, which none of the cases expects, so the type must come from the call.
        DWORD type = 99;
        EXPECT_EQ(get(key, c.name, &type), c.bytes) << (c.name ? c.name : "(null)");
        EXPECT_EQ(type, c.type) << (c.name ? c.name : "(null)");
    }
    EXPECT_EQ(get(key, "Missing"), "<error 2>");
    // A REG_DWORD is four bytes.
    const BYTE two[2] = {1, 2};
    EXPECT_EQ(RegSetValueEx(key, "Short", REG_DWORD, two, 2), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(Registry, ASmallBufferGivesMoreDataAndTheSizeNeeded) {
    HKEY key = create("Software\\Test");
    // Forty bytes with no NUL, so 40 is exactly the room needed: a buffer of 32 fails and one of
    // 40 is enough.
    setBytes(key, "Station", REG_SZ, std::string(40, 'N'));
    BYTE buffer[32];
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "Station", nullptr, buffer, &size), ERROR_MORE_DATA);
    // The size needed is reported along with the failure, which lets a caller allocate and ask
    // again.
    EXPECT_EQ(size, 40u);
    size = 40;
    BYTE exact[40];
    EXPECT_EQ(RegQueryValueEx(key, "Station", nullptr, exact, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 40u);
    // Enumeration: a name that does not fit, and data that does not fit.
    char name[4];
    // "Station" needs eight characters with its NUL and has four.
    DWORD chars = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 0, name, &chars, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    char longName[16];
    chars = sizeof longName;
    size = sizeof buffer;
    // Here the name fits its 16 characters, so the failure comes from the data alone and the size
    // reports the 40 bytes needed.
    EXPECT_EQ(RegEnumValue(key, 0, longName, &chars, nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 40u);
    HKEY sub = create("Software\\Test\\LongerName");
    RegCloseKey(sub);
    chars = 10;  // "LongerName" needs 11 with its NUL
    EXPECT_EQ(RegEnumKeyEx(key, 0, longName, &chars), ERROR_MORE_DATA);
    chars = 11;
    EXPECT_EQ(RegEnumKeyEx(key, 0, longName, &chars), ERROR_SUCCESS);
    // The count returned leaves the NUL out: room for 11 was needed, 10 is the length.
    EXPECT_EQ(chars, 10u);
    RegCloseKey(key);
}

TEST_F(Registry, EnumerationGoesInCaseInsensitiveOrderAndEndsPastTheLast) {
    HKEY key = create("Software\\Order");
    // Created out of order, so the order listed cannot be that of creation.
    for (const char* name : {"b", "A", "_x", "c1", "C0", "10", "9", "\x83\x61", "\x83\x41"})
        RegCloseKey(create(name, key));
    // Upper-case order, as the names compare: digits, letters, then '_' and the double-byte names.
    EXPECT_EQ(subkeys(key),
              (std::vector<std::string>{"10", "9", "A", "b", "C0", "c1", "_x", "\x83\x41", "\x83\x61"}));
    char name[16];
    DWORD chars = sizeof name;
    // Nine keys take the indexes 0 to 8, so 9 is the first past the end.
    EXPECT_EQ(RegEnumKeyEx(key, 9, name, &chars), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyEx(key, 1000, name, &chars), ERROR_NO_MORE_ITEMS);
    // Values keep the order they were created in; rewriting one keeps its place.
    for (const char* v : {"zeta", "Alpha", "mid"})
        setDword(key, v, 1);
    // Finds "Alpha" whatever the case; the value keeps its first spelling as well as its place.
    setDword(key, "ALPHA", 2);
    EXPECT_EQ(values(key), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    ASSERT_EQ(RegDeleteValue(key, "zeta"), ERROR_SUCCESS);
    // A value deleted and written again is a new one and goes to the end.
    setDword(key, "zeta", 3);
    EXPECT_EQ(values(key), (std::vector<std::string>{"Alpha", "mid", "zeta"}));
    EXPECT_EQ(RegDeleteValue(key, "zeta2"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, DeletingAKeyWithSubkeysNeedsTheTreeDelete) {
    HKEY entry = create("Software\\Schedule\\001");
    setDword(entry, "Active", 1);
    RegCloseKey(entry);
    // This handle stays open while its key is deleted further down.
    HKEY tuner = create("Software\\Schedule\\001\\Tuner");
    setDword(tuner, "Channel", 4);
    HKEY schedule = create("Software\\Schedule");
    // One key at a time: a key with subkeys stays.
    EXPECT_EQ(RegDeleteKey(schedule, "001"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(subkeys(schedule), std::vector<std::string>{"001"});
    // The path is taken from the handle given and may go down more than one level, in any case.
    // With Tuner gone, 001 has no subkeys left and can be deleted itself.
    EXPECT_EQ(RegDeleteKey(schedule, "001\\tuner"), ERROR_SUCCESS);
    // A handle to a deleted key says so; a closed one is no handle.
    EXPECT_EQ(get(tuner, "Channel"), "<error 1018>");
    // Closing still works once the key is gone, so callers must close such a handle like any
    // other.
    EXPECT_EQ(RegCloseKey(tuner), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(tuner), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKey(schedule, "001"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(schedule, "001"), ERROR_FILE_NOT_FOUND);
    // The whole tree at once, values included.
    RegCloseKey(create("Software\\Schedule\\002\\Video\\Deep"));
    HKEY capture = create("Software\\Schedule\\002\\Capture");
    setDword(capture, "Quality", 1);
    RegCloseKey(capture);
    EXPECT_EQ(RegDeleteTree(schedule, "002"), ERROR_SUCCESS);
    EXPECT_TRUE(subkeys(schedule).empty());
    // Made anew under the old name, the key must come up without its former value.
    capture = create("Software\\Schedule\\002\\Capture");
    EXPECT_EQ(get(capture, "Quality"), "<error 2>");
    RegCloseKey(capture);
    // Without a subkey: everything below the key, the key itself stays.
    setDword(schedule, "Last", 1);
    // The handle stays usable afterwards: the value is then reported as missing, 2, and not the
    // key as deleted.
    EXPECT_EQ(RegDeleteTree(schedule, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(subkeys(schedule).empty());
    EXPECT_TRUE(values(schedule).empty());
    EXPECT_EQ(get(schedule, "Last"), "<error 2>");
    RegCloseKey(schedule);
}

TEST_F(Registry, AHandleAllowsOnlyWhatItWasOpenedFor) {
    RegCloseKey(create("Software\\Rights\\Sub"));
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(readOnly, "v", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    // No value "v" exists yet, so being denied here shows that the right is checked before the
    // value is looked up.
    EXPECT_EQ(RegDeleteValue(readOnly, "v"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    // The same call needs the right to create only when the key is missing; for "Sub", which
    // exists, it acts as an open.
    EXPECT_EQ(RegCreateKeyEx(readOnly, "New", 0, KEY_ALL_ACCESS, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyEx(readOnly, "Sub", 0, KEY_READ, &sub, nullptr), ERROR_SUCCESS);  // exists
    RegCloseKey(sub);
    EXPECT_EQ(subkeys(readOnly), std::vector<std::string>{"Sub"});
    RegCloseKey(readOnly);
    HKEY setOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_SET_VALUE, &setOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(setOnly, "v", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    // Error 5 is ERROR_ACCESS_DENIED: being allowed to write a value does not include reading it
    // back, even through the handle that wrote it.
    EXPECT_EQ(get(setOnly, "v"), "<error 5>");
    char name[8];
    DWORD chars = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(setOnly, 0, name, &chars), ERROR_ACCESS_DENIED);
    RegCloseKey(setOnly);
    EXPECT_EQ(RegOpenKeyEx(reinterpret_cast<HKEY>(uintptr_t{0x80000000}), "x", 0, KEY_READ, &sub),
              ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ATransactionTakesEffectWholeOrNotAtAll) {
    HKEY key = create("Software\\Batch");
    // The body succeeds in both writes and then returns an error, which alone undoes them and is
    // handed back as the result.
    const LONG failed = RegRunInTransaction(HKEY_CURRENT_USER, [&] {
        setDword(key, "first", 1);
        // Creating a key inside the body belongs to the transaction too, though it goes through
        // the root and not through the open handle.
        RegCloseKey(create("Software\\Batch\\Sub"));
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    });
    EXPECT_EQ(failed, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(values(key).empty());
    EXPECT_TRUE(subkeys(key).empty());
    // A failed write inside fails the whole, even when the body goes on.
    const LONG poisoned = RegRunInTransaction(HKEY_CURRENT_USER, [&] {
        setDword(key, "first", 1);
        const BYTE two[2] = {1, 2};
        // Two bytes are refused for a REG_DWORD. The body ignores that and returns success, so the
        // failure must have been remembered by the transaction.
        EXPECT_EQ(RegSetValueEx(key, "bad", REG_DWORD, two, 2), ERROR_INVALID_PARAMETER);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    // Any failure will do here; callers should not count on a particular code.
    EXPECT_NE(poisoned, ERROR_SUCCESS);
    EXPECT_TRUE(values(key).empty());
    // A read that finds nothing is no failure.
    EXPECT_EQ(RegRunInTransaction(HKEY_CURRENT_USER,
                                  [&] {
                                      // Missing values can be probed inside a transaction without
                                      // spoiling the writes that follow.
                                      EXPECT_EQ(get(key, "missing"), "<error 2>");
                                      setDword(key, "first", 1);
                                      setDword(key, "second", 2);
                                      return static_cast<LONG>(ERROR_SUCCESS);
                                  }),
              ERROR_SUCCESS);
    EXPECT_EQ(values(key), (std::vector<std::string>{"first", "second"}));
    RegCloseKey(key);
}

TEST_F(Registry, EveryThreadSeesWhatAnotherCommitted) {
    HKEY key = create("Software\\Threads");
    // The handle opened on this thread is used on another. Joining first makes sure the write is
    // finished before it is read back here.
    std::thread([&] { setDword(key, "fromThread", 7); }).join();
    EXPECT_EQ(get(key, "fromThread"), std::string("\x07\0\0\0", 4));
    RegCloseKey(key);
}

}  // namespace
