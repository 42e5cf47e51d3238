// What only the MPEG-1 system stream writes: its pack header, the constrained case, the
// STD fields and the padding forms.

#include "mpeg1System/systemEncoder.h"

#include <gtest/gtest.h>

#include "encoder/mpeg1System/MuxDriver.h"
#include "encoder/mpeg1System/MuxStreamParser.h"
#include "encoder/mpeg1System/SyntheticStreams.h"

using namespace quenmark;

using namespace muxtest;

TEST(SystemStreamSyntax, PackHeaderBytes) {
    uint8_t h[12];
    systemStreamSyntax().WritePackHeader(h, 11681.3, 10743);
    // '0010', SCR 11681 with its markers, then the rate field 10743 * 2 + 0x800001.
    const uint8_t expected[12] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x5B, 0x43, 0x80, 0x53, 0xEF};
    EXPECT_EQ(std::vector<uint8_t>(h, h + 12), std::vector<uint8_t>(expected, expected + 12));
    // The SCR is written modulo 2^33.
    systemStreamSyntax().WritePackHeader(h, SystemMux::kWrap + 11681.3, 10743);
    EXPECT_EQ(std::vector<uint8_t>(h, h + 12), std::vector<uint8_t>(expected, expected + 12));
}

TEST(SystemStreamSyntax, PaddingForms) {
    std::vector<uint8_t> p(2312, 0);
    systemStreamSyntax().WritePadding(p.data(), 2312, false);  // a padding pack: 0x0F, then 0xFF
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 8),
              (std::vector<uint8_t>{0, 0, 1, 0xBE, 0x09, 0x02, 0x0F, 0xFF}));
    EXPECT_EQ(p.back(), 0xFF);
    systemStreamSyntax().WritePadding(p.data(), 20, true);  // after a last packet: 0xFF, 0x0F, 0xFF...
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 9),
              (std::vector<uint8_t>{0, 0, 1, 0xBE, 0x00, 0x0E, 0xFF, 0x0F, 0xFF}));
}

// A constrained stream (at most 1856000 bit/s) sets CSPS and the bound of 46 kB; the packets'
// STD field follows the VBV size.
TEST(SystemStreamSyntax, ConstrainedStream) {
    SystemMux mux(systemStreamSyntax());
    const auto video =
        makeVideo({.bitRateField = 4640, .vbvField = 20, .iSize = 12000, .pSize = 5000, .bSize = 3000});
    const auto audio = makeAudio({.bitRateIndex = 8, .frames = 63});  // 128 kbit/s
    const MuxRun r = drive(mux, systemEncoder, video, audio);
    ASSERT_EQ(r.result, 1u);
    EXPECT_TRUE(mux.Info().constrained);
    const Stream s = parse(r.output, false);
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(s.video, concat(video));
    EXPECT_EQ(s.audio, concat(audio));
    ASSERT_GE(s.packs.size(), 2u);
    EXPECT_TRUE(s.packs[0].systemHeader.csps);
    EXPECT_EQ(s.packs[0].systemHeader.sizeBound, 46u);
    EXPECT_TRUE(s.packs[1].systemHeader.csps);
    const uint32_t packsBeforeAudio = (20 * 2048 + 6144) / 2294;
    for (size_t k = 0; k < s.packs.size(); ++k) {
        for (const Packet& p : s.packs[k].packets) {
            if (p.streamId == 0xE0) {
                EXPECT_EQ(p.stdSize, 20u * 2048 / 1024 + 6);
            }
            if (p.streamId == 0xC0) {
                EXPECT_GE(k, packsBeforeAudio);
            }
        }
    }
}
