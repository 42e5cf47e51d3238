/*
 * Declares the MPEG-1 byte layouts and sizes that a SystemMux works with through the MuxSyntax
 * interface. Clocks, buffers and pack order stay in the SystemMux, so one shared syntax object can
 * serve several of them.
 */
#pragma once
// The MPEG-1 system stream: packs of 2324 bytes (12-byte pack header, one 2312-byte packet).

#include "mpeg1System/MuxSyntax.h"
#include "mpeg1System/SystemMux.h"

namespace quenmark {

class SystemStreamSyntax : public MuxSyntax {
  public:
    const char* Name() const override { return "systemEncoder"; }
    uint32_t PackSize() const override { return 2324; }
    uint32_t PackHeaderSize() const override { return 12; }
    double FirstDecodingTime(double scr, double packDuration, uint32_t packsBeforeAudio,
                             double picturePeriod) const override;
    void WritePackHeader(uint8_t* out, double scr, uint32_t muxRate) const override;
    void WriteSystemHeaderPacket(uint8_t* out, bool audioEntry, uint32_t muxRate,
                                 const MuxStreamInfo& info) const override;
    // Must agree with what WritePacketHeader emits without stuffing. Video takes 18 bytes, so a
    // full 2312-byte packet carries 2294 bytes of payload.
    uint32_t PacketOverhead(uint8_t streamId, uint32_t payload) const override;
    uint32_t WritePacketHeader(uint8_t* out, const PacketHeader& header,
                               const MuxStreamInfo& info) const override;
    // The size includes the 6 bytes of start code and length, so it must be at least 7, or 8 with
    // afterPacket.
    void WritePadding(uint8_t* out, uint32_t size, bool afterPacket) const override;
};

const SystemStreamSyntax& systemStreamSyntax();

// One step of the MPEG-1 multiplexer (a SystemMux built on systemStreamSyntax()).
uint32_t systemEncoder(SystemMux& mux, const uint8_t* videoData, uint32_t videoLength,
                       const uint8_t* audioData, uint32_t audioLength, bool videoEnded, bool audioEnded,
                       FileHandle file, uint32_t& needVideo, uint32_t& needAudio);

}  // namespace quenmark
