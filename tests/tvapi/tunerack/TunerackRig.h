#pragma once
// A graph with one card's device filters loaded into a CTVInput, as the graph classes set it up,
// and the card, sound card and vendor library put back to a fresh machine's state around a test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CTVInput.h"
#include "CardDevices.h"
#include "Cardlink.h"
#include "Graph.h"
#include "SimulatedCard.h"
#include "SimulatedSoundCard.h"
#include "TvapiResults.h"

namespace testsupport {

struct TunerackRig {
    std::unique_ptr<media::Graph> graph;
    tvapi::CTVInput input;

    // Loads "<card> TvTuner", "... TvAudio", "... Crossbar" (or the crossbar named), "... Capture"
    // and the sound card, then InitTVInput; false (with the failure reported) when a step fails.
    ::testing::AssertionResult Load(const std::string& card = devices::kSimulatedCardName,
                                    const std::string& soundCard = devices::kSimulatedSoundCardName,
                                    const std::string& crossbar = "") {
        if (media::FAILED(media::Graph::Create(&graph))) return ::testing::AssertionFailure() << "no graph";
        struct Slot {
            media::DeviceCategory category;
            std::string name;
            std::shared_ptr<media::Filter>* filter;
        };
        const Slot slots[] = {
            {media::DeviceCategory::TvTuner, card + devices::kTunerSuffix, &input.pTunerFilter},
            {media::DeviceCategory::TvAudio, card + devices::kTvAudioSuffix, &input.pTVAudioFilter},
            {media::DeviceCategory::Crossbar, crossbar.empty() ? card + devices::kCrossbarSuffix : crossbar,
             &input.pCrossbarFilter},
            {media::DeviceCategory::VideoCapture, card + devices::kCaptureSuffix, &input.pVideoCaptureFilter},
            {media::DeviceCategory::AudioCapture, soundCard, &input.pAudioCaptureFilter},
        };
        for (const Slot& s : slots)
            if (!s.name.empty() && media::FAILED(graph->AddDevice(s.category, s.name, s.filter)))
                return ::testing::AssertionFailure() << "no device " << s.name;
        const uint32_t rc = input.InitTVInput(graph.get());
        if (rc != tvapi::TVAPI_OK) return ::testing::AssertionFailure() << "InitTVInput gave " << rc;
        return ::testing::AssertionSuccess();
    }

    ~TunerackRig() {
        input.CloseAudioCapture();
        input.CloseTVInput();
        input.pTunerFilter.reset();
        input.pTVAudioFilter.reset();
        input.pCrossbarFilter.reset();
        input.pVideoCaptureFilter.reset();
        input.pAudioCaptureFilter.reset();
        graph.reset();
    }
};

// The simulated devices and the vendor library as on a fresh machine, before and after each test.
class FreshCard : public ::testing::Test {
  protected:
    static void reset() {
        while (CARD_Free()) {
        }
        devices::SimulatedCard::Instance()->Reset();
        devices::SimulatedSoundCard::Instance()->Reset();
        devices::SetCurrentCard(devices::SimulatedCard::Instance());
    }
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
};

}  // namespace testsupport
