// Profile files as the callers read and write them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/TempRegistry.h"
#include "profile/Profile.h"
#include "support/Files.h"

using namespace platform;

namespace {

// Each test gets its own instance, so its folder starts empty and no file carries over between
// tests. A test must assign path before it calls read(), which passes that member on; file() only
// returns the path it wrote.
class Profile : public ::testing::Test {
  protected:
    // Binary mode keeps every \r\n and \n exactly as the test spells it. The temporary stream
    // closes at the end of its statement, so the text is on disk before the path is returned.
    std::string file(const std::string& text, const std::string& name = "Gantrel.ini") {
        const std::string path = temp.dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The size must not exceed 64, the length of the buffer. A smaller one tests truncation while
    // the buffer itself stays large enough.
    std::string read(const char* section, const char* key, const char* def, uint32_t size = 64,
                     uint32_t* length = nullptr) {
        char buffer[64];
        // The filler makes a missing terminator visible: without one, the returned string would
        // carry trailing X characters instead of ending by luck at a zero byte.
        std::memset(buffer, 'X', sizeof buffer);
        const uint32_t n = GetPrivateProfileString(section, key, def, buffer, size, path.c_str());
        if (length) *length = n;
        return std::string(buffer);
    }

    TempRegistry temp;  // a fresh folder
    std::string path;
};

// Each line is one parsing case: spaces around name and value, both kinds of quotes, an empty
// value, a line with no equals sign. The last section differs from the first only in case, so RF03
// can be found only if the two are wrongly merged.
constexpr const char* sample =
    "; frequencies in kHz\r\n"
    "[FREQUENCY]\r\n"
    "RF01=91250\r\n"
    "  rf02 = 97250  \r\n"
    "QUOTED=\"  spaced  \"\r\n"
    "single='x'\r\n"
    "empty=\r\n"
    "neg=-12abc\r\n"
    "plus=+7\r\n"
    "big=4294967297\r\n"
    "word=abc\r\n"
    "name=\x91\x8d\x8d\x87\r\n"
    "noequals\r\n"
    "\r\n"
    "[ Other ]\r\n"
    "RF01=1\r\n"
    "[frequency]\r\n"
    "RF03=3\r\n";

TEST_F(Profile, ReadsValuesByCaseInsensitiveNamesWithTheCallersDefault) {
    path = file(sample);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        std::string expected;
    } cases[] = {
        {"FREQUENCY", "RF01", "d", "91250"}, {"frequency", "rf01", "d", "91250"},
        {"FREQUENCY", "RF02", "d", "97250"}, {"FREQUENCY", "QUOTED", "d", "  spaced  "},
        {"FREQUENCY", "single", "d", "x"},   {"FREQUENCY", "empty", "d", ""},
        {"FREQUENCY", "missing", "d", "d"},  {"FREQUENCY", "noequals", "d", "d"},
        {"NOPE", "RF01", "d", "d"},          {"FREQUENCY", "missing", nullptr, ""},
        {"FREQUENCY", "RF03", "d", "d"},  // only the first section counts
        {"Other", "RF01", "d", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
    uint32_t length = 0;
    // A size of 3 leaves room for two characters and the terminator, so "91250" is cut to "91".
    // The length returned is 2, without the terminator.
    EXPECT_EQ(read("FREQUENCY", "RF01", "", 3, &length), "91");
    EXPECT_EQ(length, 2u);
    // Three bytes would fit here, but the third is the first half of a two-byte character. It is
    // dropped, which leaves 2 bytes rather than 3.
    EXPECT_EQ(read("FREQUENCY", "name", "", 4, &length), "\x91\x8d");  // never half a character
    EXPECT_EQ(length, 2u);
    // A file that does not exist acts like a missing key: the default comes back.
    path = temp.dir() + "/missing.ini";
    EXPECT_EQ(read("FREQUENCY", "RF01", "none"), "none");
}

TEST_F(Profile, IntegersAreTheLeadingDecimalNumber) {
    path = file(sample);
    struct Case {
        const char* key;
        // Parsing stops at the first character that is not a digit, so "-12abc" gives -12,
        // returned as unsigned 4294967284. 4294967297 is 2^32 + 1 and wraps to 1. Text without a
        // number gives 0, while an empty value gives the default, 55, as a missing key does.
        uint32_t expected;
    } cases[] = {{"RF01", 91250}, {"neg", static_cast<uint32_t>(-12)},
                 {"plus", 7},     {"big", 1},
                 {"word", 0},     {"empty", 55},
                 {"missing", 55}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("FREQUENCY", c.key, 55, path.c_str()), c.expected) << c.key;
    EXPECT_EQ(GetPrivateProfileInt("FREQUENCY", "RF01", -1, (temp.dir() + "/missing.ini").c_str()),
              static_cast<uint32_t>(-1));
}

TEST_F(Profile, AWriteChangesOneLineAndKeepsTheRestOfTheFile) {
    path = file(sample);
    std::string expected = sample;
    // Applies to the expected text the same change the write should make to the file. Only the
    // first match changes, and `from` must be present: a failed find gives npos, on which replace
    // throws. The steps build on each other, so their order matters.
    auto replace = [&](const std::string& from, const std::string& to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    // The inode number identifies the file behind the name, so it has to be taken before the write
    // to be compared afterwards.
    struct stat before {};
    stat(path.c_str(), &before);
    ASSERT_TRUE(WritePrivateProfileString("frequency", "RF02", "99999", path.c_str()));
    replace("  rf02 = 97250  \r\n", "rf02=99999\r\n");  // the file's own spelling of the name
    EXPECT_EQ(testsupport::readFile(path), expected);
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced by a new file, not rewritten in place";

    ASSERT_TRUE(WritePrivateProfileString("FREQUENCY", "CABLE13", "109250", path.c_str()));
    replace("\x87\r\nnoequals", "\x87\r\nCABLE13=109250\r\nnoequals");  // after the section's last entry
    // A null value deletes the key's line but leaves its section header, even when no entry
    // remains under it.
    ASSERT_TRUE(WritePrivateProfileString("Other", "RF01", nullptr, path.c_str()));
    replace("[ Other ]\r\nRF01=1\r\n", "[ Other ]\r\n");
    // A section the file lacks is added at its end, with the line ends the file already uses.
    ASSERT_TRUE(WritePrivateProfileString("New", "k", "v", path.c_str()));
    expected += "[New]\r\nk=v\r\n";
    EXPECT_EQ(testsupport::readFile(path), expected);
    // A null key deletes the whole section. Only the header is left to remove here, and "other"
    // must match "[ Other ]" despite case and inner spaces.
    ASSERT_TRUE(WritePrivateProfileString("other", nullptr, nullptr, path.c_str()));
    replace("[ Other ]\r\n", "");
    EXPECT_EQ(testsupport::readFile(path), expected);
    // Deleting what is not there changes nothing.
    EXPECT_TRUE(WritePrivateProfileString("FREQUENCY", "nothing", nullptr, path.c_str()));
    EXPECT_EQ(testsupport::readFile(path), expected);

    // Text that would break the file's lines is refused and writes nothing.
    struct Bad {
        const char* section;
        const char* key;
        const char* value;
    } bad[] = {{"FREQUENCY", "RF01", "1\r\n[Injected]"},
               {"FREQUENCY", "a=b", "1"},
               {"A]B", "k", "v"},
               {"", "k", "v"},
               {nullptr, "k", "v"},
               {"S", "", "v"},
               {"S", "[x", "v"},
               {"S\n", "k", "v"}};
    for (const auto& b : bad)
        EXPECT_FALSE(WritePrivateProfileString(b.section, b.key, b.value, path.c_str()));
    EXPECT_EQ(testsupport::readFile(path), expected);
    // The count covers the successful writes above as well as the refused ones: the profile must
    // be the only entry in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.dir()), {}), 1)
        << "a temporary file was left";
}

TEST_F(Profile, ANewFileGetsWindowsLineEndsAndAnOldOneKeepsItsMode) {
    path = temp.dir() + "/Gantrel.ini";
    // The first write creates both file and section, and each later one adds a line. RF01 is 91250
    // + 6000 = 97250 and RF62 is 463250.
    for (int n = 1; n <= 62; ++n) {
        char key[16], value[16];
        std::snprintf(key, sizeof key, "RF%02d", n);
        std::snprintf(value, sizeof value, "%d", 91250 + 6000 * n);
        ASSERT_TRUE(WritePrivateProfileString("FREQUENCY", key, value, path.c_str()));
    }
    const std::string text = testsupport::readFile(path);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(text.rfind("[FREQUENCY]\r\nRF01=97250\r\nRF02=103250\r\n", 0), 0u) << text.substr(0, 60);
    EXPECT_EQ(GetPrivateProfileInt("FREQUENCY", "RF62", 0, path.c_str()), 91250u + 6000 * 62);
    EXPECT_EQ(GetPrivateProfileInt("FREQUENCY", "CABLE13", 0, path.c_str()), 0u);
    // A write puts a new file in the old one's place, so the permissions have to be carried over
    // to it.
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(WritePrivateProfileString("FREQUENCY", "RF01", "0", path.c_str()));
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An LF file stays LF.
    path = file("[A]\nx=1", "unix.ini");
    ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", path.c_str()));
    EXPECT_EQ(testsupport::readFile(path), "[A]\nx=1\ny=2\n");
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", (temp.dir() + "/no/such/folder.ini").c_str()));
}

}  // namespace

TEST(ProfileSection, ASectionIsReplacedWholeInOneWriteAndABadEntryWritesNothing) {
    TempRegistry temp;
    const std::string path = temp.dir() + "/Gantrel.ini";
    std::ofstream(path, std::ios::binary) << "; kept\r\n[FREQUENCY]\r\nRF01=1\r\nOLD=2\r\n[Other]\r\nk=v\r\n";
    // Entries are separated by a zero byte and the list ends at an empty one. The literal's own
    // terminator supplies that second zero.
    const char entries[] = "RF01=91250\0RF02=97250\0";
    // The old section goes with all its entries, OLD included, and the new one is added at the end
    // under the caller's spelling, "[frequency]".
    ASSERT_TRUE(WritePrivateProfileSection("frequency", entries, path.c_str()));
    EXPECT_EQ(testsupport::readFile(path),
              "; kept\r\n[Other]\r\nk=v\r\n[frequency]\r\nRF01=91250\r\nRF02=97250\r\n");
    EXPECT_EQ(GetPrivateProfileInt("FREQUENCY", "rf02", 0, path.c_str()), 97250u);

    const std::string before = testsupport::readFile(path);
    // The first two lists begin with a good entry, so they also show that nothing is written
    // before the whole list has been checked.
    for (const char* bad : {"RF01=1\0=2\0", "RF01=1\0noequals\0", "RF01=1\r\n[X]=1\0"})
        EXPECT_FALSE(WritePrivateProfileSection("FREQUENCY", bad, path.c_str())) << bad;
    EXPECT_FALSE(WritePrivateProfileSection("A]B", entries, path.c_str()));
    EXPECT_EQ(testsupport::readFile(path), before);
    EXPECT_FALSE(WritePrivateProfileSection("FREQUENCY", entries, (temp.dir() + "/missing/x.ini").c_str()));
}
