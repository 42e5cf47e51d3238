#pragma once
// What the time-shift record library's tests share: a handle with a fresh machine's device names
// (they find the simulated card and sound card) and mixer line 1 open on the simulated mixer, a
// folder for the recordings, and a watch on the pictures that reach the encoder (their bands).

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "DefaultNames.h"
#include "Band.h"
#include "CTimeShiftRecord.h"
#include "CardDevices.h"
#include "Cardlink.h"
#include "DeviceTesting.h"
#include "Holdspool.h"
#include "MediaTypeCaps.h"
#include "SimulatedCard.h"
#include "SimulatedSoundCard.h"
#include "ThreadAnnotations.h"
#include "Volumary.h"
#include "platform/TempRegistry.h"
#include "support/TempDir.h"

namespace holdspooltest {

using namespace tvapi;

// The names a fresh machine's handle holds.
inline constexpr const auto& kNames = tvapi::kDefaultNames;

// The band of every picture that reaches the encoder's video input, with when it arrived.
class EncoderBandWatch {
  public:
    struct Frame {
        std::chrono::steady_clock::time_point at;
        bool banded;
        devices::BandWord band;
    };
    explicit EncoderBandWatch(const graphkit::FilterPtr& encoder) {
        pad_ = gst_element_get_static_pad(encoder->Element(), "Video In");
        probe_ =
            gst_pad_add_probe(pad_, GST_PAD_PROBE_TYPE_BUFFER, &EncoderBandWatch::onBuffer, this, nullptr);
    }
    ~EncoderBandWatch() {
        gst_pad_remove_probe(pad_, probe_);
        gst_object_unref(pad_);
    }
    EncoderBandWatch(const EncoderBandWatch&) = delete;
    EncoderBandWatch& operator=(const EncoderBandWatch&) = delete;

    std::vector<Frame> Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    size_t Count() {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }

  private:
    static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<EncoderBandWatch*>(data);
        Frame f{std::chrono::steady_clock::now(), false, {}};
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        media::Acquire(buffer);  // filled by the card's source before a queue
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            media::MediaType type;
            GstMapInfo map;
            if (media::FromFixedCaps(caps, &type) && type.bitmapHeader() &&
                gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                f.banded = devices::ReadBand(map.data, map.size, testsupport::FormatOf(type), &f.band);
                gst_buffer_unmap(buffer, &map);
            }
            gst_caps_unref(caps);
        }
        std::lock_guard lock(self->mutex_);
        self->frames_.push_back(f);
        return GST_PAD_PROBE_OK;
    }

    GstPad* pad_ = nullptr;
    gulong probe_ = 0;
    std::mutex mutex_;
    std::vector<Frame> frames_;
};

class RecordTest : public testing::Test {
  protected:
    RecordTest() {
        resetCard();
        for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot)
            std::strcpy(handle.szNames[slot], kNames[slot]);
        EXPECT_EQ(InitAudioControl(&handle.mixerLine1, "AUX", 3, "Crystal", 7), TVAPI_OK);
        EXPECT_EQ(InitRecordControl(&handle.mixerLine1, "AUX", 3), TVAPI_OK);
    }
    ~RecordTest() override {
        handle.pTimeShiftPlay = nullptr;
        if (handle.pTimeShiftRecord) {
            EXPECT_EQ(CloseTimeShiftRecord(&handle, 0, 2), TVAPI_OK);
        }
        CloseAudioControl(&handle.mixerLine1);
        EXPECT_EQ(CARD_Free(), 0) << "the vendor library was left open";
        resetCard();
    }
    static void resetCard() {
        while (CARD_Free()) {
        }
        devices::SimulatedCard::Instance()->Reset();
        devices::SimulatedSoundCard::Instance()->Reset();
        devices::SetCurrentCard(devices::SimulatedCard::Instance());
    }

    uint32_t init(int32_t kbps = 4000, int32_t mpegType = 2) {
        return InitTimeShiftRecord(&handle, file.c_str(), kbps, 224000, mpegType, 255);
    }
    CTimeShiftRecord& record() { return *handle.pTimeShiftRecord; }
    BOOL line1Muted() {
        BOOL muted = -1;
        EXPECT_EQ(MixerGetMute(&handle.mixerLine1, &muted), TVAPI_OK);
        return muted;
    }

    // The encoder reads the machine store when it is made.
    platform::TempRegistry registry;
    testsupport::TempDir dir;
    std::string file = dir.path() + "/timeshift.mpg";
    tag_TVAPI_HANDLE handle;
};

}  // namespace holdspooltest
