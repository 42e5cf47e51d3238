#pragma once
// The stream encoder filter's configuration side: the interfaces hosts reach it through
// (IStreamEncoderConfig, ISpecifyPropertyPages, IPersistPropertyBag), the settings it keeps and
// the statistics it writes after a run. The element of the media layer wraps it.

#include <mutex>
#include <vector>

#include "IStreamEncoderConfig.h"
#include "PersistPropertyBag.h"
#include "StreamEncoderSettings.h"
#include "common/PropertyPages.h"

namespace ferrolite {

constexpr const char* kStreamEncoderName = "Vantrelle MPEG-2 Stream Encoder";

class CStreamEncoderFilter final : public IStreamEncoderConfig,
                                   public ISpecifyPropertyPages,
                                   public IPersistPropertyBag {
  public:
    explicit CStreamEncoderFilter(SettingsReport report = StandardErrorReport());
    CStreamEncoderFilter(const CStreamEncoderFilter&) = delete;
    CStreamEncoderFilter& operator=(const CStreamEncoderFilter&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;

    HRESULT GetDataRate(uint32_t* kbps) override { return settings_.GetDataRate(kbps); }
    HRESULT SetDataRate(uint32_t kbps) override { return settings_.SetDataRate(kbps); }
    HRESULT GetDCT(uint32_t* flag) override { return settings_.GetDCT(flag); }
    HRESULT SetDCT(uint32_t flag) override { return settings_.SetDCT(flag); }
    HRESULT GetMpegFDCTMode(uint32_t* flag) override { return settings_.GetMpegFDCTMode(flag); }
    HRESULT SetMpegFDCTMode(uint32_t flag) override { return settings_.SetMpegFDCTMode(flag); }
    HRESULT GetVideoTimeStampFlg(uint32_t* flag) override { return settings_.GetVideoTimeStampFlg(flag); }
    HRESULT SetVideoTimeStampFlg(uint32_t flag) override { return settings_.SetVideoTimeStampFlg(flag); }
    HRESULT GetAudioSyncFlg(uint32_t* flag) override { return settings_.GetAudioSyncFlg(flag); }
    HRESULT SetAudioSyncFlg(uint32_t flag) override { return settings_.SetAudioSyncFlg(flag); }
    HRESULT GetMpegType(uint32_t* type) override { return settings_.GetMpegType(type); }
    HRESULT SetMpegType(uint32_t type) override { return settings_.SetMpegType(type); }
    HRESULT GetMpegQuality(uint32_t* quality) override { return settings_.GetMpegQuality(quality); }
    HRESULT SetMpegQuality(uint32_t quality) override { return settings_.SetMpegQuality(quality); }
    HRESULT GetFrameMaxRate(uint32_t* index) override { return settings_.GetFrameMaxRate(index); }
    HRESULT SetFrameMaxRate(uint32_t index) override { return settings_.SetFrameMaxRate(index); }
    HRESULT GetFrameMinRate(uint32_t* index) override { return settings_.GetFrameMinRate(index); }
    HRESULT SetFrameMinRate(uint32_t index) override { return settings_.SetFrameMinRate(index); }
    HRESULT GetFrameRate(uint32_t* index) override { return settings_.GetFrameRate(index); }
    HRESULT SetFrameRate(uint32_t index) override { return settings_.SetFrameRate(index); }
    HRESULT GetAudioRate(uint32_t* rate, uint32_t* channels) override {
        return settings_.GetAudioRate(rate, channels);
    }
    HRESULT SetAudioRate(uint32_t rate) override { return settings_.SetAudioRate(rate); }
    HRESULT SetMpegDoubleLine(uint32_t flag) override { return settings_.SetMpegDoubleLine(flag); }

    HRESULT GetPages(std::vector<CLSID>* pages) override;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag*) override { return S_OK; }  // reads no property
    // Writes "BitRate" (VT_I4): the video bit rate in memory, kbps.
    HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAllProperties) override;

    // At each stream start: loads the settings and returns the run's copy.
    EncoderSettingValues ReadSettings() { return settings_.ReadSettings(); }
    // At each drain, under the filter lock.
    void WriteStatistics(const EncoderRunStatistics& run);
    // What an accepted input type writes ("VideoWidth", "VideoHeight", "FourCC", "AudioSampleRate",
    // "AudioChannelCount").
    void WriteInputValues(std::initializer_list<StatisticValue> values) { settings_.WriteValues(values); }
    EncoderSettingValues Settings() const { return settings_.Values(); }

  private:
    std::mutex filterLock_;  // the filter's state lock: taken before any stream lock
    StreamEncoderSettings settings_;
};

}  // namespace ferrolite
