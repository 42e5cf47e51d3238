// The preview graphs of the five layouts, built step by step (the first failing step's code ends
// the build), and their teardown in the order the steps took things.

#include "CStillGrabberCB.h"
#include "ClassTable.h"
#include "clock/Clock.h"

namespace tvapi {

namespace {

// The crossbar may take a while to accept its video output after the card opens.
constexpr int kVideoOutAttempts = 40;
// With a wait only between tries, ten refusals cost nine waits of 1000 ms, about 9 s besides the
// connection attempts themselves.
constexpr int kRendererAttempts = 10;
constexpr uint32_t kRetryWaitMs = 1000;

// Only the major type is set; the other fields keep their defaults. ConnectFilters is passed the
// address of the result, so callers keep it in a named local.
media::MediaType majorType(const media::GUID& major) {
    media::MediaType type;
    type.majortype = major;
    return type;
}

}  // namespace

// The base writes *status, so the caller must check it before asking for a graph. The layout is
// copied into m_Still because the still callback is given only the StillRequest, not this object.
CTVCapture::CTVCapture(uint32_t* status, tag_TVAPI_HANDLE* handle, _CAPTURE_MODE layout)
    : CDSAPIBase(status), m_pHandle(handle), m_nLayout(layout) {
    m_Still.layout = layout;
}

// The scan thread is joined first because it uses the devices released next. After CloseTVCapture
// this is a second release: the filter pointers are already empty and m_bInputReady is false, so
// those steps are skipped.
CTVCapture::~CTVCapture() {
    EndTuning();
    ReleasePreviewGraph();
}

// The code returned on a failure is that of the step that failed; the result of the release is
// dropped.
uint32_t CTVCapture::BuildPreviewGraph(HWND owner) {
    const bool tee = m_nLayout == CAPTURE_MODE_640X480 || m_nLayout == CAPTURE_MODE_720X480;
    const uint32_t rc = tee ? buildTeePreview(owner) : buildSmallPreview(owner);
    if (rc != TVAPI_OK) ReleasePreviewGraph();
    return rc;
}

// Each filter goes straight into its m_TVInput field, so when a later one fails, those already
// loaded are found there by ReleasePreviewGraph. The device names come from the handle's table.
uint32_t CTVCapture::loadDevices() {
    struct Device {
        int32_t kind;
        NameSlot slot;
        graphkit::FilterPtr* filter;
    };
    const Device devices[] = {
        {graphkit::PROXY_TV_TUNER, SLOT_TVTUNER, &m_TVInput.pTunerFilter},
        {graphkit::PROXY_TV_AUDIO, SLOT_TVAUDIO, &m_TVInput.pTVAudioFilter},
        {graphkit::PROXY_CROSSBAR, SLOT_CROSSBAR, &m_TVInput.pCrossbarFilter},
        {graphkit::PROXY_VIDEO_CAPTURE, SLOT_VIDEOCAPTURE, &m_TVInput.pVideoCaptureFilter},
    };
    for (const Device& d : devices)
        if (LoadProxyFilter(d.filter, d.kind, name(d.slot), 0, nullptr) != TVAPI_OK)
            return TVAPI_ERR_LOAD_FILTER;
    return TVAPI_OK;
}

uint32_t CTVCapture::connectFrontEnd(bool retryVideoOut) {
    if (m_TVInput.InitTVInput(GetGraph()) != TVAPI_OK) return TVAPI_ERR_LOAD_FILTER;
    // Set before the first connection, so that a failure further down still makes
    // ReleasePreviewGraph call CloseTVInput.
    m_bInputReady = true;
    m_TVInput.SetInputMode(INPUT_SOURCE_ANTENNA);

    const media::MediaType analogAudio = majorType(media::MEDIATYPE_AnalogAudio);
    const media::MediaType analogVideo = majorType(media::MEDIATYPE_AnalogVideo);
    // Sound runs from the tuner through the TV audio filter to the crossbar, and the picture from
    // the tuner to the crossbar directly. The crossbar's pins are picked by the names in the
    // handle; the first refusal skips the remaining connections.
    if (ConnectFilters(m_TVInput.pTunerFilter, &analogAudio, graphkit::PIN_SPEC_MEDIA_TYPE,
                       m_TVInput.pTVAudioFilter, &analogAudio, graphkit::PIN_SPEC_MEDIA_TYPE) != TVAPI_OK ||
        ConnectFilters(m_TVInput.pTunerFilter, &analogVideo, graphkit::PIN_SPEC_MEDIA_TYPE,
                       m_TVInput.pCrossbarFilter, name(SLOT_CROSSBAR_VIDEOIN),
                       graphkit::PIN_SPEC_NAME) != TVAPI_OK ||
        ConnectFilters(m_TVInput.pTVAudioFilter, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE,
                       m_TVInput.pCrossbarFilter, name(SLOT_CROSSBAR_AUDIOIN),
                       graphkit::PIN_SPEC_NAME) != TVAPI_OK)
        return TVAPI_ERR_CONNECT_FILTER;

    // Held under csLock for up to 40 s in the worst case: the host waits for its graph either way.
    const int attempts = retryVideoOut ? kVideoOutAttempts : 1;
    // The tee layouts try up to 40 times, 1000 ms apart; the small layouts try once and fail
    // without waiting.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (ConnectFilters(m_TVInput.pCrossbarFilter, name(SLOT_CROSSBAR_VIDEOOUT), graphkit::PIN_SPEC_NAME,
                           m_TVInput.pVideoCaptureFilter, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE) == TVAPI_OK)
            return TVAPI_OK;
        if (retryVideoOut) platform::sleepMs(kRetryWaitMs);
    }
    return TVAPI_ERR_CONNECT_FILTER;
}

