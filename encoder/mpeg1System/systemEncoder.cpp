#include "mpeg1System/systemEncoder.h"

#include <cmath>
#include <cstring>
#include <new>

namespace quenmark {

namespace {

constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kSystemHeaderStart = 0xBB;

// STD_buffer_scale and STD_buffer_size as a packet header carries them ('01' first).
void putStdField(uint8_t* out, uint32_t scale, uint32_t size) {
    out[0] = static_cast<uint8_t>(0x40 | (scale << 5) | ((size >> 8) & 0x1F));
    out[1] = static_cast<uint8_t>(size);
}

// The video buffer size of the packet headers, in units of 1024 bytes.
uint32_t videoBufferSizeField(const MuxStreamInfo& info) {
    return info.vbvSize / 1024 + 6;
}

}  // namespace

double SystemStreamSyntax::FirstDecodingTime(double scr, double packDuration, uint32_t packsBeforeAudio,
                                             double picturePeriod) const {
    return std::floor(packsBeforeAudio * packDuration + scr + 2 * packDuration + picturePeriod);
}

void SystemStreamSyntax::WritePackHeader(uint8_t* out, double scr, uint32_t muxRate) const {
    putStartCode(out, kPackStart);
    putTimeStamp(out + 4, 0x2, clock33(scr));
    putRateField(out + 9, muxRate);
}

void SystemStreamSyntax::WriteSystemHeaderPacket(uint8_t* out, bool audioEntry, uint32_t muxRate,
                                                 const MuxStreamInfo& info) const {
    uint8_t* p = out;
    putStartCode(p, kSystemHeaderStart);
    putU16(p + 4, 9);
    putRateField(p + 6, muxRate);
    const uint32_t audioBound = audioEntry ? 1 : 0;
    const uint32_t videoBound = audioEntry ? 0 : 1;
    p[9] = static_cast<uint8_t>((audioBound << 2) | (0 << 1) | (info.constrained ? 1 : 0));
    p[10] = static_cast<uint8_t>(0x80 | 0x40 | 0x20 | videoBound);  // audio lock, video lock, marker
    p[11] = 0xFF;
    // Stream entry: id, '11', buffer bound scale, 13-bit size bound.
    const uint32_t scale = audioEntry ? 0 : 1;
    const uint32_t bound = audioEntry ? 32 : (info.constrained ? 46 : 230);
    p[12] = audioEntry ? kAudioStreamId : kVideoStreamId;
    p[13] = static_cast<uint8_t>(0xC0 | (scale << 5) | ((bound >> 8) & 0x1F));
    p[14] = static_cast<uint8_t>(bound);
    // Padding to the end of the pack: length 2291, 0x0F, then 0xFF bytes.
    WritePadding(p + 15, PacketArea() - 15, false);
}

uint32_t SystemStreamSyntax::PacketOverhead(uint8_t streamId, uint32_t payload) const {
    if (streamId == kVideoStreamId) return 6 + 12;
    // Audio packets keep an even length: an even payload gets one more stuffing byte.
    return 6 + 7 + (payload % 2 == 0 ? 1 : 0);
}

uint32_t SystemStreamSyntax::WritePacketHeader(uint8_t* out, const PacketHeader& h,
                                               const MuxStreamInfo& info) const {
    uint8_t* p = out + 6;
    auto stuff = [&p](uint32_t n) {
        std::memset(p, 0xFF, n);
        p += n;
    };
    if (h.streamId == kVideoStreamId) {
        switch (h.stamps) {
            case TimeStamps::PtsDts:
                stuff(h.stuffing);
                putStdField(p, 1, videoBufferSizeField(info));
                putTimeStamp(p + 2, 0x3, h.pts);
                putTimeStamp(p + 7, 0x1, h.dts);
                p += 12;
                break;
            case TimeStamps::Pts:
                stuff(5 + h.stuffing);
                putStdField(p, 1, videoBufferSizeField(info));
                putTimeStamp(p + 2, 0x2, h.pts);
                p += 7;
                break;
            case TimeStamps::None:
                stuff(9 + h.stuffing);
                putStdField(p, 1, videoBufferSizeField(info));
                p[2] = 0x0F;
                p += 3;
                break;
        }
    } else {
        stuff((h.payload % 2 == 0 ? 1 : 0) + h.stuffing);
        if (h.stamps != TimeStamps::None) {
            putStdField(p, 0, 32);
            putTimeStamp(p + 2, 0x2, h.pts);
            p += 7;
        } else {
            stuff(4);
            putStdField(p, 0, 32);
            p[2] = 0x0F;
            p += 3;
        }
    }
    const uint32_t headerSize = static_cast<uint32_t>(p - out);
    putStartCode(out, h.streamId);
    putU16(out + 4, headerSize - 6 + h.payload);
    return headerSize;
}

void SystemStreamSyntax::WritePadding(uint8_t* out, uint32_t size, bool afterPacket) const {
    putStartCode(out, kPaddingStreamId);
    putU16(out + 4, size - 6);
    uint8_t* p = out + 6;
    if (afterPacket) *p++ = 0xFF;
    *p++ = 0x0F;
    std::memset(p, 0xFF, size - static_cast<uint32_t>(p - out));
}

const SystemStreamSyntax& systemStreamSyntax() {
    // Built in place and never destroyed: stage threads still multiplex while a host's exit()
    // runs the destructors of statics, before the library's unload handler has stopped them. It
    // holds nothing, so an unloaded library leaves nothing behind.
    alignas(SystemStreamSyntax) static unsigned char storage[sizeof(SystemStreamSyntax)];
    static const SystemStreamSyntax& syntax = *new (storage) SystemStreamSyntax;
    return syntax;
}

uint32_t systemEncoder(SystemMux& mux, const uint8_t* videoData, uint32_t videoLength,
                       const uint8_t* audioData, uint32_t audioLength, bool videoEnded, bool audioEnded,
                       FileHandle file, uint32_t& needVideo, uint32_t& needAudio) {
    return mux.Encode(videoData, videoLength, audioData, audioLength, videoEnded, audioEnded, file, needVideo,
                      needAudio);
}

}  // namespace quenmark
