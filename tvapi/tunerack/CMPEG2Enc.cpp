/*
 * Applies recording settings to a stream encoder filter and hands the output path to a file writer
 * filter. The owner assigns both filters after construction; by then the constructor has read the
 * machine's registry preferences into the object's fields. The encoder methods go through
 * config(), which fetches the configuration interface afresh and yields the return code, so
 * TVAPI_OK from them means that the interface was reached and not that the filter took the value.
 * InitMPEG2Enc lays down the base settings, so individual setters belong after it.
 */
#include "CMPEG2Enc.h"

#include <optional>

#include "FilterInterface.h"
#include "IFileSinkFilter.h"
#include "IStreamEncoderConfig.h"
#include "registry/Registry.h"

namespace tunerack {

using namespace tvapi;
using media::FAILED;
using media::HRESULT;
using media::SUCCEEDED;

namespace {

constexpr char kCommonKey[] = "SOFTWARE\\Vantrelle\\Pellix\\Common";

// "MinFrameRate" in frames per second to the encoder's frame-rate index; any other rate is index 0.
constexpr struct {
    uint32_t fps;
    uint32_t index;
} kFrameRateIndexes[] = {{30, 0}, {15, 1}, {10, 2}, {7, 3}, {6, 4}, {5, 5}, {4, 6}, {3, 7}, {2, 8}, {1, 9}};

uint32_t frameRateIndex(uint32_t fps) {
    for (const auto& e : kFrameRateIndexes)
        if (e.fps == fps) return e.index;
    return 0;
}

// The type and size are tested as well as the call's result, so a four-byte value of another type
// is not taken for a number. An empty result lets the constructor keep the field's default.
std::optional<uint32_t> readDword(platform::HKEY key, const char* name) {
    platform::DWORD type = 0, value = 0, size = sizeof value;
    if (platform::RegQueryValueEx(key, name, &type, reinterpret_cast<platform::BYTE*>(&value), &size) !=
            platform::ERROR_SUCCESS ||
        type != platform::REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

}  // namespace

CMPEG2Enc::CMPEG2Enc() noexcept {
    platform::HKEY key = nullptr;
    // Without the key, or without one of its values, the fields concerned stay at 0; for the
    // minimum rate that is the index of 30 frames per second.
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kCommonKey, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return;
    if (auto v = readDword(key, "UltraLowQuality_D1")) bUltraLowQualityD1 = *v != 0;
    if (auto v = readDword(key, "UltraLowQuality_SIF")) bUltraLowQualitySIF = *v != 0;
    // A stored 15 becomes index 1, which InitMPEG2Enc later passes on; a stored 25 is not in the
    // table and becomes 0.
    if (auto v = readDword(key, "MinFrameRate")) nMinFrameRateIndex = frameRateIndex(*v);
    platform::RegCloseKey(key);
}

CMPEG2Enc::~CMPEG2Enc() = default;

namespace {

// The encoder's configuration, or null with the code for its absence in *rc. The interface's own
// results are not looked at: a refused value leaves the filter's, which the recording then uses.
media::InterfacePtr<media::IStreamEncoderConfig> config(const std::shared_ptr<media::Filter>& encoder,
                                                        uint32_t* rc) {
    *rc = TVAPI_OK;
    if (!encoder) {
        *rc = TVAPI_ERR_UNAVAILABLE;
        return {};
    }
    auto c = FilterInterface<media::IStreamEncoderConfig>(encoder);
    if (!c) *rc = TVAPI_ERR_INVALID_HANDLE;
    return c;
}

}  // namespace

uint32_t CMPEG2Enc::InitMPEG2Enc() noexcept {
    uint32_t rc;
    auto c = config(pEncoder, &rc);
    if (!c) return rc;
    c->SetDataRate(4096);
    c->SetDCT(0);
    c->SetFrameMaxRate(0);
    c->SetFrameMinRate(nMinFrameRateIndex);
    c->SetFrameRate(0);
    c->SetAudioRate(224000);
    c->SetVideoTimeStampFlg(0);
    c->SetAudioSyncFlg(1);
    c->SetMpegType(2);
    c->SetMpegDoubleLine(0);
    c->SetMpegFDCTMode(0);
    return TVAPI_OK;
}

uint32_t CMPEG2Enc::GetDataRate(uint32_t* kbps) noexcept {
    uint32_t rc;
    if (auto c = config(pEncoder, &rc)) c->GetDataRate(kbps);
    return rc;
}

uint32_t CMPEG2Enc::SetDataRate(uint32_t kbps) noexcept {
    uint32_t rc;
    if (auto c = config(pEncoder, &rc)) c->SetDataRate(kbps);
    return rc;
}

uint32_t CMPEG2Enc::GetAudioRate(uint32_t* rate, uint32_t* channels) noexcept {
    uint32_t rc;
    if (auto c = config(pEncoder, &rc)) c->GetAudioRate(rate, channels);
    return rc;
}

uint32_t CMPEG2Enc::SetAudioRate(uint32_t rate) noexcept {
    uint32_t rc;
    if (auto c = config(pEncoder, &rc)) c->SetAudioRate(rate);
    return rc;
}

uint32_t CMPEG2Enc::GetMpegType(uint32_t* type) noexcept {
    uint32_t rc;
    if (auto c = config(pEncoder, &rc)) c->GetMpegType(type);
    return rc;
}

uint32_t CMPEG2Enc::SetMpegType(uint32_t type) noexcept {
    uint32_t rc;
    if (auto c = config(pEncoder, &rc)) c->SetMpegType(type);
    return rc;
}

uint32_t CMPEG2Enc::GetMpegQuality(uint32_t* quality) noexcept {
    uint32_t rc;
    if (auto c = config(pEncoder, &rc)) c->GetMpegQuality(quality);
    return rc;
}

uint32_t CMPEG2Enc::SetMpegQuality(uint32_t quality) noexcept {
    uint32_t rc;
    // The interface is fetched even for 255, so a missing encoder is still reported when there is
    // nothing to set.
    auto c = config(pEncoder, &rc);
    if (c && quality != 255) c->SetMpegQuality(quality);
    return rc;
}

uint32_t CMPEG2Enc::SetMpegDoubleLine(BOOL doubleLine) noexcept {
    uint32_t rc;
    // Only 1 turns it on; another non-zero value such as 2 turns it off.
    if (auto c = config(pEncoder, &rc)) c->SetMpegDoubleLine(doubleLine == 1 ? 1 : 0);
    return rc;
}

uint32_t CMPEG2Enc::GetMpegFDCTMode(BOOL* mode) noexcept {
    uint32_t rc;
    auto c = config(pEncoder, &rc);
    // A local takes the answer, so a refusal leaves *mode untouched; a null mode skips the read
    // and still returns config()'s code.
    uint32_t value = 0;
    if (c && mode && SUCCEEDED(c->GetMpegFDCTMode(&value))) *mode = static_cast<BOOL>(value);
    return rc;
}

uint32_t CMPEG2Enc::SetMpegFDCTMode(BOOL mode) noexcept {
    uint32_t rc;
    if (auto c = config(pEncoder, &rc)) c->SetMpegFDCTMode(static_cast<uint32_t>(mode));
    return rc;
}

uint32_t CMPEG2Enc::SetFileName(const char* file) noexcept {
    if (!pFileWriter) return TVAPI_ERR_UNAVAILABLE;
    auto sink = FilterInterface<media::IFileSinkFilter>(pFileWriter);
    if (!sink) return TVAPI_ERR_INVALID_HANDLE;
    // Here the filter's own answer decides, unlike with the encoder settings: a path the writer
    // refuses comes back as TVAPI_ERR_SET.
    if (FAILED(sink->SetFileName(file, nullptr))) return TVAPI_ERR_SET;
    return TVAPI_OK;
}

}  // namespace tunerack
