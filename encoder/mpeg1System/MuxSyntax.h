#pragma once
// What the MPEG-1 system stream and the MPEG-2 program stream write differently: pack header,
// system headers, packet headers and padding. The multiplexer (SystemMux) decides what goes
// into each pack; a syntax only lays the bytes out.

#include <cmath>
#include <cstdint>

namespace quenmark {

inline constexpr uint8_t kVideoStreamId = 0xE0;
inline constexpr uint8_t kAudioStreamId = 0xC0;
inline constexpr uint8_t kPaddingStreamId = 0xBE;

// Payload bytes of a full video and a full audio packet, in both formats.
inline constexpr uint32_t kVideoPayload = 2294;
inline constexpr uint32_t kAudioPayload = 2299;

// What the first sequence header and the first audio frame say about the two streams.
struct MuxStreamInfo {
    double videoBitRate = 0;        // bit/s
    uint32_t vbvSize = 0;           // bytes
    double picturePeriod = 0;       // 90 kHz ticks
    bool constrained = false;       // MPEG-1 only
    double audioBitRate = 0;        // bit/s
    double audioFrameSize = 0;      // bytes, without the padding slot
    double audioFrameDuration = 0;  // 90 kHz ticks
    uint32_t audioBitRateIndex = 0;
};

enum class TimeStamps { None, Pts, PtsDts };

struct PacketHeader {
    uint8_t streamId;
    TimeStamps stamps;
    uint64_t pts;  // 33-bit values
    uint64_t dts;
    uint32_t payload;   // bytes of stream data that follow the header
    uint32_t stuffing;  // stuffing bytes beyond the ones the format always writes
};

class MuxSyntax {
  public:
    virtual ~MuxSyntax() = default;

    // The function name of the multiplexer's own log lines.
    virtual const char* Name() const = 0;
    virtual uint32_t PackSize() const = 0;
    virtual uint32_t PackHeaderSize() const = 0;
    // Decoding time of the first picture and first audio frame; packsBeforeAudio is
    // floor(video buffer limit / 2294).
    virtual double FirstDecodingTime(double scr, double packDuration, uint32_t packsBeforeAudio,
                                     double picturePeriod) const = 0;

    virtual void WritePackHeader(uint8_t* out, double scr, uint32_t muxRate) const = 0;
    // Fills the whole packet area of pack 0 (the video entry) or pack 1 (the audio entry).
    virtual void WriteSystemHeaderPacket(uint8_t* out, bool audioEntry, uint32_t muxRate,
                                         const MuxStreamInfo& info) const = 0;
    // Bytes of a packet before its payload when it carries no extra stuffing.
    virtual uint32_t PacketOverhead(uint8_t streamId, uint32_t payload) const = 0;
    // Writes start code, length and header; returns the bytes written.
    virtual uint32_t WritePacketHeader(uint8_t* out, const PacketHeader& header,
                                       const MuxStreamInfo& info) const = 0;
    // A padding packet of exactly size bytes (at least 8). afterPacket: it completes the pack
    // of a stream's last packet.
    virtual void WritePadding(uint8_t* out, uint32_t size, bool afterPacket) const = 0;

    uint32_t PacketArea() const { return PackSize() - PackHeaderSize(); }
};

// A clock value as the stream carries it: whole ticks of the 33-bit 90 kHz clock.
inline uint64_t clock33(double t) {
    if (!(t > 0)) return 0;
    return static_cast<uint64_t>(std::floor(t)) & ((uint64_t{1} << 33) - 1);
}

// A time stamp field: 4-bit prefix, then bits 32-30, 29-15 and 14-0, each closed by a marker bit.
inline void putTimeStamp(uint8_t* out, uint8_t prefix, uint64_t t) {
    out[0] = static_cast<uint8_t>((prefix << 4) | ((t >> 29) & 0x0E) | 1);
    out[1] = static_cast<uint8_t>(t >> 22);
    out[2] = static_cast<uint8_t>(((t >> 14) & 0xFE) | 1);
    out[3] = static_cast<uint8_t>(t >> 7);
    out[4] = static_cast<uint8_t>(((t << 1) & 0xFE) | 1);
}

inline void putStartCode(uint8_t* out, uint8_t code) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = code;
}

inline void putU16(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
}

// The 24-bit rate field of pack and system headers: a marker, the 22-bit rate, a marker.
inline void putRateField(uint8_t* out, uint32_t muxRate) {
    const uint32_t v = muxRate * 2 + 0x800001;
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
}

}  // namespace quenmark
