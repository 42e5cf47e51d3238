#pragma once
// The time-shift record graph: the card's front end and the sound card's capture into the stream
// encoder, the audio rate filter and the file writer, with no window and no label. The writer
// writes every chunk through, so the time-shift player reads the file while it grows; a stop
// drains the encoder into the writer and leaves a complete file.

#include <cstdint>
#include <memory>
#include <string>

#include "CDSAPIBase.h"
#include "CMPEG2Enc.h"
#include "CTVInput.h"
#include "CaptureGraphBuilder.h"
#include "Tvapi.h"

namespace tvapi {

class CTimeShiftRecord : public graphkit::CDSAPIBase {
  public:
    // The graph's creation status goes to *status; nothing is built yet.
    CTimeShiftRecord(tag_TVAPI_HANDLE* handle, uint32_t* status);
    // Tears the graph down first.
    ~CTimeShiftRecord() override;

    // The record graph on `file`; the code of the first failing step, and on failure everything
    // built is released again. The graph is left stopped.
    uint32_t BuildGraph(const char* file, int32_t videoKbps, int32_t audioBitsPerSecond, int32_t mpegType,
                        int32_t quality);
    // Stops a graph that still runs, releases the stream config and builder, closes the card and
    // takes every filter out of the graph.
    void Teardown();

    const std::string& FileName() const { return m_FileName; }
    tag_TVAPI_HANDLE* Handle() const { return m_pHandle; }

    // Fields in the object's order.
    CTVInput m_TVInput;
    tunerack::CMPEG2Enc m_MPEG2Enc;
    graphkit::FilterPtr m_pAudioRate;
    media::StreamConfig* m_pCaptureConfig = nullptr;
    std::unique_ptr<graphkit::CaptureGraphBuilder> m_pCaptureBuilder;

  private:
    uint32_t build(const char* file, int32_t videoKbps, int32_t audioBitsPerSecond, int32_t mpegType,
                   int32_t quality);
    uint32_t loadFilters();
    uint32_t connectFilters();
    uint32_t setCaptureFormat();
    const char* name(NameSlot slot) const { return m_pHandle->szNames[slot]; }

    tag_TVAPI_HANDLE* m_pHandle;
    std::string m_FileName;  // any length the host's paths have
    bool m_bInputReady = false;  // InitTVInput succeeded: CloseTVInput frees the card library
};

}  // namespace tvapi
