// The text form of keys and values: every byte survives a round trip, malformed text is refused.
#include <gtest/gtest.h>

#include <string>

#include "RegText.h"

using namespace pellixreg;
using namespace platform;

// Keys and values are turned into text and parsed back in memory, without any store. One test
// sends nearly every byte through both directions, one pins the exact text of each form, and one
// lists texts that must be refused with a reason. Together they fix two rules: formatted lines
// hold printable ASCII only, and parsing a formatted line gives back the same name, type and data.
TEST(RegText, EveryByteOfNamesAndDataSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    // The explicit length of 3 keeps the zero byte, at which a plain literal would end. Only the
    // data gets one, because names with a zero byte are refused.
    const std::string withNul = std::string("a\0b", 3) + all;
    // The last two types have no name in the text form and go through hex(type). REG_DWORD is left
    // out: its text is a number and cannot carry these 258 bytes.
    for (DWORD type :
         {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_NONE, DWORD{11}, DWORD{0x12345678}}) {
        const Value v{all, type, withNul};
        const std::string line = formatValueLine(v);
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "unprintable in " << line;
        Value back;
        std::string error;
        ASSERT_TRUE(parseValueLine(line, back, error)) << error << "\n" << line;
        EXPECT_EQ(back.name, v.name);
        EXPECT_EQ(back.type, v.type);
        EXPECT_EQ(back.data, v.data);
    }
    std::string keyBytes;
    // The backslash separates the parts of a path and so cannot be part of a key name. The
    // remaining 254 bytes are spread over two names, of 200 and 54.
    for (int b = 1; b < 256; ++b)
        if (b != '\\') keyBytes += static_cast<char>(b);
    const KeyPath key{HKEY_LOCAL_MACHINE,
                      "Software\\" + keyBytes.substr(0, 200) + "\\" + keyBytes.substr(200)};
    const std::string line = formatKeyLine(key);
    for (unsigned char c : line)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    KeyPath back;
    std::string error;
    ASSERT_TRUE(parseKeyLine(line, back, error)) << error;
    EXPECT_EQ(back.root, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(back.path, key.path);
}

TEST(RegText, ValuesReadTheWayTheyAreWritten) {
    // Each case is checked in both directions. A dword is stored with its lowest byte first, so 13
    // is 0d 00 00 00. A closing zero in a string is data: NHK with and without it are two
    // different values, and the text shows which one it is.
    struct Case {
        DWORD type;
        std::string data;
        const char* text;
    } cases[] = {
        {REG_DWORD, std::string("\x0d\0\0\0", 4), "dword:13"},
        {REG_DWORD, std::string("\xff\xff\xff\xff", 4), "dword:4294967295"},
        {REG_SZ, "NHK", "sz:\"NHK\""},
        {REG_SZ, std::string("NHK\0", 4), "sz:\"NHK\\x00\""},
        {REG_SZ, "", "sz:\"\""},
        {REG_SZ, "\x91\x8d\"\\", "sz:\"\\x91\\x8d\\\"\\\\\""},
        {REG_BINARY, std::string("\0\x10\xab", 3), "binary:0010ab"},
        {REG_BINARY, "", "binary:"},
        {11, "\x01", "hex(11):01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatData(c.type, c.data), c.text);
        DWORD type = 0;
        std::string data, error;
        ASSERT_TRUE(parseData(c.text, type, data, error)) << c.text << ": " << error;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
    }
    DWORD type = 0;
    std::string data, error;
    // Hexadecimal dwords and capital hex digits are accepted on reading, although the formatter
    // writes decimal and lower case.
    ASSERT_TRUE(parseData("dword:0x71", type, data, error));
    EXPECT_EQ(data, std::string("\x71\0\0\0", 4));
    ASSERT_TRUE(parseData("binary:0A0b", type, data, error));
    EXPECT_EQ(data, "\x0a\x0b");
}

TEST(RegText, MalformedTextIsRefusedWithAReason) {
    // 4294967296 is one more than 32 bits can hold. The rest break one rule each, such as an odd
    // number of hex digits, text after the closing quote, an unknown escape, or hex(4), the number
    // of REG_DWORD, which has a form of its own.
    const char* values[] = {
        "\"a\"=dword:4294967296", "\"a\"=dword:",     "\"a\"=dword:-1",  "\"a\"=dword:12x",
        "\"a\"=sz:\"open",        "\"a\"=sz:\"x\"y",  "\"a\"=sz:x",      "\"a\"=sz:\"\\q\"",
        "\"a\"=sz:\"\\x4\"",      "\"a\"=binary:abc", "\"a\"=binary:zz", "\"a\"=hex(4):01",
        "\"a\"=hex(x):01",        "\"a\"=word:1",     "\"a\"dword:1",    "\"a",
        "\"a\\x00b\"=dword:1",    "\"a\"=",           "\"a\"=sz",
    };
    for (const char* text : values) {
        Value v;
        std::string error;
        EXPECT_FALSE(parseValueLine(text, v, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Covers an unsupported root, empty path parts, broken percent escapes, an escaped zero byte,
    // stray or absent brackets and a raw control byte.
    const char* keys[] = {
        "[HKEY_CLASSES_ROOT\\x]", "[HKCU\\a\\\\b]", "[HKCU\\]", "[HKCU\\a%2]", "[HKCU\\a%zz]",
        "[HKCU\\a%00]",           "[HKCU\\a]]",     "[HKCU\\a", "HKCU\\a]",    "[]",
        "[HKCU\\a\x01]",
    };
    for (const char* text : keys) {
        KeyPath k;
        std::string error;
        EXPECT_FALSE(parseKeyLine(text, k, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    KeyPath k;
    std::string error;
    // The limit for one key name is 255 bytes: 256 is refused, 255 accepted. A root alone is valid
    // and gives an empty path.
    EXPECT_FALSE(parseKeyLine("[HKCU\\" + std::string(256, 'n') + "]", k, error));
    EXPECT_TRUE(parseKeyLine("[HKCU\\" + std::string(255, 'n') + "]", k, error));
    EXPECT_TRUE(parseKeyLine("[HKCU]", k, error));
    EXPECT_TRUE(k.path.empty());
}
