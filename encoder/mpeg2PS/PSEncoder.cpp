/*
 * Writes the bytes of MPEG-2 program stream packs: pack header, system header, PES packet header
 * and padding. The syntax object keeps no state; a SystemMux holds a reference to it, and brings
 * the clock, the rate and the buffer to each call. The header writers leave the payload to the
 * caller, and PacketOverhead has to match WritePacketHeader byte for byte, or packs would miss
 * their fixed size.
 */
#include "mpeg2PS/PSEncoder.h"

#include <cmath>
#include <cstring>
#include <new>

namespace quenmark {

namespace {

constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kSystemHeaderStart = 0xBB;

}  // namespace

// The pack duration loses its fraction before the multiplication, so the result can be earlier
// than the MPEG-1 formula gives. With scr 0, a duration of 1198.7, 3 packs and a period of 3003,
// it is 1198 * 5 + 3003 = 8993, not 8996.
double ProgramStreamSyntax::FirstDecodingTime(double scr, double packDuration, uint32_t packsBeforeAudio,
                                              double picturePeriod) const {
    return std::floor(std::trunc(scr) + std::trunc(packDuration) * (packsBeforeAudio + 2) + picturePeriod);
}

void ProgramStreamSyntax::WritePackHeader(uint8_t* out, double scr, uint32_t muxRate) const {
    putStartCode(out, kPackStart);
    const uint64_t base = clock33(scr);
    const double whole = std::floor(scr);
    // The extension counts 300ths of a 90 kHz tick: scr 1000.5 gives 150. The remainder keeps it
    // within 0 to 299.
    const uint32_t ext = scr > 0 ? static_cast<uint32_t>(std::floor((scr - whole) * 300)) % 300 : 0;
    // '01', base 32-30, marker, 29-15, marker, 14-0, marker, 9-bit extension, marker.
    out[4] = static_cast<uint8_t>(0x40 | ((base >> 27) & 0x38) | 0x04 | ((base >> 28) & 0x03));
    out[5] = static_cast<uint8_t>(base >> 20);
    out[6] = static_cast<uint8_t>(((base >> 12) & 0xF8) | 0x04 | ((base >> 13) & 0x03));
    out[7] = static_cast<uint8_t>(base >> 5);
    out[8] = static_cast<uint8_t>(((base << 3) & 0xF8) | 0x04 | ((ext >> 7) & 0x03));
    out[9] = static_cast<uint8_t>((ext << 1) | 1);
    // program_mux_rate and two markers, then five reserved bits and no pack stuffing.
    out[10] = static_cast<uint8_t>(muxRate >> 14);
    // The rate is split 8, 8 and 6 bits, so it must fit in 22 bits.
    out[11] = static_cast<uint8_t>(muxRate >> 6);
    out[12] = static_cast<uint8_t>((muxRate << 2) | 0x03);
    out[13] = 0xF8;
}

void ProgramStreamSyntax::WriteSystemHeaderPacket(uint8_t* out, bool audioEntry, uint32_t muxRate,
                                                  const MuxStreamInfo&) const {
    uint8_t* p = out;
    putStartCode(p, kSystemHeaderStart);
    // Nine bytes follow the length field: three of rate, three of bounds and flags, three for the
    // single stream entry.
    putU16(p + 4, 9);
    putRateField(p + 6, muxRate);
    const uint32_t audioBound = audioEntry ? 1 : 0;
    const uint32_t videoBound = audioEntry ? 0 : 1;
    p[9] = static_cast<uint8_t>(audioBound << 2);                   // not fixed, not CSPS
    p[10] = static_cast<uint8_t>(0x80 | 0x40 | 0x20 | videoBound);  // audio lock, video lock, marker
    p[11] = 0xFF;
    // Scale 1 counts in 1024 bytes and scale 0 in 128, so audio declares 32 * 128 = 4096 bytes.
    const uint32_t scale = audioEntry ? 0 : 1;
    const uint32_t bound = audioEntry ? 32 : 230;
    p[12] = audioEntry ? kAudioStreamId : kVideoStreamId;
    p[13] = static_cast<uint8_t>(0xC0 | (scale << 5) | ((bound >> 8) & 0x1F));
    p[14] = static_cast<uint8_t>(bound);
    WritePadding(p + 15, PacketArea() - 15, false);
}

uint32_t ProgramStreamSyntax::PacketOverhead(uint8_t streamId, uint32_t payload) const {
    if (streamId == kVideoStreamId) return 6 + 3 + 10;
    // The extra byte for even payloads keeps the packet length odd, like the 2313-byte packet
    // area: payloads of 2298 and 2299 both fill it exactly.
    return 6 + 3 + 5 + (payload % 2 == 0 ? 1 : 0);
}

uint32_t ProgramStreamSyntax::WritePacketHeader(uint8_t* out, const PacketHeader& h,
                                                const MuxStreamInfo&) const {
    const uint32_t fixedData = h.streamId == kVideoStreamId ? 10 : 5 + (h.payload % 2 == 0 ? 1 : 0);
    // This goes into a one-byte field, so fixed data plus stuffing must not exceed 255.
    const uint32_t dataLength = fixedData + h.stuffing;
    uint8_t* p = out + 6;
    p[0] = 0x80;
    p[1] = h.stamps == TimeStamps::PtsDts ? 0xC0 : h.stamps == TimeStamps::Pts ? 0x80 : 0x00;
    p[2] = static_cast<uint8_t>(dataLength);
    p += 3;
    uint32_t stamped = 0;
    if (h.stamps == TimeStamps::PtsDts) {
        putTimeStamp(p, 0x3, h.pts);
        putTimeStamp(p + 5, 0x1, h.dts);
        stamped = 10;
    } else if (h.stamps == TimeStamps::Pts) {
        putTimeStamp(p, 0x2, h.pts);
        stamped = 5;
    }
    // Stamp room that is not used becomes stuffing, so the header size does not depend on the
    // stamps. The subtraction is unsigned: audio reserves only 5 or 6 bytes and must not ask for
    // PtsDts, which writes 10.
    std::memset(p + stamped, 0xFF, dataLength - stamped);
    p += dataLength;
    const uint32_t headerSize = static_cast<uint32_t>(p - out);
    putStartCode(out, h.streamId);
    putU16(out + 4, headerSize - 6 + h.payload);
    return headerSize;
}

// No 0x0F byte is needed here as in MPEG-1, so afterPacket is ignored. The size must be at least
// 6.
void ProgramStreamSyntax::WritePadding(uint8_t* out, uint32_t size, bool) const {
    putStartCode(out, kPaddingStreamId);
    putU16(out + 4, size - 6);
    std::memset(out + 6, 0xFF, size - 6);
}

const ProgramStreamSyntax& programStreamSyntax() {
    // Built in place and never destroyed: stage threads still multiplex while a host's exit()
    // runs the destructors of statics, before the library's unload handler has stopped them. It
    // holds nothing, so an unloaded library leaves nothing behind.
    alignas(ProgramStreamSyntax) static unsigned char storage[sizeof(ProgramStreamSyntax)];
    static const ProgramStreamSyntax& syntax = *new (storage) ProgramStreamSyntax;
    return syntax;
}

uint32_t PSEncoder(SystemMux& mux, const uint8_t* videoData, uint32_t videoLength, const uint8_t* audioData,
                   uint32_t audioLength, bool videoEnded, bool audioEnded, FileHandle file,
                   uint32_t& needVideo, uint32_t& needAudio) {
    return mux.Encode(videoData, videoLength, audioData, audioLength, videoEnded, audioEnded, file, needVideo,
                      needAudio);
}

}  // namespace quenmark
