#pragma once
// The graph's seeking, in 100 ns media time (0 is the file's first picture), in every state as
// DirectShow's works: the duration is known once the source has its file; a position or rate set
// while stopped applies at the next pause or run; a stopped graph keeps its position. A position
// set with AM_SEEKING_SeekToKeyFrame lands on the key picture at or before it, one without shows
// from the position itself (the pictures between are decoded, not shown), and a rate goes on from
// where the graph is. Works on the graph's program-stream source.

#include <cstdint>
#include <mutex>

#include "Guid.h"
#include "HResult.h"

namespace media {

class Graph;
class IProgramSource;

inline constexpr GUID TIME_FORMAT_MEDIA_TIME = MakeGuid("7B785574-8C82-11CF-BC0C-00AA00AC74F6");

// How SetPositions takes each position (the low bits) and what it reports back.
inline constexpr uint32_t AM_SEEKING_NoPositioning = 0;
inline constexpr uint32_t AM_SEEKING_AbsolutePositioning = 1;
inline constexpr uint32_t AM_SEEKING_RelativePositioning = 2;
inline constexpr uint32_t AM_SEEKING_IncrementalPositioning = 3;
inline constexpr uint32_t AM_SEEKING_PositioningBitsMask = 3;
inline constexpr uint32_t AM_SEEKING_SeekToKeyFrame = 4;
inline constexpr uint32_t AM_SEEKING_ReturnTime = 8;

class MediaSeeking {
  public:
    explicit MediaSeeking(Graph& graph) : graph_(graph) {}

    HRESULT IsFormatSupported(const GUID& format) const;
    HRESULT GetTimeFormat(GUID* format) const;
    // Media time only: E_INVALIDARG for another format.
    HRESULT SetTimeFormat(const GUID& format);

    // E_NOTIMPL without a program-stream source; VFW_E_WRONG_STATE while its file has no picture.
    HRESULT GetDuration(int64_t* duration);
    HRESULT GetCurrentPosition(int64_t* position);
    // The duration unless a stop position was set.
    HRESULT GetStopPosition(int64_t* position);
    HRESULT GetPositions(int64_t* current, int64_t* stop);
    // Null pointers and AM_SEEKING_NoPositioning leave a position alone. With ReturnTime the
    // position reached (the key picture's with AM_SEEKING_SeekToKeyFrame) is written back.
    HRESULT SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags);
    // E_INVALIDARG for a rate that is not positive.
    HRESULT SetRate(double rate);
    HRESULT GetRate(double* rate);

  private:
    friend class Graph;
    IProgramSource* source(void** owner) const;
    HRESULT seekTo(int64_t position, double rate, bool toKeyPicture, int64_t* reached);
    // Called by the graph: before it stops, and once it has stopped.
    int64_t positionBeforeStop();
    void stopped(int64_t position);

    Graph& graph_;
    mutable std::mutex mutex_;
    int64_t last_ = 0;  // the last position known (a position query fails for a moment after a seek)
    bool stopSet_ = false;
    int64_t stop_ = 0;
    double rate_ = 1.0;
};

}  // namespace media
