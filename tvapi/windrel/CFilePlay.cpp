/*
 * Builds, and takes down, a graph that plays one file: the splitter feeds a video branch to the
 * host's window and an audio branch to the sound card. BuildGraph runs the steps in order, loading
 * all filters before naming the file and connecting pins, and calls Teardown if one fails.
 * Teardown also serves the destructor, so it copes with a player that is half built or already
 * emptied.
 */
#include "CFilePlay.h"

#include "ClassTable.h"
#include "IMpeg2VideoDecoder.h"
#include "MediaType.h"

namespace tvapi {

using graphkit::PIN_SPEC_MEDIA_TYPE;

CFilePlay::CFilePlay(tag_TVAPI_HANDLE* handle, uint32_t* status) : CDSAPIBase(status), m_pHandle(handle) {}

CFilePlay::~CFilePlay() {
    // Filters leave a stopped graph only.
    int32_t state = graphkit::GRAPH_STOPPED;
    // There may be no graph if its creation failed. A state that cannot be read counts as stopped.
    if (GetGraph() && GetGraphState(&state) == TVAPI_OK && state != graphkit::GRAPH_STOPPED) StopPlay();
    Teardown();
}

uint32_t CFilePlay::BuildGraph(const char* file, HWND window) {
    const uint32_t rc = build(file, window);
    if (rc != TVAPI_OK) Teardown();
    return rc;
}

uint32_t CFilePlay::build(const char* file, HWND window) {
    // 1. Source, splitter and video decoder.
    if (LoadFilter(media::CLSID_AsyncReader, &m_MPEG2Dec.pSource) != TVAPI_OK ||
        LoadFilter(media::CLSID_MPEG2Splitter, &m_MPEG2Dec.pSplitter) != TVAPI_OK ||
        LoadFilter(media::CLSID_Mpeg2VideoDecoder, &m_MPEG2Dec.pVideoDecoder) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;
    {
        // Optional step: a decoder without this interface is used as it is, and the build goes on.
        media::InterfacePtr<media::IMpeg2VideoDecoder> decoder;
        if (media::SUCCEEDED(media::QueryInterface(G_OBJECT(m_MPEG2Dec.pVideoDecoder->Element()), &decoder)))
            decoder->SetMode(1);  // its result is not looked at
    }

    // 2. Video renderer, the sound's filters and the sound card's renderer.
    if (LoadFilter(media::CLSID_VideoRendererDefault, &m_Preview.pVideoRenderer) != TVAPI_OK ||
        LoadFilter(media::CLSID_AudioStreamFilter, &m_pAudioStreamFilter) != TVAPI_OK ||
        LoadFilter(media::CLSID_CMpegAudioCodec, &m_MPEG2Dec.pAudioDecoder) != TVAPI_OK ||
        LoadFilter(media::CLSID_ChannelModeFilter, &m_Preview.pChannelModeFilter) != TVAPI_OK ||
        LoadProxyFilter(&m_Preview.pAudioRenderer, graphkit::PROXY_AUDIO_RENDERER,
                        m_pHandle->szNames[SLOT_AUDIOCAPTURE], 0, nullptr) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;

    // 3. The file: our source opens it at once, so a file it cannot read fails here.
    if (m_MPEG2Dec.SetFileName(file) != TVAPI_OK) return TVAPI_ERR_SET;

    // 4. The connections.
    media::MediaType video, yuy2, audio;  // zero fields match anything
    // `video` and `audio` name only a major type, so they accept any subtype and serve to pick the
    // right output of the splitter. `yuy2` also fixes the subtype.
    video.majortype = yuy2.majortype = media::MEDIATYPE_Video;
    yuy2.subtype = media::MEDIASUBTYPE_YUY2;
    audio.majortype = media::MEDIATYPE_Audio;
    // The type selects the upstream pin only; the downstream side is left open.
    auto connect = [this](const graphkit::FilterPtr& up, const media::MediaType* type,
                          const graphkit::FilterPtr& down) {
        return ConnectFilters(up, type, PIN_SPEC_MEDIA_TYPE, down, nullptr, PIN_SPEC_MEDIA_TYPE) == TVAPI_OK;
    };
    if (!connect(m_MPEG2Dec.pSource, nullptr, m_MPEG2Dec.pSplitter) ||
        !connect(m_MPEG2Dec.pSplitter, &video, m_MPEG2Dec.pVideoDecoder))
        return TVAPI_ERR_CONNECT_FILTER;
    // Has its own code, so the caller can tell a renderer that did not accept YUY2 from the other
    // failed connections.
    if (!connect(m_MPEG2Dec.pVideoDecoder, &yuy2, m_Preview.pVideoRenderer))
        return TVAPI_ERR_CONNECT_RENDERER;
    if (!connect(m_MPEG2Dec.pSplitter, &audio, m_pAudioStreamFilter) ||
        !connect(m_pAudioStreamFilter, nullptr, m_MPEG2Dec.pAudioDecoder) ||
        !connect(m_MPEG2Dec.pAudioDecoder, nullptr, m_Preview.pChannelModeFilter) ||
        !connect(m_Preview.pChannelModeFilter, nullptr, m_Preview.pAudioRenderer))
        return TVAPI_ERR_CONNECT_FILTER;

    // 5. The host's video window and the graph's sound.
    if (m_Preview.LoadVideoWindow(GetGraph(), window) != TVAPI_OK ||
        m_Preview.InitAudio(GetGraph()) != TVAPI_OK)
        return TVAPI_ERR_INIT_FAILED;

    // 6. Seeking in 100 ns media time.
    m_pMediaSeeking = GetGraph()->Seeking();
    // The _FP position calls do no conversion and depend on this unit, in which one second is
    // 10000000.
    if (media::FAILED(m_pMediaSeeking->SetTimeFormat(media::TIME_FORMAT_MEDIA_TIME)))
        return TVAPI_ERR_INIT_FAILED;
    return TVAPI_OK;
}

// An empty pointer is skipped and a released one is reset, so no filter is taken out twice.
void CFilePlay::release(graphkit::FilterPtr& filter) {
    if (filter) ReleaseFilter(filter);
    filter.reset();
}

// The seeking belongs to the graph, so its pointer is just cleared. Sound and window are let go
// before the renderers leave the graph, and the tests skip whatever a failed build never reached.
void CFilePlay::Teardown() {
    m_pMediaSeeking = nullptr;
    if (m_Preview.pBasicAudio) m_Preview.CloseAudio();
    if (m_Preview.pVideoWindow) m_Preview.ReleaseVideoWindow();
    release(m_pAudioStreamFilter);
    release(m_MPEG2Dec.pAudioDecoder);
    release(m_Preview.pChannelModeFilter);
    release(m_Preview.pAudioRenderer);
    release(m_Preview.pVideoRenderer);
    release(m_MPEG2Dec.pVideoDecoder);
    release(m_MPEG2Dec.pSplitter);
    release(m_MPEG2Dec.pSource);
}

}  // namespace tvapi
