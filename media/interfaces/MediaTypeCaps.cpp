/*
 * Translates media types to GStreamer caps and back through two tables that pair ids or bit depths
 * with format names. ToCaps picks a builder by major type, and that builder sets only the fields
 * the type knows. FromCaps walks the structures in order and lets a parser for each structure name
 * append zero or more types. Both directions must agree on the private field names, which carry
 * what plain caps cannot express, such as row order. Empty caps mean that a type cannot be
 * expressed, while ANY means no restriction.
 */
#include "MediaTypeCaps.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace media {
namespace {

struct RawVideoFormat {
    const GUID* subtype;
    const char* name;
};
// Read in both directions: rawVideoName looks up a name by id, videoTypes an id by name. A new
// subtype also needs a depth in BitsPerPixel, and a case in ImageSize if it is planar or has
// padded rows.
const RawVideoFormat kRawVideo[] = {
    {&MEDIASUBTYPE_YUY2, "YUY2"}, {&MEDIASUBTYPE_UYVY, "UYVY"}, {&MEDIASUBTYPE_YV12, "YV12"},
    {&MEDIASUBTYPE_YVU9, "YVU9"}, {&MEDIASUBTYPE_RGB24, "BGR"},
};

struct PcmFormat {
    uint16_t bits;
    const char* name;
};
// Depths outside this table, such as 20 bits, have no caps name, and audioCaps answers them with
// empty caps.
const PcmFormat kPcm[] = {{8, "U8"}, {16, "S16LE"}, {24, "S24LE"}, {32, "S32LE"}};

constexpr const char* kRowOrder = "row-order";
// Marks caps made from a video-info 2 block, so that videoTypes rebuilds the same kind of block
// instead of plain video-info.
constexpr const char* kVideoInfo2 = "tvs-videoinfo2";
constexpr const char* kAspectX = "tvs-aspect-x";
constexpr const char* kAspectY = "tvs-aspect-y";

const char* rawVideoName(const GUID& subtype) {
    for (auto& f : kRawVideo)
        if (*f.subtype == subtype) return f.name;
    return nullptr;
}

// Turns a period in 100 ns units into a reduced fraction of frames per second. The period must be
// positive, which videoCaps checks first, because zero would yield a zero denominator.
void frameRate(REFERENCE_TIME frameTime, int* num, int* den) {
    // 29.97 Hz periods (333666, 333667) are 30000/1001 exactly.
    if (frameTime == 333666 || frameTime == 333667) {
        *num = 30000;
        *den = 1001;
        return;
    }
    // Euclid's algorithm leaves the greatest common divisor in a. For 400000 it is 400000, giving
    // 25/1. Without the special case above, 333667 shares no factor with 10000000 and would give
    // 10000000/333667, which does not equal 30000/1001.
    int64_t n = 10000000, d = frameTime;
    int64_t a = n, b = d;
    while (b) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    *num = static_cast<int>(n / a);
    *den = static_cast<int>(d / a);
}

GstCaps* videoCaps(const MediaType& t) {
    GstStructure* s = gst_structure_new_empty("video/x-raw");
    // A zero subtype leaves the format field out, so the caps accept any raw format. A subtype
    // missing from the table gives empty caps, and the structure is freed here because no caps
    // have taken it over yet.
    if (!(t.subtype == GUID_NULL)) {
        const char* name = rawVideoName(t.subtype);
        if (!name) {
            gst_structure_free(s);
            return gst_caps_new_empty();
        }
        gst_structure_set(s, "format", G_TYPE_STRING, name, nullptr);
    }
    const BITMAPINFOHEADER* bmi = t.bitmapHeader();
    REFERENCE_TIME frameTime = 0;
    if (auto* v = t.videoInfo()) frameTime = v->AvgTimePerFrame;
    if (auto* v = t.videoInfo2()) {
        frameTime = v->AvgTimePerFrame;
        gst_structure_set(s, kVideoInfo2, G_TYPE_BOOLEAN, TRUE, nullptr);
        // The ratio is written only when both halves are set, as videoTypes reads it back only as
        // a pair.
        if (v->dwPictAspectRatioX && v->dwPictAspectRatioY)
            gst_structure_set(s, kAspectX, G_TYPE_INT, static_cast<int>(v->dwPictAspectRatioX), kAspectY,
                              G_TYPE_INT, static_cast<int>(v->dwPictAspectRatioY), nullptr);
    }
    // Caps hold sizes without a sign, so the sign of the height survives only for RGB24, in the
    // row-order field. A height of -240 becomes 240 with "top-down".
    if (bmi && bmi->biWidth != 0 && bmi->biHeight != 0) {
        gst_structure_set(s, "width", G_TYPE_INT, std::abs(bmi->biWidth), "height", G_TYPE_INT,
                          std::abs(bmi->biHeight), nullptr);
        if (t.subtype == MEDIASUBTYPE_RGB24)
            gst_structure_set(s, kRowOrder, G_TYPE_STRING, bmi->biHeight > 0 ? "bottom-up" : "top-down",
                              nullptr);
    }
    if (frameTime > 0) {
        int num, den;
        frameRate(frameTime, &num, &den);
        gst_structure_set(s, "framerate", GST_TYPE_FRACTION, num, den, nullptr);
    }
    // The new caps take ownership of the structure, so it must not be freed after this call.
    return gst_caps_new_full(s, nullptr);
}

GstCaps* audioCaps(const MediaType& t) {
    if (!(t.subtype == GUID_NULL) && !(t.subtype == MEDIASUBTYPE_PCM)) return gst_caps_new_empty();
    GstStructure* s = gst_structure_new("audio/x-raw", "layout", G_TYPE_STRING, "interleaved", nullptr);
    if (auto* wf = t.waveFormat()) {
        if (wf->wFormatTag != WAVE_FORMAT_PCM) {
            gst_structure_free(s);
            return gst_caps_new_empty();
        }
        const char* name = nullptr;
        for (auto& f : kPcm)
            if (f.bits == wf->wBitsPerSample) name = f.name;
        // Zero bits means the depth is not known and leaves the format open. A nonzero depth
        // without a name is refused.
        if (wf->wBitsPerSample && !name) {
            gst_structure_free(s);
            return gst_caps_new_empty();
        }
        if (name) gst_structure_set(s, "format", G_TYPE_STRING, name, nullptr);
        if (wf->nSamplesPerSec)
            gst_structure_set(s, "rate", G_TYPE_INT, static_cast<int>(wf->nSamplesPerSec), nullptr);
        if (wf->nChannels)
            gst_structure_set(s, "channels", G_TYPE_INT, static_cast<int>(wf->nChannels), nullptr);
    }
    return gst_caps_new_full(s, nullptr);
}

// A zero subtype gives system-stream caps without a version, which fit both MPEG-1 and MPEG-2.
// Other subtypes outside the two program formats give empty caps.
GstCaps* streamCaps(const MediaType& t) {
    GstStructure* s = gst_structure_new("video/mpeg", "systemstream", G_TYPE_BOOLEAN, TRUE, nullptr);
    if (t.subtype == MEDIASUBTYPE_MPEG1System)
        gst_structure_set(s, "mpegversion", G_TYPE_INT, 1, nullptr);
    else if (t.subtype == MEDIASUBTYPE_MPEG2_PROGRAM)
        gst_structure_set(s, "mpegversion", G_TYPE_INT, 2, nullptr);
    else if (!(t.subtype == GUID_NULL)) {
        gst_structure_free(s);
        return gst_caps_new_empty();
    }
    return gst_caps_new_full(s, nullptr);
}

// Fails when the field is absent or is a range or list, and then leaves *v alone. Callers rely on
// this: they preset zero and ignore the result where zero stands for "not fixed".
bool fixedInt(const GstStructure* s, const char* field, int* v) {
    return gst_structure_get_int(s, field, v) == TRUE;
}

// The string values of a field that is a string or a list of strings.
std::vector<std::string> stringValues(const GstStructure* s, const char* field) {
    std::vector<std::string> out;
    const GValue* v = gst_structure_get_value(s, field);
    if (!v) return out;
    if (G_VALUE_HOLDS_STRING(v)) {
        out.emplace_back(g_value_get_string(v));
    } else if (GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue* e = gst_value_list_get_value(v, i);
            if (G_VALUE_HOLDS_STRING(e)) out.emplace_back(g_value_get_string(e));
        }
    }
    return out;
}

