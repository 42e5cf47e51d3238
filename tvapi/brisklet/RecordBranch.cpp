// The record branch added to a stopped preview graph: the sound card's capture of the crossbar's
// sound, the audio rate filter, the stream encoder and the file writer, fed by the capture pin
// (layouts 1, 3 and 4) or the Smart Tee's "Capture" (layouts 0 and 2). Its removal puts the
// preview branch back: the capture pin's format and the still grabber.

#include "CStillGrabberCB.h"
#include "ClassTable.h"
#include "FilterInterface.h"
#include "IAudioRateConfig.h"
#include "clock/Clock.h"

namespace tvapi {

namespace {

// Adding and removing the record branch are mirror operations on one stopped graph, since the
// encoder and the still grabber need the same video source. AddRecordBranch takes the grabber out,
// loads the filters, links sound and video to the encoder, sets the encoder up and notes the
// start. A failure on the way runs RemoveRecordBranch, which drops the filters and then restores
// the preview's branch. The load, connect, sound and start helpers also serve
// BuildRecordOnlyGraph.
constexpr uint32_t kRecordSampleRate = 48000;
// The encoder type every recording of a preview object is made in.
constexpr uint32_t kPreviewMpegType = 2;

bool fromSmartTee(_CAPTURE_MODE layout) {
    return layout == CAPTURE_MODE_640X480 || layout == CAPTURE_MODE_720X480;
}

}  // namespace

uint32_t CTVCapture::loadRecordFilters(const char* file) {
    // The first failure ends the loading, and filters already loaded stay in their members; the
    // caller's failure path releases them.
    if (LoadProxyFilter(&m_TVInput.pAudioCaptureFilter, graphkit::PROXY_AUDIO_CAPTURE,
                        name(SLOT_AUDIOCAPTURE), 0, nullptr) != TVAPI_OK ||
        LoadFilter(media::CLSID_AudioRateFilter, &m_pAudioRate) != TVAPI_OK ||
        LoadFilter(media::CLSID_StreamEncoder, &m_MPEG2Enc.pEncoder) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;
    m_MPEG2Enc.InitMPEG2Enc();
    if (LoadFilter(media::CLSID_StreamFileWriter, &m_MPEG2Enc.pFileWriter) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;
    if (m_MPEG2Enc.SetFileName(file) != TVAPI_OK) return TVAPI_ERR_SET;
    return TVAPI_OK;
}

uint32_t CTVCapture::connectCrossbarSound() {
    if (ConnectFilters(m_TVInput.pCrossbarFilter, name(SLOT_CROSSBAR_AUDIOOUT), graphkit::PIN_SPEC_NAME,
                       m_TVInput.pAudioCaptureFilter, name(SLOT_AUDIOCAPTURE_IN),
                       graphkit::PIN_SPEC_NAME) != TVAPI_OK)
        return TVAPI_ERR_CONNECT_FILTER;
    return TVAPI_OK;
}

// The video source is a parameter because the Smart Tee's pin is found by name and the capture pin
// by category. A failed link leaves the earlier ones in place for the caller to clean up.
uint32_t CTVCapture::connectRecordChain(const graphkit::FilterPtr& videoFrom, const void* videoSpec,
                                        int32_t videoKind) {
    if (ConnectFilters(videoFrom, videoSpec, videoKind, m_MPEG2Enc.pEncoder, name(SLOT_MPEG2ENC_VIDEOIN),
                       graphkit::PIN_SPEC_NAME) != TVAPI_OK ||
        ConnectFilters(m_TVInput.pAudioCaptureFilter, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE, m_pAudioRate,
                       nullptr, graphkit::PIN_SPEC_MEDIA_TYPE) != TVAPI_OK ||
        ConnectFilters(m_pAudioRate, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE, m_MPEG2Enc.pEncoder,
                       name(SLOT_MPEG2ENC_AUDIOIN), graphkit::PIN_SPEC_NAME) != TVAPI_OK ||
        ConnectFilters(m_MPEG2Enc.pEncoder, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE, m_MPEG2Enc.pFileWriter,
                       nullptr, graphkit::PIN_SPEC_MEDIA_TYPE) != TVAPI_OK)
        return TVAPI_ERR_CONNECT_FILTER;
    return TVAPI_OK;
}

void CTVCapture::startSound() {
    _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
    // When the input can't be read or lies outside the known range, the pin choice is left as it
    // was.
    if (m_TVInput.GetInputMode(&input) == TVAPI_OK && input >= INPUT_SOURCE_ANTENNA &&
        input <= INPUT_SOURCE_CABLE) {
        // Composite and S-Video take their sound from the line-in pin; the other inputs use the
        // pin that connectCrossbarSound links.
        const bool lineIn = input == INPUT_SOURCE_COMPOSITE || input == INPUT_SOURCE_SVIDEO;
        m_TVInput.EnableAudioCapturePin(name(lineIn ? SLOT_AUDIOCAPTURE_LINEIN : SLOT_AUDIOCAPTURE_IN), 1);
    }
    if (auto rate = tunerack::FilterInterface<media::IAudioRateConfig>(m_pAudioRate))
        rate->SetSampleRate(kRecordSampleRate);
}

// GetDuration_C subtracts this tick from the current one: a start at 1000 read at 3500 gives 2500
// ms, reported as 25,000,000 units of 100 ns. StopCaptureToHDD makes its thumbnails from the kept
// name.
void CTVCapture::keepRecordStart(const char* file) {
    m_FileName = file;
    m_nRecordStart = platform::tickCount();
}

uint32_t CTVCapture::AddRecordBranch(const char* file, const RecordSettings& settings) {
    // Checked before the grabber goes, so a null name leaves the preview untouched.
    if (!file) return TVAPI_ERR_NULL_POINTER;
    const bool tee = fromSmartTee(m_nLayout);
    const bool field = m_nLayout == CAPTURE_MODE_720X240 || m_nLayout == CAPTURE_MODE_720X240_SMALL;
    // The grabber leaves the branch the encoder takes.
    RemoveStillGrabber();
    uint32_t rc = loadRecordFilters(file);
    if (rc == TVAPI_OK) rc = connectCrossbarSound();
    if (rc == TVAPI_OK) {
        // The format is chosen before the pin is connected. In layout 1 it replaces the grabber's
        // RGB24, which restorePreviewBranch later sets again.
        if (!tee) SetPinFormat(PIN_CAPTURE, FORMAT_YUY2, field ? 5 : 2);  // 720x240 or 352x240
        rc = tee ? connectRecordChain(m_pSmartTee, "Capture", graphkit::PIN_SPEC_NAME)
                 : connectRecordChain(m_TVInput.pVideoCaptureFilter, &media::PIN_CATEGORY_CAPTURE,
                                      graphkit::PIN_SPEC_CATEGORY);
    }
    if (rc == TVAPI_OK) {
        startSound();
        m_MPEG2Enc.SetDataRate(settings.videoKbps);
        m_MPEG2Enc.SetAudioRate(settings.audioBitRate);
        m_MPEG2Enc.SetMpegType(kPreviewMpegType);
        m_MPEG2Enc.SetMpegQuality(settings.quality);
        if (m_nLayout == CAPTURE_MODE_320X240) {
            if (m_MPEG2Enc.SetMpegFDCTMode(static_cast<BOOL>(m_MPEG2Enc.bUltraLowQualitySIF)) != TVAPI_OK)
                rc = TVAPI_ERR_SET;
        } else if (field) {
            if (m_MPEG2Enc.SetMpegDoubleLine(1) != TVAPI_OK ||
                m_MPEG2Enc.SetMpegFDCTMode(static_cast<BOOL>(m_MPEG2Enc.bUltraLowQualityD1)) != TVAPI_OK)
                rc = TVAPI_ERR_SET;
        } else {
            m_MPEG2Enc.SetMpegFDCTMode(static_cast<BOOL>(m_MPEG2Enc.bUltraLowQualityD1));
        }
    }
    if (rc != TVAPI_OK) {
        // The preview must come back whole: a later StartPreview needs its grabber and formats.
        RemoveRecordBranch();
        return rc;
    }
    keepRecordStart(file);
    return TVAPI_OK;
}

void CTVCapture::removeRecordFilters() {
    // Runs from the writer back to the sound source, and holds addresses so that the reset empties
    // the members themselves.
    graphkit::FilterPtr* filters[] = {&m_MPEG2Enc.pFileWriter, &m_MPEG2Enc.pEncoder, &m_pAudioRate,
                                      &m_TVInput.pAudioCaptureFilter};
    for (graphkit::FilterPtr* filter : filters) {
        // Members may be empty after a partial load or an earlier removal, so this can be run
        // again.
        if (*filter) ReleaseFilter(*filter);
        filter->reset();
    }
}

uint32_t CTVCapture::restorePreviewBranch() {
    // RGB24 has to be back before the grabber is added, because in layout 1 AddStillGrabber
    // accepts only that type.
    if (m_nLayout == CAPTURE_MODE_320X240)
        if (uint32_t rc = SetPinFormat(PIN_CAPTURE, FORMAT_RGB24, 4); rc != TVAPI_OK) return rc;
    // Layouts 3 and 4 have no grabber; a grabber still in place stays.
    if (m_pSampleGrabber) return TVAPI_OK;
    return AddStillGrabber();
}

// The filters go first to free the video source for the grabber. If the restore fails,
// StopCaptureToHDD stays in the recording state, and a retry finds no filters left and just
// repeats the restore.
uint32_t CTVCapture::RemoveRecordBranch() {
    removeRecordFilters();
    return restorePreviewBranch();
}

}  // namespace tvapi
