#pragma once
// A TV API handle with the default device names and the simulated card put back to a fresh
// machine's state around each test, with helpers to run a surf on it and read its pictures.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Band.h"
#include "CTVSurf.h"
#include "CardDevices.h"
#include "Cardlink.h"
#include "Glancer.h"
#include "SimulatedCard.h"
#include "SimulatedSoundCard.h"
#include "TvapiResults.h"
#include "platform/TempRegistry.h"

namespace glancertest {

inline constexpr int32_t kWidth = 320, kHeight = 240;
inline constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 3;
inline constexpr uint8_t kGuard = 0xA5;

// The names a fresh machine's registry gives (the simulated card and sound card).
inline void FillDefaultNames(tvapi::tag_TVAPI_HANDLE* h) {
    const char* const names[tvapi::NAME_SLOT_COUNT] = {
        "Brivon TvTuner",
        "Brivon TvAudio",
        "Brivon Crossbar",
        "Brivon Capture",
        "Crystal",
        "1: Video Tuner In",
        "3: Audio Tuner In",
        "0:",
        "1:",
        "AUX",
        "AUX",
        "Video In",
        "Audio In",
        "Capture",
        "Preview",
    };
    for (int i = 0; i < tvapi::NAME_SLOT_COUNT; ++i)
        std::strncpy(h->szNames[i], names[i], tvapi::NAME_SLOT_SIZE - 1);
}

inline devices::PictureFormat FrameFormat() {
    return devices::PictureFormat::Make(devices::PixelLayout::BGR24, kWidth, kHeight, true);
}

// The band of a whole bottom-up frame; false when it does not read.
inline bool BandOf(const std::vector<uint8_t>& picture, devices::BandWord* word) {
    return devices::ReadBand(picture.data(), picture.size(), FrameFormat(), word);
}

class SurfTest : public testing::Test {
  protected:
    static void resetCard() {
        while (CARD_Free()) {
        }
        devices::RegisterCardDevices();
        devices::SimulatedCard::Instance()->Reset();
        devices::SimulatedSoundCard::Instance()->Reset();
        devices::SetCurrentCard(devices::SimulatedCard::Instance());
    }
    void SetUp() override {
        resetCard();
        handle = std::make_unique<tvapi::tag_TVAPI_HANDLE>();
        FillDefaultNames(handle.get());
    }
    void TearDown() override {
        if (handle && handle->nMode == tvapi::TVAPI_MODE_SURF) {
            if (handle->bRunning) {
                EXPECT_EQ(tvapi::StopTVSurf(h()), tvapi::TVAPI_OK);
            }
            EXPECT_EQ(tvapi::CloseTVSurf(h()), tvapi::TVAPI_OK);
        }
        handle.reset();
        resetCard();
    }

    tvapi::tag_TVAPI_HANDLE* h() { return handle.get(); }
    tvapi::CTVSurf& surf() { return *handle->pSurf; }

    // Init, start and tune to antenna 1 (a station: a fresh card shows snow); use with
    // ASSERT_NO_FATAL_FAILURE.
    void startSurf(tvapi::BITMAPINFO* format = nullptr) {
        tvapi::BITMAPINFO local{};
        ASSERT_EQ(tvapi::InitTVSurf(h(), format ? format : &local), tvapi::TVAPI_OK);
        ASSERT_EQ(tvapi::StartTVSurf(h()), tvapi::TVAPI_OK);
        ASSERT_EQ(tvapi::SetChannel_S(h(), 1, 1), tvapi::TVAPI_OK);
    }

    // A picture in `form` into a buffer of `size` guard bytes; empty when the call failed.
    std::vector<uint8_t> picture(int32_t form = 0, size_t size = kFrameBytes) {
        std::vector<uint8_t> buffer(size, kGuard);
        const uint32_t rc = tvapi::GetCurrentPicture(h(), buffer.data(), static_cast<uint32_t>(size), form);
        EXPECT_EQ(rc, tvapi::TVAPI_OK);
        if (rc != tvapi::TVAPI_OK) buffer.clear();
        return buffer;
    }

    // The process's own machine store, which the caption overlay reads when it is made.
    const platform::TempRegistry registry;
    std::unique_ptr<tvapi::tag_TVAPI_HANDLE> handle;
};

}  // namespace glancertest
