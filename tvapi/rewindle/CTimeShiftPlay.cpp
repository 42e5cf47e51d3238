#include "CTimeShiftPlay.h"

#include <fcntl.h>
#include <unistd.h>

#include "ClassTable.h"
#include "IMpeg2VideoDecoder.h"
#include "MediaType.h"
#include "clock/Clock.h"
#include "messages/WindowTypes.h"
#include "waits/Event.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

namespace tvapi {

namespace {

using graphkit::PIN_SPEC_MEDIA_TYPE;

constexpr uint32_t kSettleMs = 1000;  // before the first connection attempt
constexpr int kConnectAttempts = 80;
constexpr uint32_t kConnectRetryMs = 500;
constexpr uint32_t kMissingFileWaitMs = 8000;  // the recorder makes the file when it starts
constexpr int kOpenedRounds = 100;
constexpr uint32_t kOpenedRoundMs = 100;
constexpr uint32_t kFinalWaitMs = 1000;

}  // namespace

CTimeShiftPlay::CTimeShiftPlay(tag_TVAPI_HANDLE* handle, uint32_t* status)
    : CDSAPIBase(status), m_pHandle(handle) {
    m_Init.pThis = this;
    m_Init.handle = handle;
}

CTimeShiftPlay::~CTimeShiftPlay() {
    // The thread works on this object: it ends before anything goes.
    CancelInitialize();
    JoinInitialize(platform::INFINITE);
    if (m_Init.hThread) platform::CloseHandle(m_Init.hThread);
    if (m_hCancelEvent) platform::CloseHandle(m_hCancelEvent);
    // Filters leave a stopped graph only.
    int32_t state = graphkit::GRAPH_STOPPED;
    if (GetGraph() && GetGraphState(&state) == TVAPI_OK && state != graphkit::GRAPH_STOPPED) StopPlay();
    Teardown();
}

uint32_t CTimeShiftPlay::BuildGraph(const char* file, HWND window) {
    const uint32_t rc = build(file, window);
    if (rc != TVAPI_OK) Teardown();
    return rc;
}

uint32_t CTimeShiftPlay::build(const char* file, HWND window) {
    // 1. The source on the file; our source refuses a file that does not exist.
    if (LoadFilter(media::CLSID_TimeShiftSource, &m_MPEG2Dec.pSource) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;
    if (m_MPEG2Dec.SetFileName(file) != TVAPI_OK) return TVAPI_ERR_SET;

    // 2. Splitter and video decoder.
    if (LoadFilter(media::CLSID_MPEG2Splitter, &m_MPEG2Dec.pSplitter) != TVAPI_OK ||
        LoadFilter(media::CLSID_Mpeg2VideoDecoder, &m_MPEG2Dec.pVideoDecoder) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;
    {
        media::InterfacePtr<media::IMpeg2VideoDecoder> decoder;
        if (media::SUCCEEDED(media::QueryInterface(G_OBJECT(m_MPEG2Dec.pVideoDecoder->Element()), &decoder)))
            decoder->SetMode(1);  // its result is not looked at
    }

    // 3. Video renderer, the sound's filters and the sound card's renderer.
    if (LoadFilter(media::CLSID_VideoRendererDefault, &m_Preview.pVideoRenderer) != TVAPI_OK ||
        LoadFilter(media::CLSID_AudioStreamFilter, &m_pAudioStreamFilter) != TVAPI_OK ||
        LoadFilter(media::CLSID_CMpegAudioCodec, &m_MPEG2Dec.pAudioDecoder) != TVAPI_OK ||
        LoadFilter(media::CLSID_ChannelModeFilter, &m_Preview.pChannelModeFilter) != TVAPI_OK ||
        LoadProxyFilter(&m_Preview.pAudioRenderer, graphkit::PROXY_AUDIO_RENDERER,
                        m_pHandle->szNames[SLOT_AUDIOCAPTURE], 0, nullptr) != TVAPI_OK)
        return TVAPI_ERR_LOAD_FILTER;

    // 4, 5. The recorder may have only just started: the splitter refuses the source until the
    // file holds a pack header and the first packets of both streams.
    auto connect = [this](const graphkit::FilterPtr& up, const media::MediaType* type,
                          const graphkit::FilterPtr& down) {
        return ConnectFilters(up, type, PIN_SPEC_MEDIA_TYPE, down, nullptr, PIN_SPEC_MEDIA_TYPE) == TVAPI_OK;
    };
    platform::sleepMs(kSettleMs);
    for (int attempt = 1;; ++attempt) {
        if (connect(m_MPEG2Dec.pSource, nullptr, m_MPEG2Dec.pSplitter)) break;
        if (attempt == kConnectAttempts) return TVAPI_ERR_CONNECT_FILTER;
        platform::sleepMs(kConnectRetryMs);
    }

    // 6. The rest of the graph.
    media::MediaType video, yuy2, audio;  // zero fields match anything
    video.majortype = yuy2.majortype = media::MEDIATYPE_Video;
    yuy2.subtype = media::MEDIASUBTYPE_YUY2;
    audio.majortype = media::MEDIATYPE_Audio;
    if (!connect(m_MPEG2Dec.pSplitter, &video, m_MPEG2Dec.pVideoDecoder) ||
        !connect(m_MPEG2Dec.pVideoDecoder, &yuy2, m_Preview.pVideoRenderer) ||
        !connect(m_MPEG2Dec.pSplitter, &audio, m_pAudioStreamFilter) ||
        !connect(m_pAudioStreamFilter, nullptr, m_MPEG2Dec.pAudioDecoder) ||
        !connect(m_MPEG2Dec.pAudioDecoder, nullptr, m_Preview.pChannelModeFilter) ||
        !connect(m_Preview.pChannelModeFilter, nullptr, m_Preview.pAudioRenderer))
        return TVAPI_ERR_CONNECT_FILTER;

    // 7. The host's video window, the graph's sound and the source's time-shift interface.
    if (m_Preview.LoadVideoWindow(GetGraph(), window) != TVAPI_OK) return TVAPI_ERR_CONNECT_FILTER;
    if (m_Preview.InitAudio(GetGraph()) != TVAPI_OK) return TVAPI_ERR_INIT_FAILED;
    if (media::FAILED(media::QueryInterface(G_OBJECT(m_MPEG2Dec.pSource->Element()), &m_pTimeShiftSource)))
        return TVAPI_ERR_INIT_FAILED;

    // 8.
    m_bBuilt = 1;
    return TVAPI_OK;
}

void CTimeShiftPlay::release(graphkit::FilterPtr& filter) {
    if (filter) ReleaseFilter(filter);
    filter.reset();
}

void CTimeShiftPlay::Teardown() {
    m_bBuilt = 0;
    if (m_Preview.pBasicAudio) m_Preview.CloseAudio();
    m_pTimeShiftSource.reset();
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

uint32_t CTimeShiftPlay::StartInitialize(const char* file, HWND notify, UINT message, HANDLE* thread) {
    if (!file) return TVAPI_ERR_NULL_POINTER;
    if (!m_hCancelEvent && !(m_hCancelEvent = platform::CreateEvent(true, false)))
        return TVAPI_ERR_INIT_FAILED;
    // An earlier thread has ended before its handle goes.
    if (m_Init.hThread) {
        JoinInitialize(platform::INFINITE);
        platform::CloseHandle(m_Init.hThread);
        m_Init.hThread = nullptr;
    }
    {
        std::lock_guard lock(m_csCancel);
        m_bCancel = 0;
        m_Init.result = TVAPI_OK;
    }
    platform::ResetEvent(m_hCancelEvent);
    m_Init.file = file;
    m_Init.notify = notify;
    m_Init.message = message;
    m_Init.pThreadSlot = thread;
    m_Init.hThread = platform::CreateThread([this] { return initializeThread(); });
    if (!m_Init.hThread) return TVAPI_ERR_INIT_FAILED;
    if (thread) *thread = platform::DuplicateHandle(m_Init.hThread);
    return TVAPI_OK;
}

void CTimeShiftPlay::CancelInitialize() {
    std::lock_guard lock(m_csCancel);
    m_bCancel = 1;
    if (m_hCancelEvent) platform::SetEvent(m_hCancelEvent);
}

bool CTimeShiftPlay::JoinInitialize(uint32_t boundMs) {
    return !m_Init.hThread ||
           platform::WaitForSingleObject(m_Init.hThread, boundMs) == platform::WAIT_OBJECT_0;
}

uint32_t CTimeShiftPlay::InitializeResult() const {
    std::lock_guard lock(m_csCancel);
    return m_Init.result;
}

bool CTimeShiftPlay::cancelled() {
    std::lock_guard lock(m_csCancel);
    return m_bCancel != 0;
}

bool CTimeShiftPlay::waitUnlessCancelled(uint32_t ms) {
    platform::WaitForSingleObject(m_hCancelEvent, ms);
    return !cancelled();
}

uint32_t CTimeShiftPlay::waitForFile() {
    if (m_Init.file.empty()) return TVAPI_ERR_NULL_POINTER;
    const int fd = ::open(m_Init.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Not made yet: the recorder makes it when its graph runs.
        return waitUnlessCancelled(kMissingFileWaitMs) ? TVAPI_OK : TVAPI_ERR_CANCELLED;
    }
    for (int round = 0; round < kOpenedRounds; ++round) {
        if (!waitUnlessCancelled(kOpenedRoundMs)) {
            ::close(fd);
            return TVAPI_ERR_CANCELLED;
        }
    }
    ::close(fd);
    return waitUnlessCancelled(kFinalWaitMs) ? TVAPI_OK : TVAPI_ERR_CANCELLED;
}

uint32_t CTimeShiftPlay::initializeThread() {
    const uint32_t rc = waitForFile();
    {
        std::lock_guard lock(m_csCancel);
        m_Init.result = rc;
    }
    // The player stays attached: the exports detach and destroy it under the handle lock once
    // they have joined this thread.
    if (rc != TVAPI_ERR_CANCELLED && m_Init.message && m_Init.notify)
        platform::PostMessage(m_Init.notify, m_Init.message, 0, static_cast<LPARAM>(rc));
    return rc;
}

}  // namespace tvapi
