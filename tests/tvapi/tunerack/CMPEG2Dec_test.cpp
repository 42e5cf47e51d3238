// The decoder class loads the player's file into its source filter, which opens it at once.

#include <gtest/gtest.h>

#include "CMPEG2Dec.h"
#include "CPreviewStubs.h"
#include "ClassTable.h"
#include "Files.h"
#include "IFileSourceFilter.h"
#include "TempDir.h"

namespace {

using namespace tvapi;
using tunerack::CMPEG2Dec;

// One decoder object is taken through three states of pSource: null, a plain filter that has no
// file interface, and the async reader. SetFileName answers each state with its own code, so the
// order of the assignments matters. The graph is declared before the decoder, so the decoder lets
// go of its filters first.
TEST(CMPEG2Dec, SetFileNameLoadsTheSource) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/programme.mpg";
    testsupport::writeFile(file, std::string(4096, '\0'));

    std::unique_ptr<media::Graph> graph;
    ASSERT_EQ(media::Graph::Create(&graph), media::S_OK);
    CMPEG2Dec dec;
    EXPECT_FALSE(dec.pVideoDecoder || dec.pSplitter || dec.pSource || dec.pAudioDecoder);
    EXPECT_EQ(dec.SetFileName(file.c_str()), TVAPI_ERR_UNAVAILABLE) << "no source";
    dec.pSource = testsupport::AddPlainFilter(*graph, "Plain");
    EXPECT_EQ(dec.SetFileName(file.c_str()), TVAPI_ERR_INVALID_HANDLE) << "a source without a file";

    ASSERT_EQ(graph->AddFilter(media::CLSID_AsyncReader, &dec.pSource), media::S_OK);
    // Both failing loads come before the good one, so the path read back at the end can only come
    // from the last SetFileName.
    EXPECT_EQ(dec.SetFileName((dir.path() + "/missing.mpg").c_str()), TVAPI_ERR_SET);
    EXPECT_EQ(dec.SetFileName(nullptr), TVAPI_ERR_SET);
    ASSERT_EQ(dec.SetFileName(file.c_str()), TVAPI_OK);
    media::InterfacePtr<media::IFileSourceFilter> source;
    ASSERT_EQ(media::QueryInterface(G_OBJECT(dec.pSource->Element()), &source), media::S_OK);
    std::string got;
    ASSERT_EQ(source->GetCurFile(&got, nullptr), media::S_OK);
    EXPECT_EQ(got, file);
}

}  // namespace
