// The record-only graph: the card's front end and the sound card straight into the stream encoder
// and the file writer, with no window, no label and no still grabber. The capture pin gives
// 720x240 fields, coded with their lines doubled.

#include "CTVCapture.h"
#include "ClassTable.h"

namespace tvapi {

uint32_t CTVCapture::BuildRecordOnlyGraph(const char* file, const RecordSettings& settings) {
    const uint32_t rc = [&]() -> uint32_t {
        if (!file) return TVAPI_ERR_NULL_POINTER;
        if (uint32_t rc = loadDevices(); rc != TVAPI_OK) return rc;
        if (uint32_t rc = loadRecordFilters(file); rc != TVAPI_OK) return rc;
        if (uint32_t rc = connectFrontEnd(false); rc != TVAPI_OK) return rc;
        if (uint32_t rc = findStreamConfigs(); rc != TVAPI_OK) return rc;
        if (uint32_t rc = SetPinFormat(PIN_CAPTURE, FORMAT_YUY2, 5); rc != TVAPI_OK) return rc;
        if (uint32_t rc = connectCrossbarSound(); rc != TVAPI_OK) return rc;
        if (uint32_t rc = connectRecordChain(m_TVInput.pVideoCaptureFilter, &media::PIN_CATEGORY_CAPTURE,
                                             graphkit::PIN_SPEC_CATEGORY);
            rc != TVAPI_OK)
            return rc;
        startSound();
        m_MPEG2Enc.SetDataRate(settings.videoKbps);
        m_MPEG2Enc.SetAudioRate(settings.audioBitRate);
        m_MPEG2Enc.SetMpegType(settings.mpegType);
        m_MPEG2Enc.SetMpegQuality(settings.quality);
        m_MPEG2Enc.SetMpegDoubleLine(1);
        m_MPEG2Enc.SetMpegFDCTMode(static_cast<BOOL>(m_MPEG2Enc.bUltraLowQualityD1));
        keepRecordStart(file);
        m_TVInput.SetVoiceMode(VOICE_MODE_STEREO);
        return TVAPI_OK;
    }();
    if (rc != TVAPI_OK) ReleasePreviewGraph();
    return rc;
}

}  // namespace tvapi
