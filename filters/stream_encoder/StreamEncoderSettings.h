#pragma once
// The stream encoder filter's settings: every value a REG_DWORD under the per-user key of
// EncoderSettingsKey.h, and a copy in memory behind a lock of its own, because hosts call the
// getters and setters on their thread while a stream starts (ReadSettings) on a streaming thread.
//
// Two repair rules differ on purpose. The getters repair a missing or invalid value with the
// getter's default and write it back; ReadSettings, at each stream start, uses its own order and
// defaults ("DCT" 7 is 0 at start but 1 through GetDCT, a missing "VideoTimeStampFlg" 0 at start
// but 1 through the getter, an "AudioBitRate" outside the channel count's table replaced in memory
// only at start). The frame rates are limited against each other only by the setters.
//
// The lock is taken after any of the filter's own locks and nothing is locked under it, and it
// is held for a whole batch, so a getter's repair and a setter's write never interleave.

#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "EncoderSettingValues.h"
#include "EncoderSettingsKey.h"
#include "EncoderStatistics.h"
#include "common/HResult.h"

namespace ferrolite {

using namespace filtercom;  // the COM shapes all filter servers share

class StreamEncoderSettings {
  public:
    // The frame rates and the channel count are taken from the store at once (defaults where
    // missing, nothing written): hosts set a new filter's rates before reading any.
    explicit StreamEncoderSettings(SettingsReport report = StandardErrorReport());
    StreamEncoderSettings(const StreamEncoderSettings&) = delete;
    StreamEncoderSettings& operator=(const StreamEncoderSettings&) = delete;

    // IStreamEncoderConfig; each getter keeps what it returns.
    HRESULT GetDataRate(uint32_t* kbps);
    HRESULT SetDataRate(uint32_t kbps);
    HRESULT GetDCT(uint32_t* flag);
    HRESULT SetDCT(uint32_t flag);
    HRESULT GetMpegFDCTMode(uint32_t* flag);
    HRESULT SetMpegFDCTMode(uint32_t flag);
    HRESULT GetVideoTimeStampFlg(uint32_t* flag);
    HRESULT SetVideoTimeStampFlg(uint32_t flag);
    HRESULT GetAudioSyncFlg(uint32_t* flag);
    HRESULT SetAudioSyncFlg(uint32_t flag);
    HRESULT GetMpegType(uint32_t* type);
    HRESULT SetMpegType(uint32_t type);
    HRESULT GetMpegQuality(uint32_t* quality);
    HRESULT SetMpegQuality(uint32_t quality);
    HRESULT GetFrameMaxRate(uint32_t* index);
    // The index's rate (an index above 9 keeps the rate held), raised to the minimum rate in memory.
    HRESULT SetFrameMaxRate(uint32_t index);
    HRESULT GetFrameMinRate(uint32_t* index);
    // The index's rate (or the rate held), lowered to the maximum rate in memory.
    HRESULT SetFrameMinRate(uint32_t index);
    HRESULT GetFrameRate(uint32_t* index);
    // The index's rate (or the rate held), lowered to the maximum, then raised to the minimum.
    HRESULT SetFrameRate(uint32_t index);
    // E_POINTER when either pointer is null.
    HRESULT GetAudioRate(uint32_t* rate, uint32_t* channels);
    HRESULT SetAudioRate(uint32_t rate);
    HRESULT SetMpegDoubleLine(uint32_t flag);

    // Loads every setting for a stream start and returns what the run uses.
    EncoderSettingValues ReadSettings();
    // The nine statistics values of a run, in order.
    void WriteStatistics(const EncoderRunStatistics& run);
    // Values the connected inputs give ("VideoWidth", "FourCC", ...), in one batch.
    void WriteValues(std::initializer_list<StatisticValue> values);

    EncoderSettingValues Values() const;

  private:
    // Runs `read` on one batch under the lock and returns its result through `out`.
    template <typename Read>
    HRESULT batch(uint32_t* out, Read read);
    HRESULT setStored(const char* name, uint32_t EncoderSettingValues::*field, uint32_t value);

    const SettingsReport report_;
    mutable std::mutex lock_;  // guards values_ and spans each registry batch
    EncoderSettingValues values_;
};

}  // namespace ferrolite