// Must run before SetPinFormat, which answers TVAPI_ERR_NULL_POINTER while a config is missing.
// Both configs are required, even in layouts 0 and 2, where the build formats only the preview
// pin.
uint32_t CTVCapture::findStreamConfigs() {
    if (!m_TVInput.pVideoCaptureFilter) return TVAPI_ERR_NULL_POINTER;
    m_pCaptureBuilder = std::make_unique<graphkit::CaptureGraphBuilder>(*GetGraph());
    media::Filter* capture = m_TVInput.pVideoCaptureFilter.get();
    if (media::FAILED(m_pCaptureBuilder->FindStreamConfig(
            &media::PIN_CATEGORY_CAPTURE, &media::MEDIATYPE_Video, capture, &m_pCaptureConfig)) ||
        media::FAILED(m_pCaptureBuilder->FindStreamConfig(
            &media::PIN_CATEGORY_PREVIEW, &media::MEDIATYPE_Video, capture, &m_pPreviewConfig)))
        return TVAPI_ERR_INIT_FAILED;
    return TVAPI_OK;
}

// Last step of both builds, once the renderer is connected. The input and channel are read back
// for the label; the results are not checked, so the antenna and channel 0 set here are the
// starting values. InitTVCapture later applies the handle's own channel.
uint32_t CTVCapture::finishPreview(HWND owner) {
    if (m_Preview.LoadVideoWindow(GetGraph(), owner) != TVAPI_OK) return TVAPI_ERR_INIT_FAILED;
    _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
    uint32_t channel = 0;
    m_TVInput.GetInputMode(&input);
    m_TVInput.GetChannel(&channel);
    m_Preview.InitTelop(input, static_cast<int32_t>(channel));  // the label starts off
    m_TVInput.SetVoiceMode(VOICE_MODE_STEREO);
    return TVAPI_OK;
}

