#pragma once
// Reading what a time-shift player shows and plays, whatever writes the file it follows: the
// headless video renderer's pictures and their band, the measuring sound output, and the delay
// behind the live picture as the player's position exports and the band give it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "Band.h"
#include "CTimeShiftPlay.h"
#include "IAudioRendererProbe.h"
#include "IVideoRendererProbe.h"
#include "Rewindle.h"
#include "support/Waits.h"

namespace rewindletest {

inline media::InterfacePtr<media::IVideoRendererProbe> VideoProbe(const tvapi::CTimeShiftPlay& play) {
    media::InterfacePtr<media::IVideoRendererProbe> p;
    media::QueryInterface(G_OBJECT(play.m_Preview.pVideoRenderer->Element()), &p);
    return p;
}

inline media::InterfacePtr<media::IAudioRendererProbe> SoundProbe(const tvapi::CTimeShiftPlay& play) {
    media::InterfacePtr<media::IAudioRendererProbe> p;
    media::QueryInterface(G_OBJECT(play.m_Preview.pAudioRenderer->Element()), &p);
    return p;
}

// Pictures shown so far, or -1.
inline int64_t ShownFrames(const tvapi::CTimeShiftPlay& play) {
    int64_t n = -1;
    if (auto p = VideoProbe(play)) p->GetFrameCount(&n);
    return n;
}

// The band's frame number of the picture shown last when its band names `channel`, or -1.
inline int ShownBandFrame(const tvapi::CTimeShiftPlay& play, int channel) {
    auto p = VideoProbe(play);
    std::vector<uint8_t> bytes;
    media::AM_MEDIA_TYPE type;
    if (!p || media::FAILED(p->GetLastFrame(&bytes, &type))) return -1;
    const media::BITMAPINFOHEADER* h = type.bitmapHeader();
    if (!h) return -1;
    const auto format =
        devices::PictureFormat::Make(devices::PixelLayout::YUY2, h->biWidth, std::abs(h->biHeight));
    devices::BandWord word;
    if (!devices::ReadBand(bytes.data(), bytes.size(), format, &word) || word.channel != channel) return -1;
    return static_cast<int>(word.frame);
}

// The player's duration and position, 100 ns units.
inline int64_t PlayDuration(tvapi::tag_TVAPI_HANDLE* handle) {
    int64_t d = -1;
    EXPECT_EQ(tvapi::GetDuration_T(handle, &d), tvapi::TVAPI_OK);
    return d;
}
inline int64_t PlayPosition(tvapi::tag_TVAPI_HANDLE* handle) {
    int64_t p = -1;
    EXPECT_EQ(tvapi::GetPlayingPosition_T(handle, &p), tvapi::TVAPI_OK);
    return p;
}

// Seconds the picture shown trails the live picture, nothing while no band is read.
using DelayReading = std::function<std::optional<double>()>;

// The first delay read within two seconds.
inline double DelayNow(const DelayReading& delay) {
    std::optional<double> d;
    testsupport::pollFor([&] { return (d = delay()).has_value(); }, std::chrono::seconds(2));
    EXPECT_TRUE(d) << "no band read in the picture shown";
    return d.value_or(-100);
}

// Waits up to `bound` for the delay to come within `tolerance` of `target`; the last delay read.
inline double ReachDelay(const DelayReading& delay, double target, double tolerance,
                         std::chrono::milliseconds bound) {
    double d = -100;
    testsupport::pollFor(
        [&] {
            d = delay().value_or(-100);
            return std::abs(d - target) <= tolerance;
        },
        bound);
    return d;
}

}  // namespace rewindletest
