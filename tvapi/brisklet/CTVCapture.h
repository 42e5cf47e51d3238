#pragma once
// The live capture graph object of the capture mode: the card's front end, the preview with its
// channel label, the encoder settings and the still grabber, over one graph of the graph base.
// The lifecycle exports build it for one of the five layouts and run it; the accessors reach its
// device classes. Every method returns a code of the TV API's result table.
//
// The graph steps live in files of their own: the preview graphs (PreviewGraph.cpp), the picture
// formats (PinFormat.cpp), the still grabber (StillGrabber.cpp), the record branch
// (RecordBranch.cpp) and the record-only graph (RecordOnlyGraph.cpp).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CDSAPIBase.h"
#include "CMPEG2Enc.h"
#include "CPreview.h"
#include "CTVInput.h"
#include "CaptureGraphBuilder.h"
#include "ISampleGrabber.h"
#include "Tvapi.h"
#include "waits/Event.h"
#include "waits/Handle.h"

namespace tvapi {

class CStillGrabberCB;

// A still picture the caller waits for; read and written only under `lock`. A request is pending
// while `buffer` is set; the streaming thread's answer clears it and sets `event`.
struct StillRequest {
    std::mutex lock;
    platform::UniqueHandle event{platform::CreateEvent(true, false)};  // manual reset
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    _CAPTURE_MODE layout = CAPTURE_MODE_640X480;
};

// A channel scan on a thread of its own. `lock` guards the fields against a cancel or a close on
// another thread; the scan's own fields are set before the thread starts and only read by it.
struct TuningRequest {
    std::mutex lock;
    platform::UniqueHandle thread;  // our own handle; the caller is given a duplicate of it
    HANDLE* threadSlot = nullptr;   // where the caller wants its handle
    bool scanning = false;          // from the start until the scan itself has returned
    uint32_t generation = 0;        // counts the threads started
    UINT message = 0;
    HWND notify = nullptr;
    std::atomic<uint32_t> result{TVAPI_OK};  // read by the caller while the thread may write it
    uint32_t* list = nullptr;
    uint32_t* count = nullptr;
    _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
    uint32_t offset = 0;
};

// Which of the capture filter's two pins a format goes to.
enum CapturePin : int32_t { PIN_CAPTURE = 0, PIN_PREVIEW = 1 };
// The picture formats the capture filter's pins are given.
enum PinSubtype : int32_t { FORMAT_YUY2 = 0, FORMAT_RGB24 = 1 };

class CTVCapture : public graphkit::CDSAPIBase {
  public:
    // *status as the graph base writes it; nothing is built.
    CTVCapture(uint32_t* status, tag_TVAPI_HANDLE* handle, _CAPTURE_MODE layout);
    ~CTVCapture() override;

    // The graph of the layout, step by step; on a failure everything built is released again.
    uint32_t BuildPreviewGraph(HWND owner);
    // Stops a graph that still runs and releases the graph's filters and interfaces, in the
    // order they were taken; the failed builds come here too.
    uint32_t ReleasePreviewGraph();

    // The format `subtype` at size index `sizeIndex` (0 720x480, 1 640x480, 2 and 3 352x240,
    // 4 320x240, 5 720x240, 6 640x240) on one of the capture filter's pins.
    uint32_t SetPinFormat(CapturePin pin, PinSubtype subtype, int32_t sizeIndex);

    // The still grabber behind the capture pin (layout 1) or the Smart Tee's "Capture" (0 and 2).
    uint32_t AddStillGrabber();
    uint32_t RemoveStillGrabber();
    // The still callback, attached before the preview runs; layouts 3 and 4 have none.
    uint32_t AttachStillCallback();
    void DetachStillCallback();
    bool StillCallbackAttached() const { return m_pStillCB != nullptr; }
    // The next frame of the capture branch as a still picture in `buffer`, waited for up to 5 s.
    uint32_t GetStillPicture(uint8_t* buffer, uint32_t size);

    // The background channel scan (CTVInput::AutoTuning on a thread of its own); a scan still in
    // progress gives TVAPI_ERR_ALREADY_RUNNING.
    uint32_t StartTuning(uint32_t* list, uint32_t* count, _INPUT_SOURCE input, HWND notify, UINT message,
                         HANDLE* thread, uint32_t offsetKHz);
    // Asks a running scan to stop and waits a bounded time for its thread.
    uint32_t CancelTuning();
    // Cancels and joins the thread: the scan uses the object's devices, so this comes first.
    void EndTuning();

    // ---- The recording ----
    // The settings a recording is made with.
    struct RecordSettings {
        uint32_t videoKbps;
        uint32_t audioBitRate;
        uint32_t mpegType;
        uint32_t quality;
    };
    // The record branch on the stopped preview graph. On a failure the branch's filters are removed
    // and the preview branch is put back as it was.
    uint32_t AddRecordBranch(const char* file, const RecordSettings& settings);
    // Removes the record branch and puts the preview branch back (capture pin format, still grabber).
    uint32_t RemoveRecordBranch();
    // The graph without window, label or still grabber that records from the card alone.
    uint32_t BuildRecordOnlyGraph(const char* file, const RecordSettings& settings);

    tag_TVAPI_HANDLE* Handle() const { return m_pHandle; }
    _CAPTURE_MODE Layout() const { return m_nLayout; }

    // Fields in the object's order.
    CTVInput m_TVInput;
    tunerack::CPreview m_Preview;
    tunerack::CMPEG2Enc m_MPEG2Enc;
    // Still grabber.
    graphkit::FilterPtr m_pSampleGrabber;
    graphkit::FilterPtr m_pNullRenderer;
    media::InterfacePtr<media::ISampleGrabber> m_pGrabber;
    std::unique_ptr<CStillGrabberCB> m_pStillCB;
    graphkit::FilterPtr m_pAudioRate;  // while recording
    graphkit::FilterPtr m_pSmartTee;   // layouts 0 and 2
    std::unique_ptr<graphkit::CaptureGraphBuilder> m_pCaptureBuilder;
    media::StreamConfig* m_pCaptureConfig = nullptr;
    media::StreamConfig* m_pPreviewConfig = nullptr;
    StillRequest m_Still;
    uint32_t m_bPreviewing = 0;
    uint32_t m_bRecording = 0;
    uint32_t m_bRecordOnly = 0;
    uint32_t m_nRecordStart = 0;
    std::string m_FileName;  // the recording's path, of any length
    TuningRequest m_Tuning;

  private:
    uint32_t buildSmallPreview(HWND owner);  // layouts 1, 3 and 4
    uint32_t buildTeePreview(HWND owner);    // layouts 0 and 2
    uint32_t loadDevices();
    uint32_t connectFrontEnd(bool retryVideoOut);
    uint32_t findStreamConfigs();
    uint32_t connectRendererWithRetries();
    uint32_t finishPreview(HWND owner);
    const char* name(NameSlot slot) const { return m_pHandle->szNames[slot]; }
    // The recording's steps shared by the branch and the record-only graph.
    uint32_t loadRecordFilters(const char* file);
    uint32_t connectCrossbarSound();
    uint32_t connectRecordChain(const graphkit::FilterPtr& videoFrom, const void* videoSpec,
                                int32_t videoKind);
    void startSound();  // the input's audio capture pin on, 48 kHz from the rate filter
    void keepRecordStart(const char* file);
    uint32_t restorePreviewBranch();
    void removeRecordFilters();

    tag_TVAPI_HANDLE* m_pHandle;
    _CAPTURE_MODE m_nLayout;
    bool m_bInputReady = false;  // InitTVInput succeeded: CloseTVInput frees the card library
};

}  // namespace tvapi
