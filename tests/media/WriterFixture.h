#pragma once
// The test byte source into the file writer, and checks of what the file holds.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "GraphFixture.h"
#include "IFileSinkFilter.h"
#include "TestElements.h"
#include "support/TempDir.h"

namespace testsupport {

using namespace media;

inline int64_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

class FileWriterTest : public GraphTest {
  protected:
    void SetUp() override {
        GraphTest::SetUp();
        // A folder of this run's own: the same test run by another build or worktree at the same
        // time would otherwise remove and recreate this file while it is written.
        dir = std::make_unique<TempDir>();
        ASSERT_TRUE(dir->ok());
        path = dir->file("recording.mpg");
    }

    // The test byte source into the writer, writing to `file`.
    void build(const std::string& file, unsigned chunkSize = 8192, unsigned chunksPerSecond = 50) {
        source = element("tvstestbytesrc", "Stream Source");
        g_object_set(source->Element(), "chunk-size", chunkSize, "chunks-per-second", chunksPerSecond,
                     nullptr);
        writer = add(CLSID_StreamFileWriter);
        ASSERT_EQ(QueryInterface(G_OBJECT(writer->Element()), &sink), S_OK);
        ASSERT_EQ(sink->SetFileName(file.c_str(), nullptr), S_OK);
        ASSERT_EQ(graph->Connect(*source, PinChoice::Any(), *writer, PinChoice::Any()), S_OK);
    }
    uint64_t produced() {
        guint64 n = 0;
        g_object_get(source->Element(), "produced", &n, nullptr);
        return n;
    }
    // The file holds exactly the source's bytes.
    void expectFileHoldsTheStream(uint64_t bytes) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(data.size(), bytes);
        for (uint64_t i = 0; i < bytes; ++i)
            if (static_cast<uint8_t>(data[i]) != testsupport::TestStreamByte(i)) {
                FAIL() << "byte " << i << " differs";
            }
    }

    std::unique_ptr<TempDir> dir;
    std::string path;
    std::shared_ptr<Filter> source, writer;
    InterfacePtr<IFileSinkFilter> sink;
};

}  // namespace testsupport