// Appends one type per recognised format name, in the order of the list, all sharing the same size
// and rate. A format list of YUY2 and YV12 gives two types.
void videoTypes(const GstStructure* s, std::vector<MediaType>& out) {
    std::vector<const GUID*> subtypes;
    if (gst_structure_has_field(s, "format")) {
        for (auto& name : stringValues(s, "format"))
            for (auto& f : kRawVideo)
                if (name == f.name) subtypes.push_back(f.subtype);
        // A format field with no known name gives no types. Treating it like an absent field would
        // wrongly offer every subtype.
        if (subtypes.empty()) return;
    } else {
        subtypes.push_back(&GUID_NULL);
    }
    int width = 0, height = 0, num = 0, den = 1;
    fixedInt(s, "width", &width);
    fixedInt(s, "height", &height);
    REFERENCE_TIME frameTime = 0;
    // Rounding restores the usual period: 30000/1001 gives 333666.67 and so 333667. A rate of 0/1
    // means variable in GStreamer and leaves the period zero, as a missing rate does.
    if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0)
        frameTime = static_cast<REFERENCE_TIME>(std::llround(1e7 * den / num));
    gboolean vih2 = FALSE;
    gst_structure_get_boolean(s, kVideoInfo2, &vih2);
    for (const GUID* sub : subtypes) {
        MediaType t;
        t.majortype = MEDIATYPE_Video;
        t.subtype = *sub;
        t.formattype = vih2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
        t.bFixedSizeSamples = true;
        BITMAPINFOHEADER bmi;
        bmi.biWidth = width;
        bmi.biHeight = height;
        if (*sub == MEDIASUBTYPE_RGB24 && height) {
            const char* order = gst_structure_get_string(s, kRowOrder);
            // Without a row-order field the picture is top-down, GStreamer's own order, so a
            // height of 240 is stored as -240. Only an explicit "bottom-up" keeps it positive.
            if (!order || std::strcmp(order, "bottom-up") != 0) bmi.biHeight = -height;
        }
        bmi.biBitCount = BitsPerPixel(*sub);
        bmi.biCompression = (*sub == MEDIASUBTYPE_RGB24 || *sub == GUID_NULL) ? 0 : sub->Data1;
        // With a zero subtype the depth is zero, so the image size and the sample size also stay
        // zero.
        if (width && height) bmi.biSizeImage = ImageSize(*sub, width, height);
        t.lSampleSize = bmi.biSizeImage;
        if (vih2) {
            VIDEOINFOHEADER2 v;
            v.AvgTimePerFrame = frameTime;
            int ax = 0, ay = 0;
            if (fixedInt(s, kAspectX, &ax) && fixedInt(s, kAspectY, &ay)) {
                v.dwPictAspectRatioX = static_cast<uint32_t>(ax);
                v.dwPictAspectRatioY = static_cast<uint32_t>(ay);
            }
            v.bmiHeader = bmi;
            t.format = v;
        } else {
            VIDEOINFOHEADER v;
            v.AvgTimePerFrame = frameTime;
            v.bmiHeader = bmi;
            if (frameTime > 0)
                v.dwBitRate =
                    static_cast<uint32_t>(static_cast<int64_t>(bmi.biSizeImage) * 8 * 10000000 / frameTime);
            t.format = v;
        }
        out.push_back(t);
    }
}

