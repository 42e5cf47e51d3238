#include "ClassTable.h"

namespace media {
namespace {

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
};

}  // namespace

std::span<const ClassEntry> ClassTable() {
    return kTable;
}

const ClassEntry* FindClass(REFCLSID clsid) {
    for (const auto& e : kTable)
        if (e.clsid == clsid) return &e;
    return nullptr;
}

}  // namespace media
