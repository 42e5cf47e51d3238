/*
 * Checks the persisted form of the filter, three integers as UTF-16LE text: a version and a pair
 * of values. The tests hand streams to Load and then compare what Save writes, which is how the
 * stored pair becomes visible here. A refused stream must leave that pair as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CChannelModeFilter.h"
#include "ChannelModeIds.h"
#include "MemoryByteStream.h"

using namespace humlet;

namespace {

using Bytes = std::vector<uint8_t>;

// The stream text as UTF-16LE bytes.
Bytes utf16(std::u16string_view text) {
    // The low byte goes first whatever the byte order of the host, and each character takes two
    // bytes.
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

// Output of a filter that has loaded nothing: version 0, then the pair 10 and 0. Each integer is
// eleven characters and a space, so 3 x 12 characters x 2 bytes make 72 bytes.
const Bytes kSaved = utf16(u"00000000000 00000000010 00000000000 ");

Bytes saved(CChannelModeFilter& filter) {
    MemoryByteStream stream;
    EXPECT_EQ(filter.Save(&stream, true), S_OK);
    return stream.bytes();
}

}  // namespace

TEST(CChannelModeFilterPersist, SavesVersionAndPairAsTextIntegers) {
    CChannelModeFilter filter;
    ASSERT_EQ(filter.SetMode(CHANNEL_MODE_R_MONO), S_OK);  // not persisted
    EXPECT_EQ(saved(filter), kSaved);

    uint64_t size = 0;
    ASSERT_EQ(filter.GetSizeMax(&size), S_OK);
    EXPECT_EQ(size, 72u);
    EXPECT_EQ(size, kSaved.size());
    CLSID clsid{};
    ASSERT_EQ(filter.GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ChannelModeFilter);
    EXPECT_EQ(filter.IsDirty(), S_FALSE);
    EXPECT_EQ(filter.Save(nullptr, true), E_POINTER);
    EXPECT_EQ(filter.GetSizeMax(nullptr), E_POINTER);
    EXPECT_EQ(filter.GetClassID(nullptr), E_POINTER);
}

TEST(CChannelModeFilterPersist, LoadReadsBackWhatSaveWroteAndLeavesTheModeAlone) {
    CChannelModeFilter source;
    MemoryByteStream stream(saved(source));
    CChannelModeFilter filter;
    // A mode other than the default, so a Load that reset it would show below.
    ASSERT_EQ(filter.SetMode(CHANNEL_MODE_L_TO_R), S_OK);
    EXPECT_EQ(filter.Load(&stream), S_OK);
    EXPECT_EQ(stream.position(), kSaved.size());
    EXPECT_EQ(saved(filter), kSaved);
    _CHANNEL_MODE mode = CHANNEL_MODE_NONE;
    ASSERT_EQ(filter.GetMode(&mode), S_OK);
    EXPECT_EQ(mode, CHANNEL_MODE_L_TO_R);

    // Other values, signs and extremes survive; the version written is always our own.
    MemoryByteStream other(utf16(u"00000000003 -2147483648 02147483647 "));
    // The sign takes the place of one digit, so -2147483648 still fills exactly eleven characters.
    ASSERT_EQ(filter.Load(&other), S_OK);
    EXPECT_EQ(saved(filter), utf16(u"00000000000 -2147483648 02147483647 "));
}

TEST(CChannelModeFilterPersist, LoadReadsNoMoreThanTheMaximumSize) {
    // A fourth integer follows the complete data. The position must stop at 72, leaving whatever
    // comes next in the stream unread.
    Bytes longer = kSaved;
    const Bytes tail = utf16(u"00000000099 ");
    longer.insert(longer.end(), tail.begin(), tail.end());
    MemoryByteStream stream(longer);
    CChannelModeFilter filter;
    ASSERT_EQ(filter.Load(&stream), S_OK);
    EXPECT_EQ(stream.position(), kSaved.size());
}

TEST(CChannelModeFilterPersist, TruncatedStreamsAreRefusedWithoutChange) {
    // The pair 7 and -3 differs from the initial 10 and 0, so a partly applied load would show. At
    // length 48 the version and the 7 are complete, yet the 7 must not be kept. Odd lengths cut a
    // character in half.
    const Bytes good = utf16(u"00000000000 00000000007 -0000000003 ");
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        CChannelModeFilter filter;
        MemoryByteStream stream(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_EQ(filter.Load(&stream), VFW_E_INVALID_FILE_FORMAT);
        EXPECT_EQ(saved(filter), kSaved);
    }
    CChannelModeFilter filter;
    EXPECT_EQ(filter.Load(nullptr), E_POINTER);
}

TEST(CChannelModeFilterPersist, MalformedStreamsAreRefusedWithoutChange) {
    using namespace std::string_literals;  // keeps the embedded NUL
    // Both are valid, and 7 is not the initial 10, so storing values before the whole stream is
    // checked would be noticed.
    const std::u16string version = u"00000000000 ", first = u"00000000007 ";
    const std::u16string badIntegers[] = {
        u"0000000000x "s,   // not a digit
        u"00000000007\0"s,  // no space after the number
        u"            "s,   // blanks
        u"+0000000007 "s,   // "%011d" writes no plus
        u"000-0000007 "s,   // sign inside the number
        u"-          "s,    // sign only (11 characters + space below)
        u"99999999999 "s,   // beyond 32 bits
        u"-9999999999 "s,
    };
    for (const std::u16string& bad : badIntegers) {
        std::u16string text = bad;
        // Each bad integer must fill exactly 12 characters, or the integers after it would shift
        // and the refusal could have another cause.
        text.resize(12, u' ');
        for (int position = 0; position < 3; ++position) {
            SCOPED_TRACE(testing::Message() << "integer " << position);
            std::u16string stream = position == 0   ? text + first + first
                                    : position == 1 ? version + text + first
                                                    : version + first + text;
            CChannelModeFilter filter;
            MemoryByteStream s(utf16(stream));
            EXPECT_EQ(filter.Load(&s), VFW_E_INVALID_FILE_FORMAT);
            EXPECT_EQ(saved(filter), kSaved);
        }
    }

    // A character whose low byte is a digit is still not a digit.
    Bytes wide = kSaved;
    // The version takes characters 0 to 11 and the first pair value starts at 12, so its eleventh
    // digit is character 22, in bytes 44 and 45. Byte 44 stays 0x30, and a reader that dropped the
    // high byte would accept it as '0'.
    wide[2 * 22 + 1] = 0x01;  // the last digit of the first pair value, '0' -> U+0130
    CChannelModeFilter filter;
    MemoryByteStream s(wide);
    EXPECT_EQ(filter.Load(&s), VFW_E_INVALID_FILE_FORMAT);
    EXPECT_EQ(saved(filter), kSaved);
}