void audioTypes(const GstStructure* s, std::vector<MediaType>& out) {
    std::vector<uint16_t> bits;
    if (gst_structure_has_field(s, "format")) {
        for (auto& name : stringValues(s, "format"))
            for (auto& f : kPcm)
                if (name == f.name) bits.push_back(f.bits);
        if (bits.empty()) return;
    } else {
        // Zero bits stands for an open format and survives a round trip, since audioCaps then
        // leaves the format field out.
        bits.push_back(0);
    }
    int rate = 0, channels = 0;
    fixedInt(s, "rate", &rate);
    fixedInt(s, "channels", &channels);
    for (uint16_t b : bits) {
        MediaType t = MakePcmType(static_cast<uint32_t>(rate), static_cast<uint16_t>(channels), b);
        out.push_back(t);
    }
}

void streamTypes(const GstStructure* s, std::vector<MediaType>& out) {
    gboolean system = FALSE;
    // Only an explicit systemstream=false means an elementary stream. A missing field leaves
    // system FALSE as well, but falls through to the return below and gives no type.
    if (gst_structure_get_boolean(s, "systemstream", &system) && !system) {
        MediaType t;  // an elementary video stream
        t.majortype = MEDIATYPE_Video;
        t.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
        out.push_back(t);
        return;
    }
    if (!system) return;
    MediaType t;
    t.majortype = MEDIATYPE_Stream;
    int version = 0;
    // Without a fixed version the type keeps a zero subtype and format type, so it stands for
    // either program format. Versions other than 1 and 2 give nothing.
    if (fixedInt(s, "mpegversion", &version)) {
        if (version == 1) {
            t.subtype = MEDIASUBTYPE_MPEG1System;
            t.formattype = FORMAT_None;
        } else if (version == 2) {
            t.subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
            t.formattype = FORMAT_MPEGStreams;
        } else {
            return;
        }
    }
    out.push_back(t);
}

}  // namespace

