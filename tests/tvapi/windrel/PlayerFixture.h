#pragma once
// What the file player's tests share: a handle whose sound-card slot names the measuring test
// output, an owner window that also takes the graph's notifications, and reading what the player
// shows (the frame count and the band of the picture shown last) and plays.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "AudioRenderers.h"
#include "Band.h"
#include "BandStreams.h"
#include "CFilePlay.h"
#include "IAudioRendererProbe.h"
#include "IVideoRendererProbe.h"
#include "Windrel.h"
#include "platform/RecordingWindow.h"

namespace windreltest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace tvapi;

inline constexpr const char* kSoundOutput = "Windrel Test Output";

class PlayerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media::RegisterAudioRenderer(kSoundOutput);
        if (!file_) file_ = new std::string(BandProgramStream(20));
    }
    void SetUp() override {
        ASSERT_FALSE(file_->empty());
        std::strcpy(handle.szNames[SLOT_AUDIOCAPTURE], "Windrel Test");  // a prefix, as the slot may cut it
    }
    void TearDown() override {
        if (handle.pFilePlay) {
            EXPECT_EQ(CloseFilePlay(&handle), TVAPI_OK);
        }
    }

    uint32_t open(const std::string& file) { return InitFilePlay(&handle, file.c_str(), window.hwnd(), 1); }
    void openFixture() { ASSERT_EQ(open(*file_), TVAPI_OK); }

    media::InterfacePtr<media::IVideoRendererProbe> video() const {
        media::InterfacePtr<media::IVideoRendererProbe> p;
        media::QueryInterface(G_OBJECT(handle.pFilePlay->m_Preview.pVideoRenderer->Element()), &p);
        return p;
    }
    media::InterfacePtr<media::IAudioRendererProbe> sound() const {
        media::InterfacePtr<media::IAudioRendererProbe> p;
        media::QueryInterface(G_OBJECT(handle.pFilePlay->m_Preview.pAudioRenderer->Element()), &p);
        return p;
    }
    int64_t frames() const {
        int64_t n = -1;
        if (auto p = video()) p->GetFrameCount(&n);
        return n;
    }
    // The band's frame number of the picture shown last, or -1.
    int shownFrame() const {
        auto p = video();
        std::vector<uint8_t> bytes;
        media::AM_MEDIA_TYPE type;
        if (!p || media::FAILED(p->GetLastFrame(&bytes, &type))) return -1;
        const media::BITMAPINFOHEADER* h = type.bitmapHeader();
        if (!h) return -1;
        const auto format =
            devices::PictureFormat::Make(devices::PixelLayout::YUY2, h->biWidth, std::abs(h->biHeight));
        devices::BandWord word;
        if (!devices::ReadBand(bytes.data(), bytes.size(), format, &word) || word.channel != kChannel)
            return -1;
        return static_cast<int>(word.frame);
    }
    // The first picture shown after `count` pictures, waited for within `bound`: its band frame
    // and when it came; nothing at the bound.
    struct Shown {
        int frame;
        Clock::time_point at;
    };
    std::optional<Shown> nextShown(int64_t count, std::chrono::milliseconds bound = 5s) const {
        const auto until = Clock::now() + bound;
        while (Clock::now() < until) {
            if (frames() > count) return Shown{shownFrame(), Clock::now()};
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }
    // The picture shown first once `since`'s picture count has been passed and the band jumps
    // away from `from` (a seek's first picture).
    std::optional<Shown> firstAwayFrom(int from, int64_t since, std::chrono::milliseconds bound = 5s) const {
        const auto until = Clock::now() + bound;
        int64_t seen = since;
        while (Clock::now() < until) {
            const int64_t n = frames();
            if (n > seen) {
                seen = n;
                const int f = shownFrame();
                if (f > 0 && (f < from || f > from + 3)) return Shown{f, Clock::now()};
                from = f;
            }
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }
    double level(int channel) const {
        double db = -200;
        EXPECT_EQ(sound()->GetLevel(channel, &db), media::S_OK);
        return db;
    }
    double tone(int channel) const {
        double hz = 0;
        EXPECT_EQ(sound()->GetDominantFrequency(channel, &hz), media::S_OK);
        return hz;
    }
    int64_t position() {
        int64_t p = -1;
        EXPECT_EQ(GetPlayingPosition_FP(&handle, &p), TVAPI_OK);
        return p;
    }

    static std::string* file_;
    tag_TVAPI_HANDLE handle;
    platform::RecordingWindow window{platform::RecordingWindow::Options().onOwnThread()};
};

}  // namespace windreltest
