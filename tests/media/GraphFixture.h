#pragma once
// A graph with the test devices registered, and helpers the graph tests share.

#include <gtest/gtest.h>

#include <memory>

#include "ClassTable.h"
#include "Graph.h"
#include "TestDevices.h"

namespace testsupport {

class GraphTest : public testing::Test {
  protected:
    void SetUp() override {
        RegisterTestDevices();
        ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
    }

    std::shared_ptr<media::Filter> add(const media::GUID& clsid) {
        std::shared_ptr<media::Filter> f;
        EXPECT_EQ(graph->AddFilter(clsid, &f), media::S_OK) << media::ToString(clsid);
        return f;
    }
    std::shared_ptr<media::Filter> device(media::DeviceCategory category, const char* name) {
        std::shared_ptr<media::Filter> f;
        EXPECT_EQ(graph->AddDevice(category, name, &f), media::S_OK) << name;
        return f;
    }
    // A named element of a factory, e.g. the test byte source.
    std::shared_ptr<media::Filter> element(const char* factory, const char* name) {
        std::shared_ptr<media::Filter> f;
        EXPECT_EQ(graph->AddElement(gst_element_factory_make(factory, nullptr), name, &f), media::S_OK)
            << factory;
        return f;
    }

    std::unique_ptr<media::Graph> graph;
};

}  // namespace testsupport
