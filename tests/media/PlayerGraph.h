#pragma once
// The players' graph as the file-play and time-shift libraries build it: source, MPEG-2 splitter,
// video decoder to the video renderer (YUY2), and the audio stream filter and MPEG audio decoder to
// the audio renderer, built through the graph object.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ClassTable.h"
#include "Graph.h"
#include "IAudioRendererProbe.h"
#include "IFileSourceFilter.h"
#include "IVideoRendererProbe.h"

namespace testsupport {

struct PlayerGraph {
    std::unique_ptr<media::Graph> graph;
    std::shared_ptr<media::Filter> source, splitter, videoDecoder, videoRenderer, streamFilter, audioDecoder,
        audioRenderer;

    // Builds the graph on `file`; the first failing step's result (or S_OK).
    media::HRESULT Build(const std::string& file, const media::GUID& sourceClass = media::CLSID_AsyncReader) {
        using namespace media;
        HRESULT hr = Graph::Create(&graph);
        if (FAILED(hr)) return hr;
        for (auto [clsid, filter] : {std::pair{sourceClass, &source},
                                     {CLSID_MPEG2Splitter, &splitter},
                                     {CLSID_Mpeg2VideoDecoder, &videoDecoder},
                                     {CLSID_VideoRendererDefault, &videoRenderer},
                                     {CLSID_AudioStreamFilter, &streamFilter},
                                     {CLSID_CMpegAudioCodec, &audioDecoder},
                                     {CLSID_AudioRender, &audioRenderer}}) {
            hr = graph->AddFilter(clsid, filter);
            if (FAILED(hr)) return hr;
        }
        InterfacePtr<IFileSourceFilter> load;
        hr = QueryInterface(G_OBJECT(source->Element()), &load);
        if (FAILED(hr)) return hr;
        hr = load->Load(file.c_str(), nullptr);
        if (FAILED(hr)) return hr;
        return Connect();
    }
    // Everything but the source's connection when `withSource` is false (a player that retried it).
    media::HRESULT Connect(bool withSource = true) {
        using namespace media;
        const PinChoice any = PinChoice::Any();
        struct Step {
            Filter* up;
            PinChoice upSpec;
            Filter* down;
        } steps[] = {
            {source.get(), any, splitter.get()},
            {splitter.get(), PinChoice::ByType(MEDIATYPE_Video), videoDecoder.get()},
            {videoDecoder.get(), PinChoice::ByType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2), videoRenderer.get()},
            {splitter.get(), PinChoice::ByType(MEDIATYPE_Audio), streamFilter.get()},
            {streamFilter.get(), any, audioDecoder.get()},
            {audioDecoder.get(), any, audioRenderer.get()}};
        for (auto& s : steps) {
            if (!withSource && s.up == source.get()) continue;
            HRESULT hr = graph->Connect(*s.up, s.upSpec, *s.down, any);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    int64_t Frames() const {
        media::InterfacePtr<media::IVideoRendererProbe> probe;
        EXPECT_EQ(media::QueryInterface(G_OBJECT(videoRenderer->Element()), &probe), media::S_OK);
        int64_t n = -1;
        if (probe) probe->GetFrameCount(&n);
        return n;
    }
    media::InterfacePtr<media::IAudioRendererProbe> Sound() const {
        media::InterfacePtr<media::IAudioRendererProbe> probe;
        EXPECT_EQ(media::QueryInterface(G_OBJECT(audioRenderer->Element()), &probe), media::S_OK);
        return probe;
    }
};

}  // namespace testsupport
