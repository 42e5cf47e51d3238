#pragma once
// The time-shift player's graph: the time-shift source on the growing file, the MPEG-2 splitter,
// the video decoder to the video renderer, and the audio stream filter, MPEG audio decoder and
// channel-mode filter to the sound card's renderer; the host's video window and the graph's sound.
// Also the initialisation thread of the asynchronous build, which waits for the recorded file.

#include <cstdint>
#include <mutex>
#include <string>

#include "CDSAPIBase.h"
#include "CMPEG2Dec.h"
#include "CPreview.h"
#include "ITimeShiftSource.h"
#include "Tvapi.h"

namespace tvapi {

class CTimeShiftPlay : public graphkit::CDSAPIBase {
  public:
    // The graph's creation status goes to *status; nothing is built yet.
    CTimeShiftPlay(tag_TVAPI_HANDLE* handle, uint32_t* status);
    // Cancels and joins the initialisation thread, stops and tears the graph down.
    ~CTimeShiftPlay() override;

    // Builds the player on `file`, its picture in `window`; the code of the first failing step.
    // Waits up to 1 s plus 80 connection attempts for the file's first packs. On failure what was
    // built is taken down again.
    uint32_t BuildGraph(const char* file, HWND window);
    // Releases the sound, the source interface and the video window, and takes every filter out.
    void Teardown();

    // Starts the thread that waits for the recorded file; `*thread`, when given, gets a handle of
    // its own. When the thread ends, `message` goes to `notify` (both given) unless it was cancelled.
    uint32_t StartInitialize(const char* file, HWND notify, UINT message, HANDLE* thread);
    // Asks the thread to end (each of its waits ends at once) without waiting for it.
    void CancelInitialize();
    // Waits up to `boundMs` for the thread; true when it has ended (or never ran).
    bool JoinInitialize(uint32_t boundMs);
    // What the thread found: 0 success (or still running), 2 cancelled, or its failure.
    uint32_t InitializeResult() const;

    tunerack::CMPEG2Dec m_MPEG2Dec;
    tunerack::CPreview m_Preview;
    graphkit::FilterPtr m_pAudioStreamFilter;
    media::InterfacePtr<media::ITimeShiftSource> m_pTimeShiftSource;  // while the graph is built
    uint32_t m_bBuilt = 0;

  private:
    uint32_t build(const char* file, HWND window);
    void release(graphkit::FilterPtr& filter);
    uint32_t initializeThread();
    uint32_t waitForFile();
    // Waits `ms` on the process clock; false when the cancel came first.
    bool waitUnlessCancelled(uint32_t ms);
    bool cancelled();

    // The initialisation block. The thread reads only its own copy of the file name.
    struct InitBlock {
        HANDLE hThread = nullptr;  // ours; the caller's slot gets a duplicate
        std::string file;
        HANDLE* pThreadSlot = nullptr;
        UINT message = 0;
        HWND notify = nullptr;
        CTimeShiftPlay* pThis = nullptr;
        uint32_t result = 0;  // under the cancel lock
        tag_TVAPI_HANDLE* handle = nullptr;
    } m_Init;
    uint32_t m_bCancel = 0;           // under the cancel lock
    HANDLE m_hCancelEvent = nullptr;  // set with the flag: ends the thread's current wait
    mutable std::mutex m_csCancel;    // the cancel lock, taken after csLock
    tag_TVAPI_HANDLE* m_pHandle;
};

}  // namespace tvapi