// Elementary MPEG video and MPEG audio payload types can come out of FromCaps, but here they give
// empty caps, since the builders know only raw formats for those major types.
GstCaps* ToCaps(const MediaType& t) {
    if (t.majortype == GUID_NULL) return gst_caps_new_any();
    if (t.majortype == MEDIATYPE_Video) return videoCaps(t);
    if (t.majortype == MEDIATYPE_Audio) return audioCaps(t);
    if (t.majortype == MEDIATYPE_Stream) return streamCaps(t);
    if (t.majortype == MEDIATYPE_AUXLine21Data) {
        if (!(t.subtype == GUID_NULL) && !(t.subtype == MEDIASUBTYPE_Line21_GOPPacket))
            return gst_caps_new_empty();
        return gst_caps_new_simple("application/x-tvs-line21", "packet", G_TYPE_STRING, "gop", nullptr);
    }
    return gst_caps_new_empty();
}

std::vector<MediaType> FromCaps(const GstCaps* caps) {
    std::vector<MediaType> out;
    // Null caps, ANY caps and caps with only unknown structures all give an empty vector, so a
    // caller that must tell them apart has to test the caps itself.
    if (!caps || gst_caps_is_any(caps)) return out;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        if (gst_structure_has_name(s, "video/x-raw")) {
            videoTypes(s, out);
        } else if (gst_structure_has_name(s, "audio/x-raw")) {
            audioTypes(s, out);
        } else if (gst_structure_has_name(s, "video/mpeg")) {
            streamTypes(s, out);
        } else if (gst_structure_has_name(s, "audio/mpeg")) {
            MediaType t;
            t.majortype = MEDIATYPE_Audio;
            t.subtype = MEDIASUBTYPE_MPEG1AudioPayload;
            out.push_back(t);
        } else if (gst_structure_has_name(s, "application/x-tvs-line21")) {
            MediaType t;
            t.majortype = MEDIATYPE_AUXLine21Data;
            t.subtype = MEDIASUBTYPE_Line21_GOPPacket;
            t.formattype = FORMAT_None;
            out.push_back(t);
        }
    }
    return out;
}

// Does not check that the caps are fixed: with several alternatives the first one wins. On failure
// *out is left untouched.
bool FromFixedCaps(const GstCaps* caps, MediaType* out) {
    auto types = FromCaps(caps);
    if (types.empty()) return false;
    *out = types.front();
    return true;
}

}  // namespace media
