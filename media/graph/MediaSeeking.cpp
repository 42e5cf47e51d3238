/*
 * Answers duration, position, stop and rate requests in 100 ns units by joining two sources: the
 * pipeline's position query and the first filter that implements IProgramSource. A move of
 * position or a change of rate goes through seekTo, which re-arms completion, moves the source
 * and, unless the graph is stopped, waits for preroll. mutex_ guards last_, stop_, stopSet_ and
 * rate_ and is not recursive, so a method must release it before calling another that takes it.
 * The graph calls positionBeforeStop and stopped as a pair around its own stop.
 */
#include "MediaSeeking.h"

#include <gst/gst.h>

#include "Graph.h"
#include "IProgramSource.h"

namespace media {

HRESULT MediaSeeking::IsFormatSupported(const GUID& format) const {
    // S_FALSE passes SUCCEEDED, so callers must compare with S_OK to learn whether the format is
    // supported.
    return format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT MediaSeeking::GetTimeFormat(GUID* format) const {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT MediaSeeking::SetTimeFormat(const GUID& format) {
    return format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

// On success *owner holds a new reference that keeps the element, and so the returned interface,
// alive; the caller must unref it after its last use. With no match *owner is left untouched.
IProgramSource* MediaSeeking::source(void** owner) const {
    for (auto& f : graph_.Filters()) {
        if (!f->Element()) continue;
        Interface* i = nullptr;
        if (SUCCEEDED(QueryInterface(G_OBJECT(f->Element()), IProgramSource::IID, &i))) {
            *owner = gst_object_ref(f->Element());
            return static_cast<IProgramSource*>(i);
        }
    }
    return nullptr;
}

HRESULT MediaSeeking::GetDuration(int64_t* duration) {
    if (!duration) return E_POINTER;
    void* owner = nullptr;
    IProgramSource* s = source(&owner);
    if (!s) return E_NOTIMPL;
    HRESULT hr = s->GetMediaDuration(duration);
    gst_object_unref(owner);
    return hr;
}

HRESULT MediaSeeking::GetCurrentPosition(int64_t* position) {
    if (!position) return E_POINTER;
    GraphState state;
    graph_.GetState(&state);
    gint64 now = -1;
    std::lock_guard lock(mutex_);
    // The query answers in nanoseconds: 2,500,000,000 becomes 25,000,000 media units. When the
    // graph is stopped or the query fails, last_ keeps its value and is the answer.
    if (state != GraphState::Stopped &&
        gst_element_query_position(graph_.Pipeline(), GST_FORMAT_TIME, &now) && now >= 0)
        last_ = now / 100;
    *position = last_;
    return S_OK;
}

HRESULT MediaSeeking::GetStopPosition(int64_t* position) {
    if (!position) return E_POINTER;
    {
        std::lock_guard lock(mutex_);
        if (stopSet_) {
            *position = stop_;
            return S_OK;
        }
    }
    return GetDuration(position);
}

HRESULT MediaSeeking::GetPositions(int64_t* current, int64_t* stop) {
    HRESULT hr = S_OK;
    // *current may already be written when the stop position then fails; with both pointers null
    // the result is S_OK.
    if (current) hr = GetCurrentPosition(current);
    if (SUCCEEDED(hr) && stop) hr = GetStopPosition(stop);
    return hr;
}

HRESULT MediaSeeking::seekTo(int64_t position, double rate, bool toKeyPicture, int64_t* reached) {
    void* owner = nullptr;
    IProgramSource* s = source(&owner);
    if (!s) return E_NOTIMPL;
    graph_.restartCompletion();
    // Starts as the request, so last_ gets a sensible value even if the source does not write a
    // key position.
    int64_t key = position;
    HRESULT hr = s->SeekTo(position, rate, toKeyPicture, &key);
    gst_object_unref(owner);
    if (FAILED(hr)) return hr;
    GraphState state;
    graph_.GetState(&state);
    if (state != GraphState::Stopped) {
        // The graph prerolls again from the new position: wait (bounded) until it has.
        gst_element_get_state(graph_.Pipeline(), nullptr, nullptr, 5 * GST_SECOND);
    }
    std::lock_guard lock(mutex_);
    last_ = key;
    if (reached) *reached = key;
    return S_OK;
}

HRESULT MediaSeeking::SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop,
                                   uint32_t stopFlags) {
    // The low two bits choose the positioning, the others are options: flags of 13 mean absolute
    // (1), to the key picture (4), with the time returned (8).
    const uint32_t how = currentFlags & AM_SEEKING_PositioningBitsMask;
    const uint32_t stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    // Both pointers are checked before anything changes, so E_POINTER leaves both positions as
    // they were.
    if ((how != AM_SEEKING_NoPositioning && !current) || (stopHow != AM_SEEKING_NoPositioning && !stop))
        return E_POINTER;
    if (stopHow != AM_SEEKING_NoPositioning) {
        int64_t base = 0;
        // Read before the lock, because GetStopPosition takes the same mutex. With a stop of
        // 600,000,000, a relative -100,000,000 gives 500,000,000.
        if (stopHow != AM_SEEKING_AbsolutePositioning) GetStopPosition(&base);
        std::lock_guard lock(mutex_);
        stop_ = stopHow == AM_SEEKING_AbsolutePositioning ? *stop : base + *stop;
        stopSet_ = true;
        if (stopFlags & AM_SEEKING_ReturnTime) *stop = stop_;
    }
    if (how == AM_SEEKING_NoPositioning) return S_OK;
    int64_t target = *current;
    if (how != AM_SEEKING_AbsolutePositioning) {
        int64_t now = 0;
        GetCurrentPosition(&now);
        target += now;
    }
    // A relative move can pass the start: from 50,000,000 a move of -80,000,000 gives -30,000,000,
    // which becomes 0.
    if (target < 0) target = 0;
    double rate;
    {
        // The rate is copied out so that the lock is free when seekTo takes it.
        std::lock_guard lock(mutex_);
        rate = rate_;
    }
    int64_t reached = target;
    const bool toKey = (currentFlags & AM_SEEKING_SeekToKeyFrame) != 0;
    HRESULT hr = seekTo(target, rate, toKey, &reached);
    if (SUCCEEDED(hr) && (currentFlags & AM_SEEKING_ReturnTime)) *current = reached;
    return hr;
}

HRESULT MediaSeeking::SetRate(double rate) {
    // Written as a negation so that NaN, for which each comparison is false, is refused too.
    if (!(rate > 0)) return E_INVALIDARG;
    int64_t now = 0;
    GetCurrentPosition(&now);
    {
        std::lock_guard lock(mutex_);
        // Setting the rate already in force ends here, without a seek that would restart the
        // stream.
        if (rate == rate_) return S_OK;
        rate_ = rate;
    }
    // The new rate starts from where the graph is (a stopped graph keeps it for its start).
    return seekTo(now, rate, false, nullptr);
}

HRESULT MediaSeeking::GetRate(double* rate) {
    if (!rate) return E_POINTER;
    std::lock_guard lock(mutex_);
    *rate = rate_;
    return S_OK;
}

// Must run while the pipeline still answers queries; once the graph is stopped, GetCurrentPosition
// can only repeat last_.
int64_t MediaSeeking::positionBeforeStop() {
    int64_t now = 0;
    GetCurrentPosition(&now);
    return now;
}

// Goes to the source directly, not through seekTo, so completion is not re-armed and no preroll is
// awaited. At position 0 and rate 1.0 the source is left alone.
void MediaSeeking::stopped(int64_t position) {
    double rate;
    {
        std::lock_guard lock(mutex_);
        last_ = position;
        rate = rate_;
    }
    // The next run starts where this one stopped, as a stopped graph keeps its position.
    if (position > 0 || rate != 1.0) {
        void* owner = nullptr;
        if (IProgramSource* s = source(&owner)) {
            // Filled by the source but not used: last_ keeps the exact position of the stop.
            int64_t key = position;
            s->SeekTo(position, rate, true, &key);
            gst_object_unref(owner);
        }
    }
}

}  // namespace media
