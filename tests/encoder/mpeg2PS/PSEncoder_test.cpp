// What only the MPEG-2 program stream writes: its pack header with the SCR extension, system
// headers without CSPS, and PES headers.

#include "mpeg2PS/PSEncoder.h"

#include <gtest/gtest.h>

#include "encoder/mpeg1System/MuxDriver.h"
#include "encoder/mpeg1System/MuxStreamParser.h"
#include "encoder/mpeg1System/SyntheticStreams.h"

using namespace quenmark;

using namespace muxtest;

TEST(ProgramStreamSyntax, PackHeaderCarriesScrBaseAndExtension) {
    std::vector<uint8_t> b(2327 + 4, 0);
    programStreamSyntax().WritePackHeader(b.data(), 12345.5, 10757);
    EXPECT_EQ(b[13], 0xF8);
    // Let the test reader decode it inside a whole pack.
    programStreamSyntax().WritePadding(b.data() + 14, 2327 - 14, false);
    b[2327 + 2] = 1;
    b[2327 + 3] = 0xB9;
    const Stream s = parse(b, true);
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(s.packs.size(), 1u);
    EXPECT_EQ(s.packs[0].scrBase, 12345u);
    EXPECT_EQ(s.packs[0].scrExtension, 150u);
    EXPECT_EQ(s.packs[0].muxRate, 10757u);
    // Base modulo 2^33, the extension from the fraction.
    programStreamSyntax().WritePackHeader(b.data(), SystemMux::kWrap + 7.25, 10757);
    const Stream w = parse(b, true);
    ASSERT_TRUE(w.ok()) << w.error;
    EXPECT_EQ(w.packs[0].scrBase, 7u);
    EXPECT_EQ(w.packs[0].scrExtension, 75u);
}

// A low bit rate does not make a program stream constrained; the PES headers have the
// fixed header data lengths: 10 for video, 5 for audio.
TEST(ProgramStreamSyntax, SystemAndPesHeaders) {
    SystemMux mux(programStreamSyntax());
    const auto video =
        makeVideo({.bitRateField = 4640, .vbvField = 20, .iSize = 12000, .pSize = 5000, .bSize = 3000});
    const auto audio = makeAudio({.bitRateIndex = 8, .frames = 63});
    const MuxRun r = drive(mux, PSEncoder, video, audio);
    ASSERT_EQ(r.result, 1u);
    const Stream s = parse(r.output, true);
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(s.video, concat(video));
    EXPECT_EQ(s.audio, concat(audio));
    EXPECT_FALSE(s.packs[0].systemHeader.csps);
    EXPECT_EQ(s.packs[0].systemHeader.sizeBound, 230u);
    EXPECT_EQ(s.packs[0].packets[0].streamId, 0xBE);
    for (size_t k = 0; k + 1 < s.packs.size(); ++k) {
        for (const Packet& p : s.packs[k].packets) {
            if (p.streamId == 0xE0) {
                EXPECT_EQ(p.payloadOffset - p.offset, 19u);
            }
            if (p.streamId == 0xC0) {
                EXPECT_EQ(p.payloadOffset - p.offset, 14u);
            }
        }
    }
}
