/*
 * Maps class ids to the GStreamer factory and plug-in that provide them, from one constant table.
 * ClassTable exposes all of it and FindClass a single entry; neither loads a plug-in or creates an
 * element. The table never changes, so no lock is needed and views and pointers into it stay valid
 * for the life of the process.
 */
#include "ClassTable.h"

namespace media {
namespace {

// Each class id has one row, so row order does not affect lookup. The factory string must equal
// the name the plug-in registers: the video renderer's row works because RegisterVideoRenderer
// registers "tvsvideorenderer" too.
constexpr ClassEntry kTable[] = {
    {CLSID_StreamEncoder, "Vantrelle MPEG-2 Stream Encoder", "streamencoder", "ferrolite",
     ClassKind::Filter},
    {CLSID_StreamEncoderPropertyPage, "Configuration", "tvsstreamencoderpage", "ferrolite",
     ClassKind::PropertyPage},
    {CLSID_TelopInPlace, "Vantrelle Telop In Place", "telopinplace", "scrivlet", ClassKind::Filter},
    {CLSID_ChannelModeFilter, "Vantrelle Humlet", "channelmode", "humlet", ClassKind::Filter},
    {CLSID_ChannelModePropertyPage, "Vantrelle Humlet Property Page", "tvschannelmodepage", "humlet",
     ClassKind::PropertyPage},
    {CLSID_SmartTee, "Smart Tee", "tvssmarttee", "tvscapture", ClassKind::Filter},
    {CLSID_SampleGrabber, "SampleGrabber", "tvssamplegrabber", "tvscapture", ClassKind::Filter},
    {CLSID_NullRenderer, "Null Renderer", "tvsnullrenderer", "tvscapture", ClassKind::Filter},
    {CLSID_VideoRendererDefault, "Video Renderer", "tvsvideorenderer", "tvscapture", ClassKind::Filter},
    {CLSID_StreamFileWriter, "File writer", "tvsfilewriter", "tvscapture", ClassKind::Filter},
    {CLSID_AudioRateFilter, "Audio Rate Filter", "tvsaudiorate", "tvscapture", ClassKind::Filter},
    {CLSID_AsyncReader, "File Source (Async.)", "tvsfilesource", "tvsplayback", ClassKind::Filter},
    {CLSID_TimeShiftSource, "Time-shift Source", "tvstimeshiftsource", "tvsplayback", ClassKind::Filter},
    {CLSID_MPEG2Splitter, "MPEG-2 Splitter", "tvsmpeg2splitter", "tvsplayback", ClassKind::Filter},
    {CLSID_Mpeg2VideoDecoder, "MPEG-2 Video Decoder", "tvsmpeg2videodecoder", "tvsplayback",
     ClassKind::Filter},
    {CLSID_AudioStreamFilter, "Audio Stream Filter", "tvsaudiostreamfilter", "tvsplayback",
     ClassKind::Filter},
    {CLSID_CMpegAudioCodec, "MPEG Audio Decoder", "tvsmpegaudiodecoder", "tvsplayback", ClassKind::Filter},
    {CLSID_AudioRender, "Audio Renderer", "tvsaudiorenderer", "tvsplayback", ClassKind::Filter},
};

}  // namespace

std::span<const ClassEntry> ClassTable() {
    return kTable;
}

// Scans the rows in turn. An id without a row gives null, so test the result before reading it.
const ClassEntry* FindClass(REFCLSID clsid) {
    for (const auto& e : kTable)
        if (e.clsid == clsid) return &e;
    return nullptr;
}

}  // namespace media
