/*
 * Checks the layer II audio encoder from its small steps up to whole frames: scale factor choice,
 * sharing and quantising first, then set-up, frame sizes, padding and bit allocation. The tests
 * that get frames out clear the analysis buffers, call encode_init for a rate pair, and then pass
 * encodeFrame one frame of interleaved stereo at a time. The same AudioEncoder must serve
 * consecutive frames, because the filter history and the padding count live in it. After a call it
 * also holds the scale factors, allocation and leftover bits of that frame, which the allocation
 * tests read directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audioEncoder/audioEncoder.h"
#include "encoder/audioEncoder/AudioTestSupport.h"

using namespace quenmark;

namespace {

using audiotest::LogCapture;

// The peak is taken relative to 32768 and the table falls as the index rises, so the right index
// is the last one whose value still covers the peak. For 40000 the ratio is 1.2207, which index 2
// covers and index 3, at 1.0, does not.
TEST(ScaleFactor, IndexIsTheSmallestTableValueNotBelowThePeak) {
    struct Case {
        double maxAbs;
        int index;
    } cases[] = {
        {32767.0, 3},  // full-scale square wave: m just below 1.0, one doubling
        {32768.0, 3}, {0.0, 62}, {16384.0, 6}, {40000.0, 2}, {65535.0, 0}, {1e-6, 62},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleFactorIndex(c.maxAbs), c.index) << c.maxAbs;
    // Every index is the largest whose value is not below m.
    for (double maxAbs = 1.0; maxAbs < 65536.0; maxAbs *= 1.0137) {
        // The factor 1.0137 gives many peaks between neighbouring table values, so both sides of
        // each step are tried.
        const double m = maxAbs / 32768.0;
        const int i = scaleFactorIndex(maxAbs);
        ASSERT_GE(kScaleFactor[i], m) << maxAbs;
        // Index 62 is the end of the range, where silence also lands, so there is no next entry to
        // compare.
        if (i < 62) {
            ASSERT_LT(kScaleFactor[i + 1], m) << maxAbs;
        }
    }
}

// selectScfsi returns the sharing code and rewrites the three indices in place. Code 0 keeps all
// three, 1 shares between the first two parts, 2 uses one for all, and 3 shares between the last
// two. The shared index is the smallest of its group: {20, 10, 9} gives code 3 and becomes {20, 9,
// 9}.
TEST(Scfsi, ClassPairsAndIndexChanges) {
    struct Case {
        int in[3];
        int scfsi;
        int out[3];
    } cases[] = {
        {{10, 11, 12}, 2, {10, 10, 10}},  // d1 = d2 = -2.0069 dB
        {{10, 10, 10}, 2, {10, 10, 10}}, {{10, 20, 30}, 0, {10, 20, 30}}, {{10, 11, 20}, 1, {10, 10, 20}},
        {{20, 10, 10}, 3, {20, 10, 10}}, {{20, 10, 9}, 3, {20, 9, 9}},    {{10, 10, 20}, 2, {10, 10, 10}},
        {{30, 20, 10}, 0, {30, 20, 10}}, {{20, 20, 10}, 1, {20, 20, 10}},
    };
    for (const auto& c : cases) {
        // Works on a copy, since the call overwrites its argument and the failure message still
        // needs the input.
        int s[3] = {c.in[0], c.in[1], c.in[2]};
        EXPECT_EQ(selectScfsi(s), c.scfsi) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_EQ(s[0], c.out[0]);
        EXPECT_EQ(s[1], c.out[1]);
        EXPECT_EQ(s[2], c.out[2]);
    }
    // A shared scale factor is never smaller than the part's own: no scaled sample exceeds 1.
    for (int a = 0; a < 63; a += 2)
        for (int b = 0; b < 63; b += 3)
            for (int c = 0; c < 63; c += 5) {
                int s[3] = {a, b, c};
                selectScfsi(s);
                // A smaller index means a larger scale factor, so "not smaller than its own" reads
                // as less-or-equal on the indices.
                ASSERT_LE(s[0], a);
                ASSERT_LE(s[1], b);
                ASSERT_LE(s[2], c);
            }
}

// A sent scale factor costs 6 bits, so three, two, one and two of them give 18, 12, 6 and 12. The
// log is compared as a whole, which also shows that the four valid codes write nothing.
TEST(Scfsi, SizeOfAnUnknownSelectionIsLogged) {
    LogCapture log;
    EXPECT_EQ(sfsize(0), 18);
    EXPECT_EQ(sfsize(1), 12);
    EXPECT_EQ(sfsize(2), 6);
    EXPECT_EQ(sfsize(3), 12);
    EXPECT_EQ(sfsize(4), -2);
    EXPECT_EQ(log.text(), "ERROR in sfsize: Error in determining SCFSI\r\n\r\n");
}

TEST(Quantize, BothFormsAreHalfTheStepsTimesOnePlusS) {
    for (const QuantClass& q : kQuantClasses) {
        for (int k = -1000; k <= 1000; ++k) {
            // The factor keeps s strictly inside -1 to 1. At s = 1.0 the plain formula would give
            // q.steps itself, one more than the clamped result tested below.
            const double s = k / 1000.0 * 0.999999;
            const uint32_t v = quantizeSample(s, q);
            ASSERT_EQ(v, static_cast<uint32_t>(std::floor(q.steps * (1.0 + s) / 2.0))) << q.steps << " " << s;
        }
        // Full scale and beyond stay on the last step: never the all-ones code.
        EXPECT_EQ(quantizeSample(1.0, q), q.steps - 1u);
        EXPECT_EQ(quantizeSample(1.5, q), q.steps - 1u);
        EXPECT_EQ(quantizeSample(-1.0, q), 0u);
    }
}

TEST(EncodeInit, TablesAndBitsPerRate) {
    struct Case {
        int bitrateIndex, samplingIndex, sblimit, allocBits, available;
    } cases[] = {
        {11, 1, 27, 176, 672 * 8 - 32}, {11, 0, 30, 188, 731 * 8 - 32}, {11, 2, 30, 188, 1008 * 8 - 32},
        {4, 1, 8, 52, 192 * 8 - 32},    {6, 0, 8, 52, 313 * 8 - 32},    {4, 2, 12, 76, 288 * 8 - 32},
        {6, 2, 12, 76, 432 * 8 - 32},   {7, 0, 27, 176, 365 * 8 - 32},  {9, 2, 27, 176, 720 * 8 - 32},
        {10, 1, 27, 176, 576 * 8 - 32}, {10, 0, 30, 188, 626 * 8 - 32}, {14, 1, 27, 176, 1152 * 8 - 32},
    };
    for (const auto& c : cases) {
        for (int protection = 0; protection <= 1; ++protection) {
            AudioEncoder enc;
            ASSERT_EQ(encode_init(enc, c.bitrateIndex, protection, 0, c.samplingIndex), 0);
            EXPECT_EQ(enc.sblimit, c.sblimit) << c.bitrateIndex << "/" << c.samplingIndex;
            EXPECT_EQ(enc.allocBits, c.allocBits) << c.bitrateIndex << "/" << c.samplingIndex;
            // A protection bit of 0 means that a 16-bit CRC follows the 32-bit header, so those
            // bits are lost to the audio: 5344 become 5328 at index 11 and 48 kHz.
            EXPECT_EQ(enc.availableBits, c.available - (protection ? 0 : 16)) << c.bitrateIndex;
            EXPECT_EQ(enc.header.sblimit, c.sblimit);
            EXPECT_EQ(enc.header.protectionBit, protection);
        }
    }
}

TEST(EncodeInit, RefusesWhatItCannotCodeWithALogLine) {
    struct Case {
        int bitrateIndex, samplingIndex;
        const char* line;
    } cases[] = {
        {1, 1, "ERROR in encode_init: For audio bitrate = 32 kbps, mode must be MONO\r\n\r\n"},
        {2, 0, "ERROR in encode_init: For audio bitrate = 48 kbps, mode must be MONO\r\n\r\n"},
        {3, 2, "ERROR in encode_init: For audio bitrate = 56 kbps, mode must be MONO\r\n\r\n"},
        {5, 1, "ERROR in encode_init: For audio bitrate = 80 kbps, mode must be MONO\r\n\r\n"},
        {0, 1, "ERROR in encode_init: Incorrect audio bitrate\r\n\r\n"},
        {15, 1, "ERROR in encode_init: Incorrect audio bitrate\r\n\r\n"},
        {11, 3, "ERROR in encode_init: Incorrect audio sampling frequency\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the text can be compared with exactly one line.
        LogCapture log;
        AudioEncoder enc;
        EXPECT_EQ(encode_init(enc, c.bitrateIndex, 1, 0, c.samplingIndex), -4);
        EXPECT_EQ(log.text(), c.line);
    }
}

// Encodes frames of a signal and returns their sizes.
std::vector<int> frameSizes(int bitrateIndex, int samplingIndex, int protection, int frames) {
    // One encoder for the whole run: a fresh one per frame would restart the padding cycle each
    // time.
    AudioEncoder enc;
    clearAnalysisBuffers(enc);
    EXPECT_EQ(encode_init(enc, bitrateIndex, protection, 0, samplingIndex), 0);
    // The tone is computed for 48 kHz whatever samplingIndex says; that moves its pitch but not
    // the frame sizes.
    const auto pcm = audiotest::tone(static_cast<size_t>(frames) * kSamplesPerFrame, 48000.0, 440.0);
    const auto extra = audiotest::noise(static_cast<size_t>(frames) * kSamplesPerFrame, 7, 3000);
    // The peaks add up to at most 16000 + 3000 = 19000, so the sum fits in 16 bits.
    std::vector<int16_t> mixed(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        mixed[i] = static_cast<int16_t>(pcm[i] + extra[i]);
    std::vector<uint8_t> out(frameBufferSize(bitrateIndex, samplingIndex));
    std::vector<int> sizes;
    for (int f = 0; f < frames; ++f) {
        const int n = encodeFrame(enc, mixed.data() + 2 * kSamplesPerFrame * f, kSamplesPerFrame, 2,
                                  out.data(), static_cast<int>(out.size()));
        EXPECT_GT(n, 4);
        // EXPECT_GT only records the failure. Leaving here avoids checking a header that was not
        // written and keeps an error code out of the sizes.
        if (n < 4) break;
        // Sync, MPEG-1, layer II, protection, rate, frequency, the padding bit that the size says.
        EXPECT_EQ(out[0], 0xFF);
        EXPECT_EQ(out[1], 0xFC | protection);
        EXPECT_EQ(out[2] >> 4, bitrateIndex);
        EXPECT_EQ((out[2] >> 2) & 3, samplingIndex);
        EXPECT_EQ((out[2] >> 1) & 1, n - frameSizeBits(bitrateIndex, samplingIndex) / 8);
        EXPECT_EQ(out[3], 0x04);  // stereo, no extension, copy 0, original 1, no emphasis
        // At 384 kbit/s and 32 kHz the 200 allocation steps can end before the budget is used.
        if (bitrateIndex != 14 || samplingIndex != 2) {
            EXPECT_LE(enc.leftoverBits, kMaxLeftover)
                << bitrateIndex << "/" << samplingIndex << " frame " << f;
        }
        sizes.push_back(n);
    }
    return sizes;
}

TEST(FramePacking, EveryFrameHasTheFrameSizeOfItsRate) {
    // The bitrate indices that encode_init accepts here; 1, 2, 3 and 5 are refused as mono only, 0
    // and 15 as no bitrate.
    const int rates[] = {4, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (int samplingIndex = 0; samplingIndex < 3; ++samplingIndex)
        for (int bitrateIndex : rates)
            for (int protection = 0; protection <= 1; ++protection) {
                const auto sizes = frameSizes(bitrateIndex, samplingIndex, protection, 4);
                const int base = frameSizeBits(bitrateIndex, samplingIndex) / 8;
                // At 48 and 32 kHz, 144 x rate / frequency is a whole number of bytes, so a padded
                // frame is allowed only at 44.1 kHz.
                for (int n : sizes)
                    EXPECT_TRUE(n == base || (samplingIndex == 0 && n == base + 1))
                        << bitrateIndex << "/" << samplingIndex << ": " << n;
            }
    EXPECT_EQ(frameSizes(11, 1, 1, 3), (std::vector<int>{672, 672, 672}));
}

TEST(FramePacking, PaddingCycleAt44100) {
    // 98 frames are two padding cycles. 144 x 224000 / 44100 leaves a remainder of 18900, and
    // 18900 x 49 / 44100 = 21 padded frames per cycle.
    const auto sizes = frameSizes(11, 0, 1, 98);  // 224 kbit/s
    ASSERT_EQ(sizes.size(), 98u);
    EXPECT_EQ(sizes[0], 731);
    EXPECT_EQ(sizes[1], 731);
    EXPECT_EQ(sizes[2], 732);  // target floor(21 x 3 / 49) = 1
    for (int cycle = 0; cycle < 2; ++cycle) {
        // Counting restarts with each cycle, so the second 49 frames must repeat the pattern of
        // the first.
        int padded = 0;
        for (int k = 0; k < 49; ++k) {
            const int n = sizes[cycle * 49 + k];
            EXPECT_TRUE(n == 731 || n == 732);
            padded += n == 732;
            // The padded count follows floor(21 (k + 1) / 49) frame by frame.
            EXPECT_EQ(padded, 21 * (k + 1) / 49) << cycle << "/" << k;
        }
    }
    // Every rate: P padded frames per 49, P = (144 x rate mod 44100) x 49 / 44100.
    const int perCycle[15] = {0, 24, 36, 42, 48, 11, 23, 35, 47, 22, 46, 21, 45, 44, 43};
    // Index 4 is 64 kbit/s: 9216000 mod 44100 = 43200, which gives 48 padded frames of 49. These
    // runs carry the CRC, which must not change the frame size.
    for (int bitrateIndex : {4, 6, 9, 14}) {
        const auto s = frameSizes(bitrateIndex, 0, 0, 49);
        const int base = frameSizeBits(bitrateIndex, 0) / 8;
        int padded = 0;
        for (int n : s)
            padded += n == base + 1;
        EXPECT_EQ(padded, perCycle[bitrateIndex]) << bitrateIndex;
    }
}

TEST(BitAllocation, SilentFrame) {
    AudioEncoder enc;
    clearAnalysisBuffers(enc);
    ASSERT_EQ(encode_init(enc, 11, 1, 0, 1), 0);
    std::vector<int16_t> silence(2 * kSamplesPerFrame, 0);
    std::vector<uint8_t> out(frameBufferSize(11, 1));
    ASSERT_EQ(encodeFrame(enc, silence.data(), kSamplesPerFrame, 2, out.data(), static_cast<int>(out.size())),
              672);
    int lo = 99, hi = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int sb = 0; sb < enc.sblimit; ++sb) {
            for (int part = 0; part < 3; ++part)
                EXPECT_EQ(enc.scfIndex[ch][sb][part], 62);
            // Three equal indices are sent once, which is code 2.
            EXPECT_EQ(enc.scfsi[ch][sb], 2);
            lo = std::min(lo, enc.allocation[ch][sb]);
            hi = std::max(hi, enc.allocation[ch][sb]);
        }
    // Equal energies: the bits go round every subband of both channels.
    EXPECT_GE(lo, 1);
    EXPECT_LE(hi - lo, 1);
    EXPECT_LE(enc.leftoverBits, kMaxLeftover);
}

TEST(BitAllocation, LouderSubbandsGetMoreBits) {
    AudioEncoder enc;
    clearAnalysisBuffers(enc);
    ASSERT_EQ(encode_init(enc, 8, 1, 0, 1), 0);  // 128 kbit/s
    const auto pcm = audiotest::tone(2 * kSamplesPerFrame, 48000.0, 1000.0, 20000.0);
    std::vector<uint8_t> out(frameBufferSize(8, 1));
    // The allocation checked below is that of the second frame, when the filter history already
    // holds the tone instead of silence.
    for (int f = 0; f < 2; ++f)
        ASSERT_GT(encodeFrame(enc, pcm.data() + 2 * kSamplesPerFrame * f, kSamplesPerFrame, 2, out.data(),
                              static_cast<int>(out.size())),
                  0);
    // 1 kHz lies in subband 1 (750 Hz wide bands at 48 kHz).
    for (int sb = 4; sb < enc.sblimit; ++sb)
        EXPECT_GT(enc.allocation[0][1], enc.allocation[0][sb]) << sb;
    EXPECT_GE(enc.allocation[0][1], enc.allocation[1][1]);  // the right channel is 6 dB lower
}

TEST(BitAllocation, NoIndexOutgrowsItsField) {
    // The low-rate tables end below 65535 steps: a loud low tone fills subband 0 up to the
    // last index that its 4-bit field holds, and no further.
    for (int samplingIndex : {0, 1, 2}) {
        AudioEncoder enc;
        clearAnalysisBuffers(enc);
        ASSERT_EQ(encode_init(enc, 6, 1, 0, samplingIndex), 0);  // 96 kbit/s: B.2c or B.2d
        // Built for 48 kHz, the tone lies at 200/750 of the first subband's width, and stays
        // inside it at the other rates too.
        const auto pcm = audiotest::tone(3 * kSamplesPerFrame, 48000.0, 200.0, 30000.0);
        std::vector<uint8_t> out(frameBufferSize(6, samplingIndex));
        int top = 0;
        for (int f = 0; f < 3; ++f) {
            ASSERT_GT(encodeFrame(enc, pcm.data() + 2 * kSamplesPerFrame * f, kSamplesPerFrame, 2, out.data(),
                                  static_cast<int>(out.size())),
                      0);
            for (int ch = 0; ch < 2; ++ch)
                for (int sb = 0; sb < enc.sblimit; ++sb) {
                    // A field of nbal bits holds indices up to 2^nbal - 1, so 4 bits end at 15.
                    ASSERT_LT(enc.allocation[ch][sb], 1 << enc.allocTable->nbal[sb]) << sb;
                    top = std::max(top, enc.allocation[ch][sb]);
                }
        }
        // Reaching 15 exactly shows that the limit was really met, so the check above did not pass
        // merely for lack of bits.
        EXPECT_EQ(top, 15) << samplingIndex;
    }
}

TEST(FrameEncoder, RefusesAShortOutputBuffer) {
    AudioEncoder enc;
    clearAnalysisBuffers(enc);
    ASSERT_EQ(encode_init(enc, 11, 1, 0, 1), 0);
    // One byte less than the 672 that this rate needs.
    std::vector<uint8_t> out(671);
    std::vector<int16_t> pcm(2 * kSamplesPerFrame, 0);
    EXPECT_EQ(encodeFrame(enc, pcm.data(), kSamplesPerFrame, 2, out.data(), 671), -1);
    AudioEncoder uninitialised;
    EXPECT_EQ(encodeFrame(uninitialised, pcm.data(), kSamplesPerFrame, 2, out.data(), 671), -1);
}

}  // namespace
