#pragma once
// What the time-shift player's tests share: a handle in time-shift mode (a stand-in record object:
// the player never touches it) whose sound-card slot names the measuring test output, an owner
// window that also takes messages, the band-stamped two-tone recording, a writer that lays it into
// a growing file at the pace of its clock references, as a recorder does, and reading what the
// player shows and plays (PlayerView.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AudioRenderers.h"
#include "BandStreams.h"
#include "PlayerView.h"
#include "platform/RecordingWindow.h"
#include "support/Files.h"

namespace rewindletest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace tvapi;
using windreltest::kChannel;
using windreltest::kFrameSeconds;

inline constexpr const char* kSoundOutput = "Rewindle Test Output";
inline constexpr UINT kDoneMessage = 0x8123;

// Lays a finished recording into `file` pack by pack, each when its clock reference falls due
// after Start (what the recorder writes at once when it starts is written at once).
class PacedRecording {
  public:
    PacedRecording(const std::vector<uint8_t>& bytes, std::string file)
        : bytes_(bytes), file_(std::move(file)) {
        for (size_t at = 0; at + 14 <= bytes_.size(); ++at) {
            if (bytes_[at] || bytes_[at + 1] || bytes_[at + 2] != 1 || bytes_[at + 3] != 0xBA) continue;
            packs_.push_back({at, scr(&bytes_[at + 4])});
        }
        std::ofstream(file_, std::ios::binary | std::ios::trunc);
    }
    ~PacedRecording() { Stop(); }
    PacedRecording(const PacedRecording&) = delete;
    PacedRecording& operator=(const PacedRecording&) = delete;

    bool ok() const { return packs_.size() > 100; }
    void Start() {
        start_ = Clock::now();
        thread_ = std::thread([this] { run(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Seconds of the recording written so far: the live picture's time.
    double LiveSeconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    // Writes the packs of the first `seconds` at once (a recorder's first packs).
    void WriteHead(double seconds) {
        std::ofstream out(file_, std::ios::binary | std::ios::app);
        const size_t end = packAt(seconds);
        out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(end));
    }

  private:
    struct Pack {
        size_t offset;
        int64_t scr;  // 90 kHz
    };
    static int64_t scr(const uint8_t* b) {
        if ((b[0] & 0xC0) == 0x40)  // MPEG-2 pack header
            return (int64_t(b[0] >> 3 & 7) << 30) | (int64_t(b[0] & 3) << 28) | (int64_t(b[1]) << 20) |
                   (int64_t(b[2] >> 3) << 15) | (int64_t(b[2] & 3) << 13) | (int64_t(b[3]) << 5) |
                   (b[4] >> 3);
        return (int64_t(b[0] >> 1 & 7) << 30) | (int64_t(b[1]) << 22) | (int64_t(b[2] >> 1) << 15) |
               (int64_t(b[3]) << 7) | (b[4] >> 1);
    }
    size_t packAt(double seconds) const {
        for (const Pack& p : packs_)
            if ((p.scr - packs_[0].scr) / 90000.0 > seconds) return p.offset;
        return bytes_.size();
    }
    void run() {
        std::ofstream out(file_, std::ios::binary | std::ios::app);
        size_t written = 0;
        {
            std::error_code ec;
            written = std::filesystem::file_size(file_, ec);
        }
        while (!stop_ && written < bytes_.size()) {
            const size_t end = std::max(written, packAt(LiveSeconds()));
            // The end code only when the whole recording is out: until then the file grows.
            if (end > written) {
                out.write(reinterpret_cast<const char*>(bytes_.data() + written),
                          static_cast<std::streamsize>(end - written));
                out.flush();
                written = end;
            }
            if (end >= bytes_.size() - 4) break;
            std::this_thread::sleep_for(20ms);
        }
    }

    std::vector<uint8_t> bytes_;
    std::string file_;
    std::vector<Pack> packs_;
    Clock::time_point start_ = Clock::now();
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class PlayerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media::RegisterAudioRenderer(kSoundOutput);
        if (!file_) file_ = new std::string(windreltest::BandProgramStream(40));
    }
    void SetUp() override {
        ASSERT_FALSE(file_->empty());
        std::strcpy(handle.szNames[SLOT_AUDIOCAPTURE], "Rewindle Test");  // a prefix, as the slot may cut it
        // Time-shift mode as the recorder leaves it; the player never looks at its object.
        handle.nMode = TVAPI_MODE_TIMESHIFT;
        handle.pTimeShiftRecord = reinterpret_cast<CTimeShiftRecord*>(&recordStandIn_);
    }
    void TearDown() override {
        if (handle.pTimeShiftPlay) {
            EXPECT_EQ(CloseTimeShiftPlay(&handle), TVAPI_OK);
        }
    }
    static std::vector<uint8_t> recording() { return testsupport::readBytes(*file_); }

    uint32_t open(const std::string& file) {
        return InitTimeShiftPlay(&handle, file.c_str(), window.hwnd(), 0);
    }

    media::InterfacePtr<media::IAudioRendererProbe> sound() const {
        return SoundProbe(*handle.pTimeShiftPlay);
    }
    int64_t frames() const { return ShownFrames(*handle.pTimeShiftPlay); }
    // The band's frame number (from 1) of the picture shown last, or -1.
    int shownFrame() const { return ShownBandFrame(*handle.pTimeShiftPlay, kChannel); }
    double tone(int channel) const {
        double hz = 0;
        EXPECT_EQ(sound()->GetDominantFrequency(channel, &hz), media::S_OK);
        return hz;
    }

    static std::string* file_;
    int recordStandIn_ = 0;
    tag_TVAPI_HANDLE handle;
    platform::RecordingWindow window{platform::RecordingWindow::Options().onOwnThread()};
};

}  // namespace rewindletest
