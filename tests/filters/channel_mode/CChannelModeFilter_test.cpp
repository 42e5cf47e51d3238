/*
 * Checks the filter on a single thread: what Transform does to the bytes in each mode, which
 * formats are accepted, and which interfaces it answers. SetMediaType supplies the sample width,
 * silence value and channel count, SetMode chooses the action, and Transform combines both in
 * place. Either may be set first, and a change of one must leave the other alone. Refused calls
 * must leave the earlier state working.
 */
#include "CChannelModeFilter.h"

#include <gtest/gtest.h>

#include <vector>

#include "ChannelModeIds.h"

using namespace humlet;

namespace {

// The values are not checked here, so the helper also builds the formats that must be refused. The
// rate comes last, unlike in WaveFormat, so that it can have a default.
WaveFormat pcm(uint16_t channels, uint16_t bits, uint32_t rate = 48000) {
    return WaveFormat{WAVE_FORMAT_PCM, channels, rate, bits};
}

using Bytes = std::vector<uint8_t>;

// The mode number is the index into the expected outputs, so their order must follow the enum. For
// the 8-bit pair 10,20 the modes give 10,20, then 10,128, then 128,20, then 10,10, then 20,20.
struct TransformCase {
    const char* name;
    uint16_t channels;
    uint16_t bits;
    Bytes input;             // odd length: the last pair is partial
    std::vector<Bytes> out;  // by mode 0..4; empty: every mode leaves the input as it is
};

// Left first in each pair. 8-bit silence is 128, 16-bit silence 0; the partial pair stays.
const std::vector<TransformCase> kCases = {
    {"U8 stereo",
     2,
     8,
     {10, 20, 30, 40, 50},
     {{10, 20, 30, 40, 50},
      {10, 128, 30, 128, 50},
      {128, 20, 128, 40, 50},
      {10, 10, 30, 30, 50},
      {20, 20, 40, 40, 50}}},
    {"S16LE stereo",
     2,
     16,
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B},
     {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B},
      {0x01, 0x02, 0x00, 0x00, 0x05, 0x06, 0x00, 0x00, 0x09, 0x0A, 0x0B},
      {0x00, 0x00, 0x03, 0x04, 0x00, 0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B},
      {0x01, 0x02, 0x01, 0x02, 0x05, 0x06, 0x05, 0x06, 0x09, 0x0A, 0x0B},
      {0x03, 0x04, 0x03, 0x04, 0x07, 0x08, 0x07, 0x08, 0x09, 0x0A, 0x0B}}},
    {"U8 mono", 1, 8, {1, 2, 3, 4, 5, 6, 7}, {}},
    {"S16LE mono", 1, 16, {1, 2, 3, 4, 5, 6, 7}, {}},
    {"U8 six channels", 6, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {}},
    {"S16LE six channels", 6, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {}},
};

}  // namespace

TEST(CChannelModeFilter, TransformTableOverModesFormatsAndChannelCounts) {
    for (const TransformCase& c : kCases) {
        for (uint32_t mode = 0; mode < kChannelModeCount; ++mode) {
            SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
            CChannelModeFilter filter;
            const WaveFormat format = pcm(c.channels, c.bits);
            ASSERT_EQ(filter.SetMediaType(&format), S_OK);
            ASSERT_EQ(filter.SetMode(static_cast<_CHANNEL_MODE>(mode)), S_OK);
            Bytes data = c.input;
            // Only whole pairs change. The 11-byte 16-bit stereo input holds two pairs of 4 bytes,
            // and its last 3 bytes stay although they contain a complete left sample.
            ASSERT_EQ(filter.Transform(data), S_OK);
            // Mono and six-channel data pass unchanged in every mode, since the modes act on
            // stereo only.
            const Bytes& expected = c.out.empty() ? c.input : c.out[mode];
            EXPECT_EQ(data, expected);
            // This comparison works because the stereo inputs have differing left and right
            // samples and none equal to silence, so a mode that acts must change some byte.
            EXPECT_EQ(filter.IsPassthrough(), data == c.input);
        }
    }
}