// Layouts 1, 3 and 4: the preview pin straight into the overlay and the renderer.
uint32_t CTVCapture::buildSmallPreview(HWND owner) {
    if (uint32_t rc = loadDevices(); rc != TVAPI_OK) return rc;
    if (LoadFilter(media::CLSID_TelopInPlace, &m_Preview.pTelopFilter) != TVAPI_OK ||
        LoadFilter(media::CLSID_VideoRendererDefault, &m_Preview.pVideoRenderer) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;
    if (uint32_t rc = connectFrontEnd(false); rc != TVAPI_OK) return rc;
    if (uint32_t rc = findStreamConfigs(); rc != TVAPI_OK) return rc;

    struct Formats {
        PinSubtype captureType;
        int32_t captureSize;
        int32_t previewSize;  // always YUY2
    };
    // CAPTURE_MODE_320X240 captures RGB24 at 320x240, 3 * 320 * 240 = 230400 bytes a frame, for
    // the stills. CAPTURE_MODE_720X240 captures YUY2 at 720x240 and shows 640x240; the remaining
    // layout captures the same but shows 320x240.
    const Formats formats = m_nLayout == CAPTURE_MODE_320X240   ? Formats{FORMAT_RGB24, 4, 4}
                            : m_nLayout == CAPTURE_MODE_720X240 ? Formats{FORMAT_YUY2, 5, 6}
                                                                : Formats{FORMAT_YUY2, 5, 4};
    if (uint32_t rc = SetPinFormat(PIN_CAPTURE, formats.captureType, formats.captureSize); rc != TVAPI_OK)
        return rc;
    if (uint32_t rc = SetPinFormat(PIN_PREVIEW, FORMAT_YUY2, formats.previewSize); rc != TVAPI_OK) return rc;

    // Both pin formats are set by now, so the connection is made with them. The pin is chosen by
    // category because the capture filter has a capture pin as well.
    if (ConnectFilters(m_TVInput.pVideoCaptureFilter, &media::PIN_CATEGORY_PREVIEW,
                       graphkit::PIN_SPEC_CATEGORY, m_Preview.pTelopFilter, nullptr,
                       graphkit::PIN_SPEC_MEDIA_TYPE) != TVAPI_OK)
        return TVAPI_ERR_CONNECT_FILTER;
    if (ConnectFilters(m_Preview.pTelopFilter, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE,
                       m_Preview.pVideoRenderer, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE) != TVAPI_OK)
        return TVAPI_ERR_CONNECT_RENDERER;
    // The other two small layouts have no stills, so their capture pin stays unconnected in this
    // build.
    if (m_nLayout == CAPTURE_MODE_320X240)
        if (uint32_t rc = AddStillGrabber(); rc != TVAPI_OK) return rc;
    return finishPreview(owner);
}

// Ends in one of three ways: a connection, the tenth refusal, or a renderer that cannot be loaded.
// Each new try uses a fresh renderer.
uint32_t CTVCapture::connectRendererWithRetries() {
    for (int attempt = 1;; ++attempt) {
        if (ConnectFilters(m_Preview.pTelopFilter, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE,
                           m_Preview.pVideoRenderer, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE) == TVAPI_OK)
            return TVAPI_OK;
        // After the last renderer has refused, the graph has no picture: nothing more is built.
        if (attempt == kRendererAttempts) return TVAPI_ERR_CONNECT_RENDERER;
        platform::sleepMs(kRetryWaitMs);
        // The refused renderer leaves the graph and its reference is dropped before the field is
        // filled again.
        ReleaseFilter(m_Preview.pVideoRenderer);
        m_Preview.pVideoRenderer.reset();
        if (LoadFilter(media::CLSID_VideoRendererDefault, &m_Preview.pVideoRenderer) != TVAPI_OK)
            return TVAPI_ERR_LOAD_FILTER;
    }
}

// Layouts 0 and 2: the preview pin split by the Smart Tee, its "Preview" shown, its "Capture" for
// stills and recordings.
uint32_t CTVCapture::buildTeePreview(HWND owner) {
    if (uint32_t rc = loadDevices(); rc != TVAPI_OK) return rc;
    if (LoadFilter(media::CLSID_SmartTee, &m_pSmartTee) != TVAPI_OK ||
        LoadFilter(media::CLSID_TelopInPlace, &m_Preview.pTelopFilter) != TVAPI_OK ||
        LoadFilter(media::CLSID_VideoRendererDefault, &m_Preview.pVideoRenderer) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;
    if (uint32_t rc = connectFrontEnd(true); rc != TVAPI_OK) return rc;
    if (uint32_t rc = findStreamConfigs(); rc != TVAPI_OK) return rc;
    // Index 1 is 640x480 and index 0 is 720x480. The capture pin gets no format here, since stills
    // and recordings take their picture from the tee.
    const int32_t previewSize = m_nLayout == CAPTURE_MODE_640X480 ? 1 : 0;
    if (uint32_t rc = SetPinFormat(PIN_PREVIEW, FORMAT_YUY2, previewSize); rc != TVAPI_OK) return rc;

    if (ConnectFilters(m_TVInput.pVideoCaptureFilter, &media::PIN_CATEGORY_PREVIEW,
                       graphkit::PIN_SPEC_CATEGORY, m_pSmartTee, nullptr,
                       graphkit::PIN_SPEC_MEDIA_TYPE) != TVAPI_OK ||
        ConnectFilters(m_pSmartTee, "Preview", graphkit::PIN_SPEC_NAME, m_Preview.pTelopFilter, nullptr,
                       graphkit::PIN_SPEC_MEDIA_TYPE) != TVAPI_OK)
        return TVAPI_ERR_CONNECT_FILTER;
    if (uint32_t rc = connectRendererWithRetries(); rc != TVAPI_OK) return rc;
    // Comes after the tee has its input, because the grabber hangs on the tee's "Capture" output.
    if (uint32_t rc = AddStillGrabber(); rc != TVAPI_OK) return rc;
    return finishPreview(owner);
}

// Copes with a graph built only in part, as a failed build leaves it, and with a repeated call:
// what was not taken is skipped. The result is always TVAPI_OK.
uint32_t CTVCapture::ReleasePreviewGraph() {
    // The grabber's and the overlay's streaming threads must be gone before their filters go.
    int32_t state = graphkit::GRAPH_STOPPED;
    if (GetGraphState(&state) == TVAPI_OK && state != graphkit::GRAPH_STOPPED) StopPlay();
    m_bPreviewing = 0;

    // The raw config pointers are cleared before the builder they were found through is destroyed.
    m_pCaptureConfig = nullptr;
    m_pPreviewConfig = nullptr;
    m_pCaptureBuilder.reset();
    if (m_Preview.pVideoWindow) m_Preview.ReleaseVideoWindow();
    if (m_bInputReady) m_TVInput.CloseTVInput();
    m_bInputReady = false;
    RemoveStillGrabber();
    // This interface is dropped before the loop below releases the overlay filter itself.
    m_Preview.pTelopInPlace.reset();

    // The audio capture, rate, encoder and file writer filters are not loaded by the preview
    // builds; they are listed so that a recording's filters go too.
    graphkit::FilterPtr* filters[] = {
        &m_Preview.pVideoRenderer,      &m_Preview.pTelopFilter,        &m_pSmartTee,
        &m_TVInput.pVideoCaptureFilter, &m_TVInput.pCrossbarFilter,     &m_TVInput.pTVAudioFilter,
        &m_TVInput.pTunerFilter,        &m_TVInput.pAudioCaptureFilter, &m_pAudioRate,
        &m_MPEG2Enc.pEncoder,           &m_MPEG2Enc.pFileWriter};
    for (graphkit::FilterPtr* filter : filters) {
        if (*filter) ReleaseFilter(*filter);
        // Emptying the field is what makes a second pass, such as the destructor's, skip this
        // filter.
        filter->reset();
    }
    return TVAPI_OK;
}

}  // namespace tvapi
