// One GStreamer start per test process, before the first test runs (not while tests are listed).

#include <gtest/gtest.h>

#include "MediaSystem.h"

namespace {

class GstTestEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        ASSERT_EQ(media::InitializeMedia(), media::S_OK) << "GStreamer or a plug-in did not load";
    }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new GstTestEnvironment);

}  // namespace
