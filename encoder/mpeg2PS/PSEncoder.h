#pragma once
// The MPEG-2 program stream: packs of 2327 bytes (14-byte pack header, one 2313-byte PES packet),
// built by the same multiplexer as the MPEG-1 system stream.

#include "mpeg1System/MuxSyntax.h"
#include "mpeg1System/SystemMux.h"

namespace quenmark {

class ProgramStreamSyntax : public MuxSyntax {
  public:
    const char* Name() const override { return "PSEncoder"; }
    uint32_t PackSize() const override { return 2327; }
    uint32_t PackHeaderSize() const override { return 14; }
    double FirstDecodingTime(double scr, double packDuration, uint32_t packsBeforeAudio,
                             double picturePeriod) const override;
    void WritePackHeader(uint8_t* out, double scr, uint32_t muxRate) const override;
    void WriteSystemHeaderPacket(uint8_t* out, bool audioEntry, uint32_t muxRate,
                                 const MuxStreamInfo& info) const override;
    uint32_t PacketOverhead(uint8_t streamId, uint32_t payload) const override;
    uint32_t WritePacketHeader(uint8_t* out, const PacketHeader& header,
                               const MuxStreamInfo& info) const override;
    void WritePadding(uint8_t* out, uint32_t size, bool afterPacket) const override;
};

const ProgramStreamSyntax& programStreamSyntax();

// One step of the MPEG-2 multiplexer (a SystemMux built on programStreamSyntax()).
uint32_t PSEncoder(SystemMux& mux, const uint8_t* videoData, uint32_t videoLength, const uint8_t* audioData,
                   uint32_t audioLength, bool videoEnded, bool audioEnded, FileHandle file,
                   uint32_t& needVideo, uint32_t& needAudio);

}  // namespace quenmark
