// The record graph, step by step (the first failing step's code ends the build), and its teardown.

#include "CTimeShiftRecord.h"
#include "ClassTable.h"
#include "IAudioRateConfig.h"
#include "Interface.h"
#include "MediaType.h"

namespace tvapi {

namespace {

// The recorded picture size; the sample size and the bit-rate field in captureFormat() are derived
// from it.
constexpr int32_t kWidth = 352, kHeight = 240;
constexpr uint32_t kFramesPerSecond = 30;  // of the bit-rate field
constexpr uint32_t kSampleRate = 48000;

// Only the major type is set. connectFilters() uses such types to pick the tuner's analog sound
// and picture pins.
media::MediaType majorType(const media::GUID& major) {
    media::MediaType type;
    type.majortype = major;
    return type;
}

// 352x240 YUY2 as a video-info type: 168960 bytes a picture, 5068800 in the bit-rate field.
media::MediaType captureFormat() {
    media::BITMAPINFOHEADER bmi;
    bmi.biWidth = kWidth;
    bmi.biHeight = kHeight;
    bmi.biPlanes = 1;
    // YUY2 stores two pixels in four bytes, hence 16 bits a pixel and the factor 2 in biSizeImage:
    // 2 * 352 * 240 = 168960.
    bmi.biBitCount = 16;
    bmi.biCompression = media::MakeFourCC('Y', 'U', 'Y', '2');
    bmi.biSizeImage = 2u * kWidth * kHeight;
    media::VIDEOINFOHEADER info;
    info.dwBitRate = bmi.biSizeImage * kFramesPerSecond;
    info.bmiHeader = bmi;
    media::MediaType type;
    type.majortype = media::MEDIATYPE_Video;
    type.subtype = media::MEDIASUBTYPE_YUY2;
    type.bFixedSizeSamples = true;
    type.lSampleSize = bmi.biSizeImage;
    // formattype tells the reader which structure format holds, so it must change together with
    // info's type.
    type.formattype = media::FORMAT_VideoInfo;
    type.format = info;
    return type;
}

}  // namespace

// The handle is borrowed, not owned, and must outlive the record because name() reads the device
// and pin names through it. The caller has to check *status before BuildGraph.
CTimeShiftRecord::CTimeShiftRecord(tag_TVAPI_HANDLE* handle, uint32_t* status)
    : CDSAPIBase(status), m_pHandle(handle) {}

// Teardown belongs in this destructor because it needs the filter members and the base class's
// graph, which both still exist while this body runs. After an earlier Teardown it finds nothing
// left to release.
CTimeShiftRecord::~CTimeShiftRecord() {
    Teardown();
}

// Keeps cleanup in one place, so that build() and its helpers can simply return at the failing
// step. An exception skips this Teardown, but the destructor then does the same work.
uint32_t CTimeShiftRecord::BuildGraph(const char* file, int32_t videoKbps, int32_t audioBitsPerSecond,
                                      int32_t mpegType, int32_t quality) {
    const uint32_t rc = build(file, videoKbps, audioBitsPerSecond, mpegType, quality);
    if (rc != TVAPI_OK) Teardown();
    return rc;
}

// Fills the filter pointers that connectFilters() links later. Every failure here returns
// TVAPI_ERR_LOAD_FILTER, and filters loaded before it stay in their members for Teardown to
// release.
uint32_t CTimeShiftRecord::loadFilters() {
    struct Device {
        int32_t kind;
        NameSlot slot;
        graphkit::FilterPtr* filter;
    };
    // Each row pairs a device kind with the handle's name slot that identifies the device and the
    // member that receives the filter.
    const Device devices[] = {
        {graphkit::PROXY_TV_TUNER, SLOT_TVTUNER, &m_TVInput.pTunerFilter},
        {graphkit::PROXY_TV_AUDIO, SLOT_TVAUDIO, &m_TVInput.pTVAudioFilter},
        {graphkit::PROXY_CROSSBAR, SLOT_CROSSBAR, &m_TVInput.pCrossbarFilter},
        {graphkit::PROXY_VIDEO_CAPTURE, SLOT_VIDEOCAPTURE, &m_TVInput.pVideoCaptureFilter},
        {graphkit::PROXY_AUDIO_CAPTURE, SLOT_AUDIOCAPTURE, &m_TVInput.pAudioCaptureFilter},
    };
    for (const Device& d : devices)
        if (LoadProxyFilter(d.filter, d.kind, name(d.slot), 0, nullptr) != TVAPI_OK)
            return TVAPI_ERR_LOAD_FILTER;
    if (LoadFilter(media::CLSID_StreamEncoder, &m_MPEG2Enc.pEncoder) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;
    m_MPEG2Enc.InitMPEG2Enc();
    if (LoadFilter(media::CLSID_AudioRateFilter, &m_pAudioRate) != TVAPI_OK ||
        LoadFilter(media::CLSID_StreamFileWriter, &m_MPEG2Enc.pFileWriter) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;
    return TVAPI_OK;
}

uint32_t CTimeShiftRecord::connectFilters() {
    using graphkit::PIN_SPEC_CATEGORY;
    using graphkit::PIN_SPEC_MEDIA_TYPE;
    using graphkit::PIN_SPEC_NAME;
    const media::MediaType analogAudio = majorType(media::MEDIATYPE_AnalogAudio);
    const media::MediaType analogVideo = majorType(media::MEDIATYPE_AnalogVideo);
    // A spec is an untyped pointer whose meaning comes from the kind beside it: a media type, a
    // pin category or a pin name. A mismatched pair would compile and be misread, so change both
    // together. The filters are references to members, so they must be loaded before the table is
    // used.
    struct Link {
        const graphkit::FilterPtr& up;
        const void* upSpec;
        int32_t upKind;
        const graphkit::FilterPtr& down;
        const void* downSpec;
        int32_t downKind;
    };
    const CTVInput& in = m_TVInput;
    // Listed from source to file. The picture goes from tuner through crossbar and video capture
    // to the encoder; the sound goes from tuner through TV audio, crossbar, audio capture and rate
    // filter to the encoder's other input. The encoder's output feeds the writer.
    const Link links[] = {
        {in.pTunerFilter, &analogAudio, PIN_SPEC_MEDIA_TYPE, in.pTVAudioFilter, &analogAudio,
         PIN_SPEC_MEDIA_TYPE},
        {in.pTunerFilter, &analogVideo, PIN_SPEC_MEDIA_TYPE, in.pCrossbarFilter, name(SLOT_CROSSBAR_VIDEOIN),
         PIN_SPEC_NAME},
        {in.pTVAudioFilter, nullptr, PIN_SPEC_MEDIA_TYPE, in.pCrossbarFilter, name(SLOT_CROSSBAR_AUDIOIN),
         PIN_SPEC_NAME},
        {in.pCrossbarFilter, name(SLOT_CROSSBAR_VIDEOOUT), PIN_SPEC_NAME, in.pVideoCaptureFilter, nullptr,
         PIN_SPEC_MEDIA_TYPE},
        {in.pCrossbarFilter, name(SLOT_CROSSBAR_AUDIOOUT), PIN_SPEC_NAME, in.pAudioCaptureFilter,
         name(SLOT_AUDIOCAPTURE_IN), PIN_SPEC_NAME},
        {in.pVideoCaptureFilter, &media::PIN_CATEGORY_CAPTURE, PIN_SPEC_CATEGORY, m_MPEG2Enc.pEncoder,
         name(SLOT_MPEG2ENC_VIDEOIN), PIN_SPEC_NAME},
        {in.pAudioCaptureFilter, nullptr, PIN_SPEC_MEDIA_TYPE, m_pAudioRate, nullptr, PIN_SPEC_MEDIA_TYPE},
        {m_pAudioRate, nullptr, PIN_SPEC_MEDIA_TYPE, m_MPEG2Enc.pEncoder, name(SLOT_MPEG2ENC_AUDIOIN),
         PIN_SPEC_NAME},
        {m_MPEG2Enc.pEncoder, nullptr, PIN_SPEC_MEDIA_TYPE, m_MPEG2Enc.pFileWriter, nullptr,
         PIN_SPEC_MEDIA_TYPE},
    };
    for (const Link& l : links)
        if (ConnectFilters(l.up, l.upSpec, l.upKind, l.down, l.downSpec, l.downKind) != TVAPI_OK)
            return TVAPI_ERR_CONNECT_FILTER;
    return TVAPI_OK;
}

// Sets the picture format and the sound rate, which both have to be accepted for the build to go
// on. It dereferences the graph, so build() must have checked it first.
uint32_t CTimeShiftRecord::setCaptureFormat() {
    if (!m_TVInput.pVideoCaptureFilter) return TVAPI_ERR_INIT_FAILED;
    m_pCaptureBuilder = std::make_unique<graphkit::CaptureGraphBuilder>(*GetGraph());
    if (media::FAILED(
            m_pCaptureBuilder->FindStreamConfig(&media::PIN_CATEGORY_CAPTURE, &media::MEDIATYPE_Video,
                                                m_TVInput.pVideoCaptureFilter.get(), &m_pCaptureConfig)) ||
        !m_pCaptureConfig)
        return TVAPI_ERR_INIT_FAILED;
    // A refused format would record another size than the player and the thumbnails expect.
    if (media::FAILED(m_pCaptureConfig->SetFormat(captureFormat()))) return TVAPI_ERR_INIT_FAILED;

    media::InterfacePtr<media::IAudioRateConfig> rate;
    // The order of the tests matters: each one guards the pointer that the next one uses. A
    // missing filter, element or interface fails the build just as a refused rate does.
    if (!m_pAudioRate || !m_pAudioRate->Element() ||
        media::FAILED(media::QueryInterface(G_OBJECT(m_pAudioRate->Element()), &rate)) || !rate ||
        media::FAILED(rate->SetSampleRate(kSampleRate)))
        return TVAPI_ERR_INIT_FAILED;
    return TVAPI_OK;
}

// The steps depend on each other: the filters must exist before the file name, the card setup and
// the links can use them.
uint32_t CTimeShiftRecord::build(const char* file, int32_t videoKbps, int32_t audioBitsPerSecond,
                                 int32_t mpegType, int32_t quality) {
    if (!GetGraph()) return TVAPI_ERR_NO_GRAPH;
    if (uint32_t rc = loadFilters(); rc != TVAPI_OK) return rc;
    if (m_MPEG2Enc.SetFileName(file) != TVAPI_OK) return TVAPI_ERR_LOAD_FILTER;
    if (m_TVInput.InitTVInput(GetGraph()) != TVAPI_OK) return TVAPI_ERR_INIT_FAILED;
    // Set at once, so that a failure in any later step makes Teardown call CloseTVInput.
    m_bInputReady = true;
    // A fixed input for the build; InitTimeShiftRecord selects the handle's input once the graph
    // is complete.
    m_TVInput.SetInputMode(INPUT_SOURCE_ANTENNA);
    if (uint32_t rc = connectFilters(); rc != TVAPI_OK) return rc;
    m_TVInput.EnableAudioCapturePin(name(SLOT_AUDIOCAPTURE_IN), 1);
    if (uint32_t rc = setCaptureFormat(); rc != TVAPI_OK) return rc;

    // The rates keep their parameters' units, video in kilobits and audio in bits per second;
    // nothing is converted.
    m_MPEG2Enc.SetDataRate(static_cast<uint32_t>(videoKbps));
    m_MPEG2Enc.SetAudioRate(static_cast<uint32_t>(audioBitsPerSecond));
    m_MPEG2Enc.SetMpegType(static_cast<uint32_t>(mpegType));
    m_MPEG2Enc.SetMpegQuality(static_cast<uint32_t>(quality));
    m_MPEG2Enc.SetMpegFDCTMode(static_cast<BOOL>(m_MPEG2Enc.bUltraLowQualitySIF));
    // Stored last, so FileName() stays empty when a build fails.
    m_FileName = file;
    return TVAPI_OK;
}

void CTimeShiftRecord::Teardown() {
    // The streaming threads must be gone before their filters go.
    int32_t state = graphkit::GRAPH_STOPPED;
    // Asks the graph itself rather than the handle's bRunning, so a paused graph is stopped too.
    if (GetGraph() && GetGraphState(&state) == TVAPI_OK && state != graphkit::GRAPH_STOPPED) StopPlay();
    m_pCaptureConfig = nullptr;
    m_pCaptureBuilder.reset();
    // The card is closed while its filters are still loaded; clearing the flag keeps a repeated
    // Teardown from closing it twice.
    if (m_bInputReady) m_TVInput.CloseTVInput();
    m_bInputReady = false;
    // Writer first and tuner last, the reverse of the data flow.
    graphkit::FilterPtr* filters[] = {
        &m_MPEG2Enc.pFileWriter,        &m_MPEG2Enc.pEncoder,           &m_pAudioRate,
        &m_TVInput.pAudioCaptureFilter, &m_TVInput.pVideoCaptureFilter, &m_TVInput.pCrossbarFilter,
        &m_TVInput.pTVAudioFilter,      &m_TVInput.pTunerFilter};
    for (graphkit::FilterPtr* filter : filters) {
        if (*filter && GetGraph()) ReleaseFilter(*filter);
        // Runs even when there is no graph to take the filter from. The emptied pointer makes a
        // second Teardown skip ReleaseFilter.
        filter->reset();
    }
}

}  // namespace tvapi
