// The encoder-settings class: the Common key's values read at construction, the settings every
// recording starts from reaching the stream encoder plug-in and its settings key, the values passed
// on, and the writer's file.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CMPEG2Enc.h"
#include "CPreviewStubs.h"
#include "ClassTable.h"
#include "IFileSinkFilter.h"
#include "IStreamEncoderConfig.h"
#include "platform/TempRegistry.h"
#include "registry/Registry.h"

namespace {

using namespace tvapi;
using tunerack::CMPEG2Enc;

// The Common key is written under HKEY_LOCAL_MACHINE, as input to the class; the encoder's key is
// read under HKEY_CURRENT_USER, as its output.
constexpr char kCommon[] = "Software\\Vantrelle\\Pellix\\Common";
constexpr char kEncoderKey[] = "Software\\Vantrelle\\MPEG-2 Stream Encoder";

// Creates the key if it is missing, so a test needs no setup of its own. A failed ASSERT leaves
// only this helper: the test that called it carries on.
void putDword(platform::HKEY root, const char* path, const char* name, uint32_t value) {
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(root, path, 0, platform::KEY_ALL_ACCESS, &key, nullptr),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(platform::RegSetValueEx(key, name, platform::REG_DWORD,
                                      reinterpret_cast<const uint8_t*>(&value), sizeof value),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
}

// A missing key, a missing value and a value that is not a DWORD all give nullopt, so comparing
// the result with a number fails in each of these cases. The key is closed before the query's
// result is looked at, so no return leaves it open.
std::optional<uint32_t> stored(const char* name) {
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, kEncoderKey, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return std::nullopt;
    uint32_t value = 0, type = 0, size = sizeof value;
    const auto rc = platform::RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t*>(&value), &size);
    platform::RegCloseKey(key);
    if (rc != platform::ERROR_SUCCESS || type != platform::REG_DWORD) return std::nullopt;
    return value;
}

TEST(CMPEG2Enc, TheCommonKeyGivesTheFlagsAndTheMinimumFrameRateIndex) {
    struct Case {
        std::optional<uint32_t> fps;
        // The index numbers the accepted rates downwards: 30 is 0, 15 is 1, 10 is 2, then 7 to 1
        // are 3 to 9. A rate outside that list, such as 8, 0 or 60, gives index 0 just as a
        // missing value does.
        uint32_t index;
    } cases[] = {{30, 0}, {15, 1}, {10, 2}, {8, 0}, {7, 3}, {6, 4},  {5, 5},
                 {4, 6},  {3, 7},  {2, 8},  {1, 9}, {0, 0}, {60, 0}, {std::nullopt, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps ? std::to_string(*c.fps) : "missing");
        // A registry for each case, set up before the object because the constructor does the
        // reading. The missing case needs one in which no earlier case has stored a rate.
        platform::TempRegistry registry;
        if (c.fps) putDword(platform::HKEY_LOCAL_MACHINE, kCommon, "MinFrameRate", *c.fps);
        CMPEG2Enc enc;
        EXPECT_EQ(enc.nMinFrameRateIndex, c.index);
        EXPECT_EQ(enc.bUltraLowQualityD1, 0u);
        EXPECT_EQ(enc.bUltraLowQualitySIF, 0u);
        EXPECT_FALSE(enc.pEncoder);
        EXPECT_FALSE(enc.pFileWriter);
    }
    platform::TempRegistry registry;
    // Stored as 5 but expected as 1: the flag records that the value is not zero, not the value
    // itself.
    putDword(platform::HKEY_LOCAL_MACHINE, kCommon, "UltraLowQuality_D1", 5);
    CMPEG2Enc d1;
    EXPECT_EQ(d1.bUltraLowQualityD1, 1u);
    EXPECT_EQ(d1.bUltraLowQualitySIF, 0u);
    // The first flag goes back to 0 while the second is set, so the new object shows that each
    // flag follows its own value.
    putDword(platform::HKEY_LOCAL_MACHINE, kCommon, "UltraLowQuality_D1", 0);
    putDword(platform::HKEY_LOCAL_MACHINE, kCommon, "UltraLowQuality_SIF", 1);
    CMPEG2Enc sif;
    EXPECT_EQ(sif.bUltraLowQualityD1, 0u);
    EXPECT_EQ(sif.bUltraLowQualitySIF, 1u);
}

// A graph with a real encoder and file writer, both held by the settings object under test. The
// config pointer reaches the same encoder directly, so a test can set or read a value without
// going through the class.
class CMPEG2EncGraph : public testing::Test {
  protected:
    void SetUp() override {
        // The enc member is already constructed when this runs, so its own frame rate index does
        // not come from this 5. A test that needs the index has to make another object.
        putDword(platform::HKEY_LOCAL_MACHINE, kCommon, "MinFrameRate", 5);
        ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
        ASSERT_EQ(graph->AddFilter(media::CLSID_StreamEncoder, &enc.pEncoder), media::S_OK);
        ASSERT_EQ(graph->AddFilter(media::CLSID_StreamFileWriter, &enc.pFileWriter), media::S_OK);
        ASSERT_EQ(media::QueryInterface(G_OBJECT(enc.pEncoder->Element()), &config), media::S_OK);
    }
    platform::TempRegistry registry;  // first: the encoder reads its key when it is made
    std::unique_ptr<media::Graph> graph;
    CMPEG2Enc enc;
    media::InterfacePtr<media::IStreamEncoderConfig> config;
};

TEST_F(CMPEG2EncGraph, InitSetsWhatEveryRecordingStartsFrom) {
    // Each value set here differs from the one InitMPEG2Enc should leave, for example 6000 against
    // 4096, so the readings below cannot pass on values that were there already.
    config->SetDataRate(6000);
    config->SetAudioRate(128000);
    config->SetMpegType(1);
    config->SetVideoTimeStampFlg(1);
    config->SetAudioSyncFlg(0);
    config->SetDCT(1);
    config->SetMpegFDCTMode(1);
    CMPEG2Enc withRate;  // made after "MinFrameRate" 5 was stored
    // Both objects now share one encoder filter, so config sees what withRate sets.
    withRate.pEncoder = enc.pEncoder;
    ASSERT_EQ(withRate.InitMPEG2Enc(), TVAPI_OK);

    uint32_t v = 0, channels = 0;
    config->GetDataRate(&v);
    EXPECT_EQ(v, 4096u);
    config->GetAudioRate(&v, &channels);
    EXPECT_EQ(v, 224000u);
    config->GetMpegType(&v);
    EXPECT_EQ(v, 2u);
    config->GetVideoTimeStampFlg(&v);
    EXPECT_EQ(v, 0u);
    config->GetAudioSyncFlg(&v);
    EXPECT_EQ(v, 1u);
    config->GetDCT(&v);
    EXPECT_EQ(v, 0u);
    config->GetMpegFDCTMode(&v);
    EXPECT_EQ(v, 0u);
    config->GetFrameMinRate(&v);
    EXPECT_EQ(v, 5u) << "index 5: 5 frames per second";
    config->GetFrameMaxRate(&v);
    EXPECT_EQ(v, 0u);
    // The same settings read from the registry instead of the interface: setting a value also
    // stores it.
    EXPECT_EQ(stored("VideoBitRate"), 4096u);
    EXPECT_EQ(stored("AudioBitRate"), 224000u);
    EXPECT_EQ(stored("MpegTypeFlg"), 2u);
    EXPECT_EQ(stored("VideoTimeStampFlg"), 0u);
    EXPECT_EQ(stored("AudioSyncFlg"), 1u);
}

TEST_F(CMPEG2EncGraph, ValuesArePassedOnAndQuality255ChangesNothing) {
    uint32_t v = 0, channels = 0;
    EXPECT_EQ(enc.SetDataRate(5000), TVAPI_OK);
    EXPECT_EQ(enc.GetDataRate(&v), TVAPI_OK);
    EXPECT_EQ(v, 5000u);
    EXPECT_EQ(enc.SetAudioRate(192000), TVAPI_OK);
    EXPECT_EQ(enc.GetAudioRate(&v, &channels), TVAPI_OK);
    EXPECT_EQ(v, 192000u);
    EXPECT_EQ(enc.SetMpegType(1), TVAPI_OK);
    EXPECT_EQ(enc.GetMpegType(&v), TVAPI_OK);
    EXPECT_EQ(v, 1u);
    BOOL fdct = 0;
    EXPECT_EQ(enc.SetMpegFDCTMode(1), TVAPI_OK);
    EXPECT_EQ(enc.GetMpegFDCTMode(&fdct), TVAPI_OK);
    EXPECT_EQ(fdct, 1);

    EXPECT_EQ(enc.SetMpegQuality(2), TVAPI_OK);
    EXPECT_EQ(stored("MpegQuality"), 2u);
    // A quality of 2 is set first so that there is something to keep: after 255 both the stored
    // value and the getter must still give 2, although the call returns TVAPI_OK.
    EXPECT_EQ(enc.SetMpegQuality(255), TVAPI_OK);
    EXPECT_EQ(stored("MpegQuality"), 2u) << "255 leaves the filter's quality";
    EXPECT_EQ(enc.GetMpegQuality(&v), TVAPI_OK);
    EXPECT_EQ(v, 2u);

    // The interface's own refusal is not looked at.
    EXPECT_EQ(enc.GetDataRate(nullptr), TVAPI_OK);
}

// The calls themselves, on an encoder that notes them: InitMPEG2Enc's order, the double-line flag,
// and no call at all for quality 255.
TEST(CMPEG2EncCalls, WhatReachesTheInterface) {
    platform::TempRegistry registry;
    putDword(platform::HKEY_LOCAL_MACHINE, kCommon, "MinFrameRate", 3);
    // Declared before the graph, so it is destroyed after the encoder that writes into it.
    std::vector<std::string> calls;
    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
    CMPEG2Enc enc;
    enc.pEncoder = testsupport::AddRecordingEncoder(*graph, &calls);
    ASSERT_EQ(enc.InitMPEG2Enc(), TVAPI_OK);
    // The whole list is compared, so an extra, missing or reordered call fails. The rate of 3
    // stored above arrives as 7: the interface is given the index, not frames per second. Quality
    // is not among the calls.
    EXPECT_EQ(calls, (std::vector<std::string>{"SetDataRate 4096", "SetDCT 0", "SetFrameMaxRate 0",
                                               "SetFrameMinRate 7", "SetFrameRate 0", "SetAudioRate 224000",
                                               "SetVideoTimeStampFlg 0", "SetAudioSyncFlg 1", "SetMpegType 2",
                                               "SetMpegDoubleLine 0", "SetMpegFDCTMode 0"}));
    calls.clear();
    // Only the 1 among these arrives as 1; 2 and -1 arrive as 0, so the flag is compared with 1
    // and not merely tested for being nonzero.
    for (BOOL value : {1, 0, 2, -1})
        EXPECT_EQ(enc.SetMpegDoubleLine(value), TVAPI_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetMpegDoubleLine 1", "SetMpegDoubleLine 0",
                                               "SetMpegDoubleLine 0", "SetMpegDoubleLine 0"}));
    calls.clear();
    EXPECT_EQ(enc.SetMpegQuality(255), TVAPI_OK);
    EXPECT_TRUE(calls.empty());
    // Zero is passed on like an ordinary quality, so 255 alone is shown to be held back.
    EXPECT_EQ(enc.SetMpegQuality(0), TVAPI_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetMpegQuality 0"}));
}

