#pragma once
// Creation by class id: the table that maps every class id the graphs create to the element
// factory of the plug-in that provides it. The graphs never link a plug-in.

#include <span>

#include "Guid.h"

namespace media {

enum class ClassKind { Filter, PropertyPage };

struct ClassEntry {
    GUID clsid;
    const char* name;     // the filter's name in a graph
    const char* factory;  // GStreamer element factory
    const char* plugin;   // the plug-in (lib<plugin>.so) that registers the factory
    ClassKind kind;
};

// Filter servers of our own.
inline constexpr GUID CLSID_StreamEncoder = MakeGuid("C316A721-2CED-11D4-933D-0040265A156B");
inline constexpr GUID CLSID_StreamEncoderPropertyPage = MakeGuid("14F07D21-109A-11D4-933D-0040265A156B");
inline constexpr GUID CLSID_TelopInPlace = MakeGuid("E852EF60-3266-11D5-B4F8-00902751CABA");
inline constexpr GUID CLSID_ChannelModeFilter = MakeGuid("5BA4A661-39A2-11D5-B4F8-00902751CABA");
inline constexpr GUID CLSID_ChannelModePropertyPage = MakeGuid("5BA4A662-39A2-11D5-B4F8-00902751CABA");

// The outside filters of the capture side, as this layer provides them.
inline constexpr GUID CLSID_SmartTee = MakeGuid("2509A4BB-7353-4028-86A2-D81B90C608C5");
inline constexpr GUID CLSID_SampleGrabber = MakeGuid("F4B9BF3D-7D9B-4BA2-8CE2-D1C1425BFB77");
inline constexpr GUID CLSID_NullRenderer = MakeGuid("004A75C7-FFD8-41B5-B8A8-71CEDF9447CA");
inline constexpr GUID CLSID_VideoRendererDefault = MakeGuid("D995F5A1-F617-45EC-A622-DD87E9114759");
inline constexpr GUID CLSID_StreamFileWriter = MakeGuid("FB6101AD-FEDF-4B17-81D9-991E1B80E91A");
inline constexpr GUID CLSID_AudioRateFilter = MakeGuid("A6D0C7A2-4E0B-4C38-9F57-2B8F1E6D3C41");

// The players' filters: DirectShow's own where the players name them, ours for the outside ones.
inline constexpr GUID CLSID_AsyncReader = MakeGuid("E436EBB5-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID CLSID_TimeShiftSource = MakeGuid("2E5A7C31-9B4D-4F62-8C17-5D03A9E4B6F2");
inline constexpr GUID CLSID_MPEG2Splitter = MakeGuid("3AE86B20-7BE8-11D1-ABE6-00A0C905F375");
inline constexpr GUID CLSID_Mpeg2VideoDecoder = MakeGuid("8B1F4E27-6C3A-4D95-B02E-71A6C9D3E584");
inline constexpr GUID CLSID_AudioStreamFilter = MakeGuid("C4D72A16-3E8B-49F0-A5C1-9B6E20F7D318");
inline constexpr GUID CLSID_CMpegAudioCodec = MakeGuid("4A2286E0-7BEF-11CE-9BD9-0000E202599C");
// The audio renderer element that sound devices (category AudioRenderer) are made of.
inline constexpr GUID CLSID_AudioRender = MakeGuid("E30629D1-27E5-11CE-875D-00608CB78066");

std::span<const ClassEntry> ClassTable();

// The entry of a class id, or null.
const ClassEntry* FindClass(REFCLSID clsid);

}  // namespace media
