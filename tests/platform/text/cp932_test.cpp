#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

#include "text/Cp932.h"

using namespace platform;

TEST(Cp932, CutsNeverSplitATwoByteCharacter) {
    // "NHK" then 総合 (0x918D 0x8D87), a half-width katakana (0xB1) and a lone lead byte at the end.
    const std::string text = "NHK\x91\x8d\x8d\x87\xb1\x82";
    struct Case {
        size_t max;
        size_t expected;
    } cases[] = {{0, 0}, {3, 3}, {4, 3}, {5, 5}, {6, 5}, {7, 7}, {8, 8}, {9, 9}, {100, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(cp932PrefixLength(text, c.max), c.expected) << "max " << c.max;

    char buffer[6];
    EXPECT_EQ(cp932CopyCut(buffer, sizeof buffer, text), 5u);
    EXPECT_EQ(std::string(buffer), "NHK\x91\x8d");
    EXPECT_EQ(cp932CopyCut(buffer, 1, text), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(cp932CopyCut(buffer, sizeof buffer, "ab"), 2u);
    EXPECT_EQ(std::string(buffer), "ab");
}

// The lead-byte table agrees with iconv's CP932: a lead byte alone is an incomplete character,
// any other byte alone is a whole one (or not defined at all).
TEST(Cp932, LeadBytesAreTheOnesIconvCallsIncomplete) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 1; b < 256; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8];
        char* src = in;
        char* dst = out;
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd, &src, &inLeft, &dst, &outLeft);
        const bool incomplete = rc == static_cast<size_t>(-1) && errno == EINVAL;
        EXPECT_EQ(incomplete, isCp932LeadByte(static_cast<unsigned char>(b))) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(Cp932, UpperCasesAsciiLettersButNotTrailBytes) {
    EXPECT_EQ(cp932AsciiUpper("Software\\Vantrelle_1.0"), "SOFTWARE\\VANTRELLE_1.0");
    // ア is 0x8341 and チ is 0x8361: folding must keep them apart.
    EXPECT_EQ(cp932AsciiUpper("\x83\x41"), "\x83\x41");
    EXPECT_EQ(cp932AsciiUpper("\x83\x61x"), "\x83\x61X");
    EXPECT_NE(cp932AsciiUpper("\x83\x41"), cp932AsciiUpper("\x83\x61"));
}

TEST(Cp932, ConvertsWithTheVendorExtensions) {
    // ① (0x8740) is a vendor extension that "SHIFT_JIS" lacks; 0x5C stays a backslash.
    EXPECT_EQ(cp932ToUtf8("\x87\x40\x5c"), std::optional<std::string>("\xe2\x91\xa0\\"));
    EXPECT_EQ(utf8ToCp932("\xe2\x91\xa0\\"), std::optional<std::string>("\x87\x40\x5c"));
    EXPECT_EQ(utf8ToCp932("\xe3\x83\x81\xe3\x83\xa3\xe3\x83\xb3\xe3\x83\x8d\xe3\x83\xab"),
              std::optional<std::string>("\x83\x60\x83\x83\x83\x93\x83\x6c\x83\x8b"));  // チャンネル
    EXPECT_EQ(cp932ToUtf8(""), std::optional<std::string>(""));
    EXPECT_FALSE(cp932ToUtf8("\x82"));              // incomplete
    EXPECT_FALSE(utf8ToCp932("\xff"));              // not UTF-8
    EXPECT_FALSE(utf8ToCp932("\xf0\x9f\x98\x80"));  // no CP932 counterpart
    const std::string big(5000, 'a');
    EXPECT_EQ(cp932ToUtf8(big), std::optional<std::string>(big));
}