TEST(CChannelModeFilter, NothingChangesBeforeNegotiationOrOnAnEmptyBuffer) {
    CChannelModeFilter filter;
    // The mode is set before any format, so the missing format alone must hold back the change.
    ASSERT_EQ(filter.SetMode(CHANNEL_MODE_L_MONO), S_OK);
    Bytes data{1, 2, 3, 4};
    EXPECT_EQ(filter.Transform(data), S_OK);
    EXPECT_EQ(data, (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(filter.IsPassthrough());

    const WaveFormat stereo = pcm(2, 16);
    ASSERT_EQ(filter.SetMediaType(&stereo), S_OK);
    // From here mode and format would both act, so only the length keeps the data as it is: a
    // 16-bit stereo pair needs 4 bytes.
    EXPECT_EQ(filter.Transform({}), S_OK);
    Bytes partial{1, 2, 3};  // less than one pair
    EXPECT_EQ(filter.Transform(partial), S_OK);
    EXPECT_EQ(partial, (Bytes{1, 2, 3}));
}

TEST(CChannelModeFilter, AcceptsOnlyEightAndSixteenBitPcm) {
    // Each refused row departs from an accepted format in one field, so its refusal has a single
    // cause. The row with tag 3, for example, keeps 2 channels and 16 bits.
    struct {
        WaveFormat format;
        HRESULT expected;
    } const cases[] = {
        {pcm(2, 8), S_OK},
        {pcm(2, 16), S_OK},
        {pcm(1, 16, 8000), S_OK},
        {pcm(6, 8, 96000), S_OK},
        {pcm(2, 24), VFW_E_TYPE_NOT_ACCEPTED},
        {pcm(2, 32), VFW_E_TYPE_NOT_ACCEPTED},
        {pcm(2, 0), VFW_E_TYPE_NOT_ACCEPTED},
        {WaveFormat{3, 2, 48000, 16}, VFW_E_TYPE_NOT_ACCEPTED},  // IEEE float
        {pcm(0, 16), VFW_E_TYPE_NOT_ACCEPTED},
        {pcm(2, 16, 0), VFW_E_TYPE_NOT_ACCEPTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.format.wFormatTag << " bits "
                                        << c.format.wBitsPerSample << " channels " << c.format.nChannels);
        CChannelModeFilter filter;
        EXPECT_EQ(filter.CheckInputType(&c.format), c.expected);
        // SetMediaType must refuse by itself and not rely on an earlier CheckInputType call.
        EXPECT_EQ(filter.SetMediaType(&c.format), c.expected);
    }
    CChannelModeFilter filter;
    EXPECT_EQ(filter.CheckInputType(nullptr), E_POINTER);
    EXPECT_EQ(filter.SetMediaType(nullptr), E_POINTER);
}

TEST(CChannelModeFilter, FormatIsTakenAtEachNegotiationAndTheModeKept) {
    CChannelModeFilter filter;
    // A start value of 99 proves that GetChannels writes 0 before negotiation instead of leaving
    // the variable untouched.
    uint32_t channels = 99;
    ASSERT_EQ(filter.GetChannels(&channels), S_OK);
    EXPECT_EQ(channels, 0u);
    _CHANNEL_MODE mode = CHANNEL_MODE_R_TO_L;
    ASSERT_EQ(filter.GetMode(&mode), S_OK);
    EXPECT_EQ(mode, CHANNEL_MODE_NONE);

    const WaveFormat mono = pcm(1, 16), stereo8 = pcm(2, 8), stereo16 = pcm(2, 16), s24 = pcm(2, 24);
    ASSERT_EQ(filter.SetMediaType(&mono), S_OK);
    ASSERT_EQ(filter.GetChannels(&channels), S_OK);
    EXPECT_EQ(channels, 1u);

    // Set while the format is mono, where it has no effect, and expected to act once stereo is
    // negotiated without being set again.
    ASSERT_EQ(filter.SetMode(CHANNEL_MODE_L_MONO), S_OK);
    ASSERT_EQ(filter.SetMediaType(&stereo8), S_OK);
    ASSERT_EQ(filter.GetChannels(&channels), S_OK);
    EXPECT_EQ(channels, 2u);
    Bytes data{10, 20};
    filter.Transform(data);
    EXPECT_EQ(data, (Bytes{10, 128}));

    // From 8 to 16 bits: the pair width and the silence follow the new format.
    ASSERT_EQ(filter.SetMediaType(&stereo16), S_OK);
    // As 16-bit data these 4 bytes are one pair: left 1,2 stays and right becomes 0,0. With the
    // old 8-bit format the result would be 1,128,3,128.
    data = {1, 2, 3, 4};
    filter.Transform(data);
    EXPECT_EQ(data, (Bytes{1, 2, 0, 0}));

    // A refused format leaves the negotiated one in place.
    EXPECT_EQ(filter.SetMediaType(&s24), VFW_E_TYPE_NOT_ACCEPTED);
    data = {1, 2, 3, 4};
    filter.Transform(data);
    EXPECT_EQ(data, (Bytes{1, 2, 0, 0}));

    ASSERT_EQ(filter.GetMode(&mode), S_OK);
    EXPECT_EQ(mode, CHANNEL_MODE_L_MONO);
}

TEST(CChannelModeFilter, SetModeRefusesOutOfRangeAndKeepsTheMode) {
    CChannelModeFilter filter;
    ASSERT_EQ(filter.SetMode(CHANNEL_MODE_L_TO_R), S_OK);
    // Valid modes are 0 to 4, so 5 is the first bad value. The last two are negative when read as
    // signed 32-bit numbers, and a signed test of the upper bound alone would let them through.
    for (uint32_t bad : {5u, 6u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(filter.SetMode(static_cast<_CHANNEL_MODE>(bad)), E_INVALIDARG);
        _CHANNEL_MODE mode = CHANNEL_MODE_NONE;
        ASSERT_EQ(filter.GetMode(&mode), S_OK);
        EXPECT_EQ(mode, CHANNEL_MODE_L_TO_R);
    }
    EXPECT_EQ(filter.GetMode(nullptr), E_POINTER);
    EXPECT_EQ(filter.GetChannels(nullptr), E_POINTER);
}

TEST(CChannelModeFilter, AnswersItsInterfacesAndNamesItsPage) {
    CChannelModeFilter filter;
    void* p = nullptr;
    ASSERT_EQ(filter.QueryInterface(IID_IChannelMode, &p), S_OK);
    // The filter has several interface bases, and each can lie at its own address. The returned
    // pointer must be that of the requested base, or calls through it would use the wrong function
    // table.
    EXPECT_EQ(p, static_cast<IChannelMode*>(&filter));
    // COM tells objects apart by their IUnknown pointer, so this query must give one fixed base,
    // here the IChannelMode one.
    ASSERT_EQ(filter.QueryInterface(IID_IUnknown, &p), S_OK);
    EXPECT_EQ(p, static_cast<IChannelMode*>(&filter));
    ASSERT_EQ(filter.QueryInterface(IID_ISpecifyPropertyPages, &p), S_OK);
    EXPECT_EQ(p, static_cast<ISpecifyPropertyPages*>(&filter));
    ASSERT_EQ(filter.QueryInterface(IID_IPersistStream, &p), S_OK);
    EXPECT_EQ(p, static_cast<IPersistStream*>(&filter));
    // A class id is not an interface id. The pointer still holds the previous result, so the null
    // check proves that a failed query clears it.
    EXPECT_EQ(filter.QueryInterface(CLSID_ChannelModeFilter, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(filter.QueryInterface(IID_IChannelMode, nullptr), E_POINTER);

    // Two entries are put in beforehand to show that GetPages replaces the list instead of
    // appending to it.
    std::vector<CLSID> pages{CLSID_ChannelModeFilter, CLSID_ChannelModeFilter};
    ASSERT_EQ(filter.GetPages(&pages), S_OK);
    ASSERT_EQ(pages.size(), 1u);
    // The id is spelled out instead of using a named constant, so an accidental change to the
    // constant fails here.
    EXPECT_EQ(pages[0],
              (CLSID{0x5BA4A662, 0x39A2, 0x11D5, {0xB4, 0xF8, 0x00, 0x90, 0x27, 0x51, 0xCA, 0xBA}}));
    EXPECT_EQ(filter.GetPages(nullptr), E_POINTER);
}
