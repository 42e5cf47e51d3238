/*
 * Builds, runs and dismantles the capture graph that supplies small pictures of the tuned channel.
 * BuildGraph loads and connects the filters and records the picture format the connection settled
 * on; Run then hands that format's size to a new grabber callback and starts the graph.
 * GetCurrentPicture posts a request in m_request and sleeps on m_event, while the streaming thread
 * fills the buffer through the callback and sets the event. The request is guarded by
 * m_pictureLock. Stopping goes the other way: graph first, then callback, then filters.
 */
#include "CTVSurf.h"

#include "CaptureGraphBuilder.h"
#include "ClassTable.h"
#include "FilterInterface.h"
#include "MediaType.h"
#include "TvapiResults.h"
#include "messagebox/MessageBox.h"
#include "waits/Event.h"
#include "waits/Wait.h"

namespace tvapi {

using graphkit::FilterPtr;
using graphkit::PIN_SPEC_CATEGORY;
using graphkit::PIN_SPEC_MEDIA_TYPE;
using graphkit::PIN_SPEC_NAME;

namespace {

// The label the surf starts with.
constexpr int32_t kFirstLabelChannel = 2;

// The initialiser is positional, so the values must stay in the order in which the target
// BITMAPINFOHEADER declares its fields.
BITMAPINFOHEADER ToBitmapHeader(const media::BITMAPINFOHEADER& h) {
    return {h.biSize,          h.biWidth,       h.biHeight,      h.biPlanes,
            h.biBitCount,      h.biCompression, h.biSizeImage,   h.biXPelsPerMeter,
            h.biYPelsPerMeter, h.biClrUsed,     h.biClrImportant};
}

}  // namespace

// m_request is declared before m_event, so the event handle does not exist yet when the request is
// constructed; the body fills in both pointers once every member is alive.
CTVSurf::CTVSurf(tag_TVAPI_HANDLE* handle, uint32_t* status)
    : graphkit::CDSAPIBase(status), m_handle(handle), m_event(platform::CreateEvent(true, false)) {
    m_request.event = m_event.get();
    m_request.lock = &m_pictureLock;
}

// The destructor body runs before the members and the base are destroyed, so the filters are
// released while the base's graph is still there.
CTVSurf::~CTVSurf() {
    TearDown();
}

// Index 0 to 3 without a range check, in the same order as the devices table in build(). It
// returns the slot's address, so one loop can load the filters and another release them.
FilterPtr* CTVSurf::deviceSlot(int index) {
    FilterPtr* slots[] = {&m_input.pTunerFilter, &m_input.pTVAudioFilter, &m_input.pCrossbarFilter,
                          &m_input.pVideoCaptureFilter};
    return slots[index];
}

// build() returns from many places and leaves whatever it had loaded; this is the one spot that
// cleans up. TearDown works once per object, so after a failure a new build needs a new CTVSurf.
uint32_t CTVSurf::BuildGraph() {
    const uint32_t rc = build();
    if (rc != TVAPI_OK) TearDown();
    return rc;
}

uint32_t CTVSurf::build() {
    if (!GetGraph()) return TVAPI_ERR_NO_GRAPH;

    // 1. The card's four devices by their name slots.
    const struct {
        int32_t kind;
        NameSlot slot;
    } devices[] = {{graphkit::PROXY_TV_TUNER, SLOT_TVTUNER},
                   {graphkit::PROXY_TV_AUDIO, SLOT_TVAUDIO},
                   {graphkit::PROXY_CROSSBAR, SLOT_CROSSBAR},
                   {graphkit::PROXY_VIDEO_CAPTURE, SLOT_VIDEOCAPTURE}};
    for (int i = 0; i < 4; ++i)
        if (LoadProxyFilter(deviceSlot(i), devices[i].kind, m_handle->szNames[devices[i].slot], 0, nullptr) !=
            TVAPI_OK)
            return TVAPI_ERR_LOAD_FILTER;

    // 2. The caption overlay, the grabber and the null renderer.
    if (LoadFilter(media::CLSID_TelopInPlace, &m_preview.pTelopFilter) != TVAPI_OK ||
        LoadFilter(media::CLSID_SampleGrabber, &m_pGrabberFilter) != TVAPI_OK ||
        LoadFilter(media::CLSID_NullRenderer, &m_pNullRenderer) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;

    // 3. The grabber takes video-info RGB24 only.
    m_pGrabber = tunerack::FilterInterface<media::ISampleGrabber>(m_pGrabberFilter);
    if (!m_pGrabber) return TVAPI_ERR_INIT_FAILED;
    media::MediaType wanted;
    wanted.majortype = media::MEDIATYPE_Video;
    wanted.subtype = media::MEDIASUBTYPE_RGB24;
    wanted.formattype = media::FORMAT_VideoInfo;
    if (media::FAILED(m_pGrabber->SetMediaType(&wanted))) return TVAPI_ERR_INIT_FAILED;

    // 4. The front end on antenna, its sound routed to nothing.
    if (m_input.InitTVInput(GetGraph()) != TVAPI_OK) return TVAPI_ERR_INIT_FAILED;
    m_input.SetInputMode(INPUT_SOURCE_ANTENNA);
    m_input.Mute(1);

    // 5. Tuner to TV sound and crossbar, crossbar to the capture device.
    media::MediaType analogAudio;
    // Only the major type is set: it serves to pick the sound pins on both ends. The crossbar's
    // pins are picked by the names stored in the handle instead.
    analogAudio.majortype = media::MEDIATYPE_AnalogAudio;
    if (ConnectFilters(m_input.pTunerFilter, &analogAudio, PIN_SPEC_MEDIA_TYPE, m_input.pTVAudioFilter,
                       &analogAudio, PIN_SPEC_MEDIA_TYPE) != TVAPI_OK ||
        ConnectFilters(m_input.pTunerFilter, nullptr, PIN_SPEC_MEDIA_TYPE, m_input.pCrossbarFilter,
                       m_handle->szNames[SLOT_CROSSBAR_VIDEOIN], PIN_SPEC_NAME) != TVAPI_OK ||
        ConnectFilters(m_input.pTVAudioFilter, nullptr, PIN_SPEC_MEDIA_TYPE, m_input.pCrossbarFilter,
                       m_handle->szNames[SLOT_CROSSBAR_AUDIOIN], PIN_SPEC_NAME) != TVAPI_OK ||
        ConnectFilters(m_input.pCrossbarFilter, m_handle->szNames[SLOT_CROSSBAR_VIDEOOUT], PIN_SPEC_NAME,
                       m_input.pVideoCaptureFilter, nullptr, PIN_SPEC_MEDIA_TYPE) != TVAPI_OK)
        return TVAPI_ERR_CONNECT_FILTER;

    // 6. The capture pin at 320x240 RGB24; a pin that refuses keeps its own format, which the
    // grabber's type then decides on.
    {
        graphkit::CaptureGraphBuilder builder(*GetGraph());
        media::StreamConfig* config = nullptr;
        if (media::SUCCEEDED(builder.FindStreamConfig(&media::PIN_CATEGORY_CAPTURE, &media::MEDIATYPE_Video,
                                                      m_input.pVideoCaptureFilter.get(), &config)) &&
            config) {
            // kImageSize is 320 x 240 pixels x 3 bytes = 230400, and has to change together with
            // kWidth and kHeight.
            media::MediaType format = media::MakeVideoType(media::MEDIASUBTYPE_RGB24, kWidth, kHeight);
            format.lSampleSize = kImageSize;
            if (auto* info = std::get_if<media::VIDEOINFOHEADER>(&format.format)) {
                info->bmiHeader.biSizeImage = kImageSize;
                info->dwBitRate = kBitRate;
            }
            config->SetFormat(format);
        }
    }

    // 7. Capture pin, overlay, grabber, null renderer.
    if (ConnectFilters(m_input.pVideoCaptureFilter, &media::PIN_CATEGORY_CAPTURE, PIN_SPEC_CATEGORY,
                       m_preview.pTelopFilter, nullptr, PIN_SPEC_MEDIA_TYPE) != TVAPI_OK ||
        ConnectFilters(m_preview.pTelopFilter, nullptr, PIN_SPEC_MEDIA_TYPE, m_pGrabberFilter, nullptr,
                       PIN_SPEC_MEDIA_TYPE) != TVAPI_OK)
        return TVAPI_ERR_CONNECT_FILTER;
    // Kept apart from the two connections above because this failure alone is also shown to the
    // user in a message box.
    if (ConnectFilters(m_pGrabberFilter, nullptr, PIN_SPEC_MEDIA_TYPE, m_pNullRenderer, nullptr,
                       PIN_SPEC_MEDIA_TYPE) != TVAPI_OK) {
        platform::messageBox("Error", "Failed in Connecting NullRenderer",
                             platform::MB_OK | platform::MB_ICONERROR);
        return TVAPI_ERR_CONNECT_FILTER;
    }

    // 8. The picture format the connection carries, and the label.
    media::MediaType connected;
    // The format is read back rather than assumed, since the capture pin may have kept its own.
    // Run passes this width and height to the callback, which drops samples shorter than such a
    // frame.
    if (media::FAILED(m_pGrabber->GetConnectedMediaType(&connected)) || !connected.bitmapHeader())
        return TVAPI_ERR_CONNECT_FILTER;
    m_format = {};
    m_format.bmiHeader = ToBitmapHeader(*connected.bitmapHeader());
    m_preview.InitTelop(INPUT_SOURCE_ANTENNA, kFirstLabelChannel);
    m_preview.EnableTelop(1);
    return TVAPI_OK;
}

// The flag is set first, so the destructor's call does nothing after an explicit teardown or a
// failed build. Each release is guarded, because a build may have stopped at any step.
void CTVSurf::TearDown() {
    if (m_tornDown) return;
    m_tornDown = true;
    // Nothing is released under a running graph's streaming threads.
    int32_t state = graphkit::GRAPH_STOPPED;
    if (GetGraph() && GetGraphState(&state) == TVAPI_OK && state != graphkit::GRAPH_STOPPED) StopPlay();
    // Must precede the reset of m_pGrabber, through which the callback is removed.
    detachCallback();
    m_input.CloseTVInput();
    m_pGrabber.reset();
    if (m_pNullRenderer) ReleaseFilter(m_pNullRenderer);
    if (m_pGrabberFilter) ReleaseFilter(m_pGrabberFilter);
    m_preview.pTelopInPlace.reset();
    if (m_preview.pTelopFilter) ReleaseFilter(m_preview.pTelopFilter);
    for (int i = 0; i < 4; ++i)
        if (*deviceSlot(i)) ReleaseFilter(*deviceSlot(i));
}

// The order matters: destroying the callback while the grabber still points to it would leave the
// streaming thread calling a dead object.
void CTVSurf::detachCallback() {
    // When SetCallback returns the old callback is no longer running: it can go.
    if (m_pGrabber) m_pGrabber->SetCallback(nullptr, 0);
    m_pCallback.reset();
}

// Without a grabber interface, before a successful build or after TearDown, there is nothing to
// run.
uint32_t CTVSurf::Run() {
    if (!m_pGrabber) return TVAPI_ERR_RUN;
    m_pCallback = std::make_unique<glancer::CPictureGrabberCB>(&m_request, m_format.bmiHeader.biWidth,
                                                               m_format.bmiHeader.biHeight);
    // One-shot off keeps the graph running after the first sample, and buffering off spares the
    // grabber a copy of its own. The 0 given to SetCallback selects SampleCB. It is attached
    // before the start, so the first frame can already answer a request.
    m_pGrabber->SetOneShot(0);
    m_pGrabber->SetBufferSamples(0);
    m_pGrabber->SetCallback(m_pCallback.get(), 0);
    if (StartPlay() != TVAPI_OK) {
        detachCallback();
        return TVAPI_ERR_RUN;
    }
    return TVAPI_OK;
}

// The graph stops first, so no new samples arrive while the callback is being removed.
void CTVSurf::Halt() {
    StopPlay();
    detachCallback();
}

// One request at a time: a second caller would overwrite the first one's buffer. For a 320x240
// frame, form 1 spans 160 x 120 x 3 = 57600 bytes and form 2 spans 60 rows of 80 x 3 + 6 = 246
// bytes, 14760 in all. A smaller buffer gets a truncated picture and still TVAPI_OK.
uint32_t CTVSurf::GetCurrentPicture(uint8_t* buffer, uint32_t size, int32_t form) {
    {
        std::lock_guard lock(m_pictureLock);
        // The event is manual reset and stays set after the previous picture; left set, it would
        // end the wait before a new frame came. The lock is dropped before waiting, since the
        // callback needs it to write.
        platform::ResetEvent(m_event.get());
        m_request.buffer = buffer;
        m_request.size = size;
        m_request.form = form;
    }
    if (platform::WaitForSingleObject(m_event.get(), kPictureWaitMs) == platform::WAIT_OBJECT_0)
        return TVAPI_OK;
    std::lock_guard lock(m_pictureLock);
    // A frame written between the timeout and here is a picture after all.
    if (m_request.buffer == nullptr) return TVAPI_OK;
    // Withdraws the request, so a late frame cannot write into a buffer the caller may already
    // have freed.
    m_request.buffer = nullptr;
    m_request.size = 0;
    return TVAPI_ERR_PICTURE_TIMEOUT;
}

}  // namespace tvapi
