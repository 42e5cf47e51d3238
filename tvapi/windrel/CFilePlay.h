#pragma once
// The file player's graph: file source, MPEG-2 splitter, video decoder to the video renderer, and
// the audio stream filter, MPEG audio decoder and channel-mode filter to the sound card's renderer;
// the host's video window, the graph's sound and its seeking in 100 ns media time.

#include <cstdint>

#include "CDSAPIBase.h"
#include "CMPEG2Dec.h"
#include "CPreview.h"
#include "MediaSeeking.h"
#include "Tvapi.h"

namespace tvapi {

class CFilePlay : public graphkit::CDSAPIBase {
  public:
    // The graph's creation status goes to *status; nothing is built yet.
    CFilePlay(tag_TVAPI_HANDLE* handle, uint32_t* status);
    // Tears the graph down first.
    ~CFilePlay() override;

    // Builds the player on `file`, its picture in `window`; the code of the first failing step.
    // On failure what was built is taken down again.
    uint32_t BuildGraph(const char* file, HWND window);
    // Releases the seeking, sound and video window, and takes every filter out of the graph.
    void Teardown();

    tunerack::CMPEG2Dec m_MPEG2Dec;
    tunerack::CPreview m_Preview;
    graphkit::FilterPtr m_pAudioStreamFilter;
    media::MediaSeeking* m_pMediaSeeking = nullptr;  // the graph's, while the graph is built
    tag_TVAPI_HANDLE* m_pHandle;

  private:
    uint32_t build(const char* file, HWND window);
    void release(graphkit::FilterPtr& filter);
};

}  // namespace tvapi
