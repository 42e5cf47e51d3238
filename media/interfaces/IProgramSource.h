#pragma once
// What the graph's seeking asks of a program-stream source, in every state: the duration (known
// once the file is loaded) and a seek in media time that a stopped source keeps for its start.

#include <cstdint>

#include "Interface.h"

namespace media {

class IProgramSource : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("3C1B6A52-8F0E-4D3B-9A41-6E2D7C5B0F18");

    // 100 ns units; VFW_E_WRONG_STATE while the file holds no picture.
    virtual HRESULT GetMediaDuration(int64_t* duration) = 0;
    // Starts the source from the group whose key picture is at or before `position`; with
    // `toKeyPicture` the graph shows from that key picture, else the pictures and sound before
    // `position` are decoded but not shown. The media time shown first goes to *startPosition.
    // A stopped or paused source starts there when it runs, a running one seeks the graph.
    virtual HRESULT SeekTo(int64_t position, double rate, bool toKeyPicture, int64_t* startPosition) = 0;
};

}  // namespace media
