#pragma once
// A graph base with the simulated card, the sound card, the test devices and a test sound output
// registered, and the helpers the graph base's tests share.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AudioRenderers.h"
#include "CDSAPIBase.h"
#include "CardDevices.h"
#include "ClassTable.h"
#include "GraphEvents.h"
#include "SimulatedCard.h"
#include "TestDevices.h"
#include "TvapiResults.h"

namespace testsupport {

inline constexpr const char* kTestSoundOutput = "Test Sound Output";

class GraphkitTest : public testing::Test {
  protected:
    void SetUp() override {
        devices::RegisterCardDevices();
        devices::SimulatedCard::Instance()->Reset();
        RegisterTestDevices();
        media::RegisterAudioRenderer(kTestSoundOutput);
        uint32_t status = 0xFFFF;
        base = std::make_unique<graphkit::CDSAPIBase>(&status);
        ASSERT_EQ(status, tvapi::TVAPI_OK);
        ASSERT_NE(base->GetGraph(), nullptr);
    }

    graphkit::FilterPtr load(const media::GUID& clsid) {
        graphkit::FilterPtr f;
        EXPECT_EQ(base->LoadFilter(clsid, &f), tvapi::TVAPI_OK) << media::ToString(clsid);
        return f;
    }
    graphkit::FilterPtr proxy(int32_t kind, const char* name) {
        graphkit::FilterPtr f;
        EXPECT_EQ(base->LoadProxyFilter(&f, kind, name, 0, nullptr), tvapi::TVAPI_OK) << name;
        return f;
    }
    // A filter of a test element factory, added through the graph member.
    graphkit::FilterPtr element(const char* factory, const char* name) {
        graphkit::FilterPtr f;
        EXPECT_EQ(base->GetGraph()->AddElement(gst_element_factory_make(factory, nullptr), name, &f),
                  media::S_OK)
            << factory;
        return f;
    }
    // "filter/pin" of the peer of a filter's pin, empty when it is not connected.
    std::string peerOf(const graphkit::FilterPtr& filter, const std::string& pin) {
        std::vector<media::PinInfo> pins;
        EXPECT_EQ(base->GetGraph()->EnumPins(*filter, &pins), media::S_OK);
        for (const auto& p : pins)
            if (p.name == pin) return p.peerFilter.empty() ? "" : p.peerFilter + "/" + p.peerPin;
        ADD_FAILURE() << "no pin " << pin << " on " << filter->Name();
        return "";
    }

    std::unique_ptr<graphkit::CDSAPIBase> base;
};

}  // namespace testsupport
