#pragma once
// What the capture library's tests share: a handle with the layer's default device names (which
// find the simulated card), an owner window, the card and vendor library as on a fresh machine,
// and what the headless renderer of a capture graph shows (frames counted, the band of each frame).

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include <cstring>
#include "DefaultNames.h"
#include "Band.h"
#include "Brisklet.h"
#include "CTVCapture.h"
#include "CardDevices.h"
#include "Cardlink.h"
#include "DeviceTesting.h"
#include "IVideoRendererProbe.h"
#include "MediaTypeCaps.h"
#include "SimulatedCard.h"
#include "SimulatedSoundCard.h"
#include "ThreadAnnotations.h"
#include "Waits.h"
#include "platform/RecordingWindow.h"
#include "platform/TempRegistry.h"

namespace brisklettest {

using namespace tvapi;

inline constexpr _CAPTURE_MODE kLayouts[] = {CAPTURE_MODE_640X480, CAPTURE_MODE_320X240, CAPTURE_MODE_720X480,
                                             CAPTURE_MODE_720X240, CAPTURE_MODE_720X240_SMALL};

struct Size {
    int32_t width, height;
    friend bool operator==(const Size&, const Size&) = default;
};
// The picture each layout shows.
inline Size PreviewSize(_CAPTURE_MODE layout) {
    switch (layout) {
        case CAPTURE_MODE_640X480:
            return {640, 480};
        case CAPTURE_MODE_320X240:
            return {320, 240};
        case CAPTURE_MODE_720X480:
            return {720, 480};
        case CAPTURE_MODE_720X240:
            return {640, 240};
        default:
            return {320, 240};
    }
}
inline bool HasSmartTee(_CAPTURE_MODE layout) {
    return layout == CAPTURE_MODE_640X480 || layout == CAPTURE_MODE_720X480;
}

// Every buffer that reaches a filter's input, seen by a probe on its pad.
class PadWatch {
  public:
    struct Frame {
        std::chrono::steady_clock::time_point at;
        bool banded;
        devices::BandWord band;
    };
    // `readBands`: each frame's band is read with the pad's caps; `hold` delays each buffer.
    PadWatch(const graphkit::FilterPtr& filter, bool readBands, std::chrono::milliseconds hold = {})
        : readBands_(readBands), hold_(hold) {
        GstElement* element = filter->Element();
        pad_ = GST_PAD(gst_object_ref(GST_ELEMENT(element)->sinkpads->data));
        probe_ = gst_pad_add_probe(pad_, GST_PAD_PROBE_TYPE_BUFFER, &PadWatch::onBuffer, this, nullptr);
    }
    ~PadWatch() {
        gst_pad_remove_probe(pad_, probe_);
        gst_object_unref(pad_);
    }
    PadWatch(const PadWatch&) = delete;
    PadWatch& operator=(const PadWatch&) = delete;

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
        auto* self = static_cast<PadWatch*>(data);
        Frame f{std::chrono::steady_clock::now(), false, {}};
        if (self->readBands_) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            media::Acquire(buffer);  // filled by the card's source before a queue
            if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
                media::MediaType type;
                if (media::FromFixedCaps(caps, &type) && type.bitmapHeader()) {
                    GstMapInfo map;
                    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                        f.banded =
                            devices::ReadBand(map.data, map.size, testsupport::FormatOf(type), &f.band);
                        gst_buffer_unmap(buffer, &map);
                    }
                }
                gst_caps_unref(caps);
            }
        }
        {
            std::lock_guard lock(self->mutex_);
            self->frames_.push_back(f);
        }
        if (self->hold_.count() > 0) std::this_thread::sleep_for(self->hold_);
        return GST_PAD_PROBE_OK;
    }

    const bool readBands_;
    const std::chrono::milliseconds hold_;
    GstPad* pad_ = nullptr;
    gulong probe_ = 0;
    std::mutex mutex_;
    std::vector<Frame> frames_;
};

// The names a fresh machine's handle holds: they find the simulated card and sound card.
inline constexpr const auto& kNames = tvapi::kDefaultNames;

class CaptureTest : public testing::Test {
  protected:
    CaptureTest() {
        resetCard();
        for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot)
            std::strcpy(handle.szNames[slot], kNames[slot]);
    }
    ~CaptureTest() override {
        if (handle.pCapture) {
            EXPECT_EQ(CloseTVCapture(&handle), TVAPI_OK);
        }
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
    static std::shared_ptr<devices::SimulatedCard> card() { return devices::SimulatedCard::Instance(); }

    CTVCapture& capture() { return *handle.pCapture; }
    media::InterfacePtr<media::IVideoRendererProbe> renderer() {
        media::InterfacePtr<media::IVideoRendererProbe> probe;
        media::QueryInterface(G_OBJECT(capture().m_Preview.pVideoRenderer->Element()), &probe);
        return probe;
    }
    int64_t frames() {
        int64_t n = 0;
        renderer()->GetFrameCount(&n);
        return n;
    }
    // The last picture shown and its type.
    std::vector<uint8_t> lastFrame(media::MediaType* type) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(renderer()->GetLastFrame(&bytes, type), media::S_OK);
        return bytes;
    }

    // The caption filter reads the machine store when it is made.
    platform::TempRegistry registry;
    platform::RecordingWindow host;
    tag_TVAPI_HANDLE handle;
};

}  // namespace brisklettest