TEST_F(CMPEG2EncGraph, TheWriterGetsThePathAsItsBytes) {
    // The bytes outside ASCII would come back changed if the path were converted on its way. The
    // space after the last escape also ends it: a digit placed directly there would be read as
    // part of the hex number.
    const std::string path = "/tmp/recordings/\xe9\x8c\xb2\xe7\x94\xbb 2024.mpg";  // UTF-8 as given
    ASSERT_EQ(enc.SetFileName(path.c_str()), TVAPI_OK);
    media::InterfacePtr<media::IFileSinkFilter> sink;
    ASSERT_EQ(media::QueryInterface(G_OBJECT(enc.pFileWriter->Element()), &sink), media::S_OK);
    std::string got;
    ASSERT_EQ(sink->GetCurFile(&got, nullptr), media::S_OK);
    EXPECT_EQ(got, path);
    // A null path has its own code even with a writer present, apart from the codes for a missing
    // or unsuitable filter.
    EXPECT_EQ(enc.SetFileName(nullptr), TVAPI_ERR_SET);
}

TEST(CMPEG2EncCodes, MissingFiltersAndInterfaces) {
    platform::TempRegistry registry;
    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
    uint32_t v = 0;
    BOOL b = 0;
    // Each call runs once without an encoder and once with a filter that lacks the encoder
    // interface. Quality 255 is included on purpose: it sends nothing to the encoder, yet the
    // encoder is still looked up first, so both errors are reported.
    const std::function<uint32_t(CMPEG2Enc&)> calls[] = {
        [](CMPEG2Enc& e) { return e.InitMPEG2Enc(); },
        [&](CMPEG2Enc& e) { return e.GetDataRate(&v); },
        [](CMPEG2Enc& e) { return e.SetDataRate(1); },
        [&](CMPEG2Enc& e) { return e.GetAudioRate(&v, &v); },
        [](CMPEG2Enc& e) { return e.SetAudioRate(1); },
        [&](CMPEG2Enc& e) { return e.GetMpegType(&v); },
        [](CMPEG2Enc& e) { return e.SetMpegType(1); },
        [&](CMPEG2Enc& e) { return e.GetMpegQuality(&v); },
        [](CMPEG2Enc& e) { return e.SetMpegQuality(255); },
        [](CMPEG2Enc& e) { return e.SetMpegDoubleLine(1); },
        [&](CMPEG2Enc& e) { return e.GetMpegFDCTMode(&b); },
        [](CMPEG2Enc& e) { return e.SetMpegFDCTMode(1); },
    };
    auto plain = testsupport::AddPlainFilter(*graph, "Plain");
    for (const auto& call : calls) {
        // Fresh objects for each call, so no call depends on what an earlier one left behind.
        CMPEG2Enc none;
        EXPECT_EQ(call(none), TVAPI_ERR_UNAVAILABLE);
        CMPEG2Enc other;
        other.pEncoder = plain;
        EXPECT_EQ(call(other), TVAPI_ERR_INVALID_HANDLE);
    }
    // SetFileName depends on pFileWriter, not pEncoder, so its two error cases are checked apart
    // from the table.
    CMPEG2Enc enc;
    EXPECT_EQ(enc.SetFileName("/tmp/x.mpg"), TVAPI_ERR_UNAVAILABLE);
    enc.pFileWriter = plain;
    EXPECT_EQ(enc.SetFileName("/tmp/x.mpg"), TVAPI_ERR_INVALID_HANDLE);
}

}  // namespace
