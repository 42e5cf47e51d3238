/*
 * Turns 1152 stereo sample pairs into one MPEG audio Layer II frame. encode_init fixes the rates,
 * the allocation table and the bit budget once; encodeFrame then runs the steps on the shared
 * AudioEncoder: subband filter, scale factors, bit allocation, scaling, quantising, padding,
 * checksum and packing. Each step reads what earlier ones left in that struct, and some overwrite
 * it in place, so their order is fixed. Sample history and padding count carry over between
 * frames, so one AudioEncoder serves one stream at a time.
 */
#include "audioEncoder/audioEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "audioEncoder/analysisKernels.h"
#include "audioEncoder/layer2BitRates.h"
#include "audioEncoder/samplingFrequencies.h"
#include "systemCalls/logfile.h"

namespace quenmark {

// Makes the filter history silent. encode_init does not touch these buffers, so without this call
// a new stream's first frame would be filtered together with the end of the previous one.
void clearAnalysisBuffers(AudioEncoder& enc) {
    std::memset(enc.analysis, 0, sizeof enc.analysis);
}

// Rounds down and leaves out the padding byte: 192 kbps at 44100 Hz gives 192000 * 1152 / 44100 =
// 5015 bits. Indices outside 1..14 and 0..2 give 0 instead of reading past the tables.
int frameSizeBits(int bitrateIndex, int samplingIndex) {
    if (bitrateIndex < 1 || bitrateIndex > 14 || samplingIndex < 0 || samplingIndex > 2) return 0;
    return static_cast<int>(layer2BitRateKbps[bitrateIndex] * 1000 * kSamplesPerFrame /
                            samplingFrequencyHz[samplingIndex]);
}

int frameBufferSize(int bitrateIndex, int samplingIndex) {
    const int bits = frameSizeBits(bitrateIndex, samplingIndex);
    // Rounds up to whole bytes, then to a multiple of 8. The 5015 bits above become 627 bytes and
    // then 632, which also holds the 627 bytes of a padded frame.
    return ((bits + 7) / 8 + 7) & ~7;
}

int encode_init(AudioEncoder& enc, int bitrateIndex, int protectionBit, int mode, int samplingIndex) {
    enc.frameCounter = 0;
    enc.paddedCount = 0;
    if (bitrateIndex < 1 || bitrateIndex > 14) {
        printError("encode_init", "Incorrect audio bitrate\n");
        return -4;
    }
    if (samplingIndex < 0 || samplingIndex > 2) {
        printError("encode_init", "Incorrect audio sampling frequency\n");
        return -4;
    }
    const int kbps = static_cast<int>(layer2BitRateKbps[bitrateIndex]);
    // The encoder codes two channels; these rates are allowed only for one.
    if (kbps == 32 || kbps == 48 || kbps == 56 || kbps == 80) {
        printError("encode_init", "For audio bitrate = %d kbps, mode must be MONO\n", kbps);
        return -4;
    }

    // The table depends on the total rate of both channels and the sampling rate. The low rates 64
    // and 96 are taken out first, so the second test sees 112 kbps and above.
    const AllocTable* table;
    if (kbps == 64 || kbps == 96)
        table = samplingIndex == 2 ? &kAllocTableD : &kAllocTableC;
    else if (kbps <= 160 || samplingIndex == 1)
        table = &kAllocTableA;
    else
        table = &kAllocTableB;

    enc.bitrate = kbps * 1000;
    enc.samplingFrequency = static_cast<int>(samplingFrequencyHz[samplingIndex]);
    enc.allocTable = table;
    enc.sblimit = table->sblimit;
    enc.allocBits = table->allocBitsStereo;
    enc.channels = kAudioChannels;
    // Dividing by 8 * samplingFrequency before multiplying by 8 drops the part byte, so the budget
    // is whole bytes less the 32 header bits and, when protectionBit is 0, the 16 checksum bits.
    // For 192 kbps at 44100 Hz that is 626 * 8 - 32 = 4976, or 4960 with the checksum. A padding
    // byte is not counted; bitstreamPack adds it on top.
    enc.availableBits =
        enc.bitrate * kSamplesPerFrame / (8 * enc.samplingFrequency) * 8 - 32 - (protectionBit == 0 ? 16 : 0);

    AudioFrameHeader& h = enc.header;
    h = AudioFrameHeader{};
    h.protectionBit = protectionBit ? 1 : 0;
    h.bitrateIndex = bitrateIndex;
    h.samplingIndex = samplingIndex;
    (void)mode;  // always stereo (0): the only mode this encoder codes
    h.sblimit = enc.sblimit;
    return 0;
}

// Places the new samples behind the history without filtering them. A short input is completed
// with zeros, so old samples can't stay in the buffer, and a single channel is copied to both
// sides because the later steps code two.
void preemph(AudioEncoder& enc, const int16_t* pcm, int samples, int channels) {
    samples = std::clamp(samples, 0, kSamplesPerFrame);
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        double left = 0.0, right = 0.0;
        if (i < samples) {
            left = pcm[i * channels];
            right = channels > 1 ? pcm[i * channels + 1] : left;
        }
        enc.analysis[0][kHistorySamples + i] = left;
        enc.analysis[1][kHistorySamples + i] = right;
    }
}

namespace {

// 1 / (2 cos(pi (2i + 1) / (2n))) for the odd halves of the DCT-III factorisation.
struct DctFactors {
    // Row 0 is not filled, because the transform of size 1 needs no factor. The row for n = 2
    // holds one value, 0.5 / cos(pi / 4) = 0.7071.
    double inv2cos[6][16];  // by log2(n), n = 2..32
    DctFactors() {
        for (int lg = 1; lg <= 5; ++lg) {
            const int n = 1 << lg;
            for (int i = 0; i < n / 2; ++i)
                inv2cos[lg][i] = 0.5 / std::cos(M_PI * (2 * i + 1) / (2.0 * n));
        }
    }
};

const DctFactors& dctFactors() {
    // Built on the first call and shared afterwards; the language makes this initialisation
    // thread-safe.
    static const DctFactors factors;
    return factors;
}

// out[i] = sum over m < N of in[m] cos(pi (2i + 1) m / (2N)), N a power of two up to 32:
// split into the even inputs and the folded odd inputs, each a DCT-III of half the size.
template <int N, int LG>
void dct3(const double* in, double* out, const DctFactors& f) {
    if constexpr (N == 1) {
        out[0] = in[0];
    } else {
        constexpr int h = N / 2;
        double even[h], odd[h], evenOut[h], oddOut[h];
        for (int j = 0; j < h; ++j) {
            even[j] = in[2 * j];
            // Multiplying the odd half by 2 cos(t) turns each cos((2j + 1)t) into cos(2jt) +
            // cos((2j + 2)t), so neighbouring odd inputs add up to a half-size transform. The last
            // input's extra term falls on cos(Nt), which is 0 at these angles. inv2cos divides the
            // factor out again below.
            odd[j] = in[2 * j + 1] + (j > 0 ? in[2 * j - 1] : 0.0);
        }
        dct3<h, LG - 1>(even, evenOut, f);
        dct3<h, LG - 1>(odd, oddOut, f);
        for (int i = 0; i < h; ++i) {
            const double o = oddOut[i] * f.inv2cos[LG][i];
            out[i] = evenOut[i] + o;
            // At the mirrored output the even cosines are equal and the odd ones change sign, so
            // one product serves two outputs. For N = 2 the results are in[0] + 0.7071 in[1] and
            // in[0] - 0.7071 in[1].
            out[N - 1 - i] = evenOut[i] - o;
        }
    }
}

}  // namespace

// Filters one channel: each block of 32 new samples gives one sample in each of the 32 subbands.
// Windowing reaches 511 samples back from the newest, so block 0 needs 480 samples of history in
// front of the frame.
void afilter3(const double* buffer, double (*subband)[kSamplesPerSubband]) {
    const DctFactors& f = dctFactors();
    const auto windowSums = analysisKernels().windowSums;
    for (int block = 0; block < kSamplesPerSubband; ++block) {
        // X[i], newest first: the block's last sample is X[0].
        const double* newest = buffer + kHistorySamples + kSubbands * block + (kSubbands - 1);
        double y[64];
        windowSums(newest, kAnalysisWindow, y);
        // Fold Y by the symmetries of cos((2i + 1)(k - 16) pi / 64) into a 32-point DCT-III:
        // k = 16 +- m share cos(m), k = 16 + m and 80 - m (m = 17..31) cancel into it, k = 48
        // has weight 0.
        double a[32];
        a[0] = y[16];
        for (int m = 1; m <= 16; ++m)
            a[m] = y[16 + m] + y[16 - m];
        // The pairs run from y[33] - y[63] at m = 17 to y[47] - y[49] at m = 31, so y[48] is never
        // read.
        for (int m = 17; m < 32; ++m)
            a[m] = y[16 + m] - y[80 - m];
        double s[32];
        dct3<32, 5>(a, s, f);
        for (int i = 0; i < kSubbands; ++i)
            subband[i][block] = s[i];
    }
}

// Moves the end of the frame to the front as history for the next one. It must follow afilter3 on
// both channels, which still needs the old history, and precede the next preemph, which overwrites
// the samples.
void shiftHistory(AudioEncoder& enc) {
    for (int ch = 0; ch < kAudioChannels; ++ch)
        std::memmove(enc.analysis[ch], enc.analysis[ch] + kSamplesPerFrame, kHistorySamples * sizeof(double));
}

// Finds the finest scale factor that still covers the peak. Each doubling that brings m above 1
// moves three indices on, and the two thresholds, 2^(2/3) and 2^(1/3), pick the third. A peak of
// 10000 gives m = 0.305, doubled twice to 1.22, so j = 2, f = 2 and the index is 8. Silence stops
// at j = 20 and gives 62, the largest result.
int scaleFactorIndex(double maxAbs) {
    double m = maxAbs / 32768.0;
    int j = 0;
    while (m <= 1.0 && j < 20) {
        m *= 2.0;
        ++j;
    }
    const int f = m > 1.5874010519682 ? 0 : (m > 1.25992104989487 ? 1 : 2);
    return 3 * j + f;
}

// Gives each third of a subband, 12 samples, its own index. Subbands from sblimit up are not coded
// and get 62. A smaller index means a larger factor, so scfMax comes from the smallest of the
// three, before selectScfsi merges any.
void compute_scf(AudioEncoder& enc) {
    for (int ch = 0; ch < kAudioChannels; ++ch) {
        for (int sb = 0; sb < kSubbands; ++sb) {
            int smallest = 62;
            for (int part = 0; part < kParts; ++part) {
                int index = 62;
                if (sb < enc.sblimit) {
                    double maxAbs = 0.0;
                    for (int i = 0; i < 12; ++i)
                        maxAbs = std::max(maxAbs, std::fabs(enc.subband[ch][sb][part * 12 + i]));
                    index = scaleFactorIndex(maxAbs);
                }
                enc.scfIndex[ch][sb][part] = index;
                smallest = std::min(smallest, index);
            }
            enc.scfMax[ch][sb] = kScaleFactor[smallest];
        }
    }
}

// Decides which of the three scale factors are sent and makes the others equal to them. {10, 11,
// 11} falls in classes 1 and 2, giving 2, and all become 10; {10, 14, 14} falls in classes 0 and
// 2, giving 3, and 10 and 14 are sent. Merged factors take the smallest index among them, the
// larger factor, so scaled samples don't grow beyond full scale.
int selectScfsi(int (&s)[kParts]) {
    static const int kTable[5][5] = {
        {0, 3, 3, 3, 0}, {1, 2, 2, 2, 1}, {2, 2, 2, 2, 1}, {2, 2, 2, 2, 0}, {0, 3, 3, 3, 0},
    };
    auto classOf = [](double d) {
        if (d <= -3.0) return 0;
        if (d < 0.0) return 1;
        if (d == 0.0) return 2;
        if (d < 3.0) return 3;
        return 4;
    };
    // One index step counts as about 2 and two steps as about 4, so the limit of 3 in classOf
    // separates a change of one step from larger ones.
    const double d1 = -2.006866638 * (s[1] - s[0]);
    const double d2 = -2.006866638 * (s[2] - s[1]);
    const int scfsi = kTable[classOf(d1)][classOf(d2)];
    switch (scfsi) {
        case 1:
            s[1] = s[0];
            break;
        case 3:
            if (d2 > 0)
                s[1] = s[2];
            else
                s[2] = s[1];
            break;
        case 2:
            s[0] = s[1] = s[2] = std::min({s[0], s[1], s[2]});
            break;
        default:
            break;
    }
    return scfsi;
}

// Changes scfIndex as well as setting scfsi, so it has to run before simbitalloc counts the factor
// bits and before scaling divides by the factors.
void cmpscfsi(AudioEncoder& enc) {
    for (int ch = 0; ch < kAudioChannels; ++ch)
        for (int sb = 0; sb < kSubbands; ++sb)
            enc.scfsi[ch][sb] = sb < enc.sblimit ? selectScfsi(enc.scfIndex[ch][sb]) : 0;
}

// Each factor sent takes 6 bits: three for pattern 0, two for 1 and 3, one for 2. The counts must
// match what bitstreamPack writes for the same pattern.
int sfsize(int scfsi) {
    switch (scfsi) {
        case 0:
            return 18;
        case 1:
        case 3:
            return 12;
        case 2:
            return 6;
        default:
            printError("sfsize", "Error in determining SCFSI\n");
            return -2;
    }
}

namespace {

// Bits of a subband's samples in a frame with the given allocation index.
int sampleBits(const AllocTable& table, int sb, int index) {
    if (index == 0) return 0;
    const QuantClass& q = kQuantClasses[table.quantClass[sb][index]];
    // A grouped class packs three samples into one code, so 36 samples need 12 codes; otherwise
    // each sample has its own.
    return q.grouped ? 12 * q.bits : 36 * q.bits;
}

}  // namespace

// Spends the bit budget greedily: the subband with the most remaining energy moves up one
// allocation index and its energy is divided by 6. With energies 600 and 150, the first drops to
// 100, the second is next and drops to 25, then the first is chosen again. It reads the samples
// before scaling, while their levels can still be compared.
int simbitalloc(AudioEncoder& enc) {
    const AllocTable& table = *enc.allocTable;
    double energy[kAudioChannels * kAllocEntries];
    bool allZero = true;
    for (int ch = 0; ch < kAudioChannels; ++ch) {
        for (int sb = 0; sb < kAllocEntries; ++sb) {
            double sum = 0.0;
            for (int i = 0; i < kSamplesPerSubband; ++i)
                sum += enc.subband[ch][sb][i] * enc.subband[ch][sb][i];
            energy[ch * kAllocEntries + sb] = sum / kSamplesPerSubband;
            if (sum != 0.0) allZero = false;
        }
    }
    // Silence would leave all energies equal at 0, where dividing changes nothing and the first
    // entry would win until full; 100 lets the steps spread.
    if (allZero) std::fill(std::begin(energy), std::end(energy), 100.0);
    for (int ch = 0; ch < kAudioChannels; ++ch)
        for (int sb = 0; sb < kSubbands; ++sb)
            enc.allocation[ch][sb] = 0;

    auto allocationOf = [&](int entry) -> int& {
        return enc.allocation[entry / kAllocEntries][entry % kAllocEntries];
    };
    auto eligible = [&](int entry) { return entry % kAllocEntries < enc.sblimit; };

    const int budget = enc.availableBits - enc.allocBits;
    int scfBits = 0, smpBits = 0;
    int savedScf = 0, savedSmp = 0;
    int last = -1;  // entry of the last step, for taking it back
    // The 2 are the two single bits that bitstreamPack writes after the samples, whatever the
    // leftover.
    auto leftoverNow = [&] { return budget - scfBits - smpBits - 2; };
    auto takeBack = [&] {
        allocationOf(last) -= 1;
        scfBits = savedScf;
        smpBits = savedSmp;
        // A negative energy bars the entry from further steps but keeps the index it had before.
        // The bits given back may still suit a cheaper step elsewhere.
        energy[last] = -1.0;
        last = -1;
    };

    for (int step = 0; step < kAllocSteps; ++step) {
        int leftover = leftoverNow();
        if (leftover >= 0 && leftover <= kMaxLeftover) break;
        if (leftover < 0) {
            // With no step to take back, the fixed parts alone exceed the budget and nothing more
            // can be done.
            if (last < 0) break;
            takeBack();
            leftover = leftoverNow();
        }
        int chosen = -1;
        for (;;) {
            int best = 0;
            for (int e = 1; e < kAudioChannels * kAllocEntries; ++e)
                if (eligible(e) && energy[e] > energy[best]) best = e;
            if (energy[best] < 0.0) break;  // every subband is full or was taken back
            energy[best] *= 1.0 / 6.0;
            const int sb = best % kAllocEntries;
            // An nbal of 4 bits allows indices up to 15; a subband at its limit is barred and the
            // search repeats.
            if (allocationOf(best) >= (1 << table.nbal[sb]) - 1) {
                energy[best] = -1.0;
                continue;
            }
            chosen = best;
            break;
        }
        if (chosen < 0) break;
        if (leftover > 0) {
            savedScf = scfBits;
            savedSmp = smpBits;
        }
        const int sb = chosen % kAllocEntries;
        const int ch = chosen / kAllocEntries;
        const int index = ++allocationOf(chosen);
        // Only the difference between the two indices is added, since the lower one is already in
        // smpBits. The first step also pays once for the 2 pattern bits and the scale factors.
        smpBits += sampleBits(table, sb, index) - sampleBits(table, sb, index - 1);
        if (index == 1) scfBits += 2 + sfsize(enc.scfsi[ch][sb]);
        last = chosen;
    }
    // The frame must never grow past its size, also when the step bound ended the loop.
    if (leftoverNow() < 0 && last >= 0) takeBack();
    enc.leftoverBits = std::max(leftoverNow(), 0);
    return enc.leftoverBits;
}

// Brings the samples to about -1..1 by dividing by the factor a decoder will multiply with. It
// works in place, so a second call on the same frame would scale twice.
void scaling(AudioEncoder& enc) {
    for (int ch = 0; ch < kAudioChannels; ++ch)
        for (int sb = 0; sb < enc.sblimit; ++sb)
            for (int part = 0; part < kParts; ++part) {
                const double divisor = 32768.0 * kScaleFactor[enc.scfIndex[ch][sb][part]];
                for (int i = 0; i < 12; ++i)
                    enc.subband[ch][sb][part * 12 + i] /= divisor;
            }
}

namespace {

// The constants of both quantiser forms per class, so that no sample pays for the powers.
struct QuantConstants {
    double scale;  // grouped: 2^(g-1) x n / 2^g; otherwise 2^(b-1)
    double a, b;   // otherwise: 1 - 2^-b and -2^-b
};

QuantConstants constantsOf(const QuantClass& q) {
    QuantConstants c{};
    if (q.grouped) {
        const int g = q.steps == 3 ? 2 : (q.steps == 5 ? 3 : 4);
        // Reduces to half the step count: 1.5, 2.5 and 4.5 for 3, 5 and 9 steps.
        c.scale = std::ldexp(1.0, g - 1) * (q.steps / std::ldexp(1.0, g));
    } else {
        c.scale = std::ldexp(1.0, q.bits - 1);
        c.a = 1.0 - std::ldexp(1.0, -q.bits);
        c.b = -std::ldexp(1.0, -q.bits);
    }
    return c;
}

struct QuantConstantTable {
    QuantConstants byClass[17];
    QuantConstantTable() {
        for (int i = 0; i < 17; ++i)
            byClass[i] = constantsOf(kQuantClasses[i]);
    }
};

const QuantConstants& quantConstants(const QuantClass& q) {
    static const QuantConstantTable table;
    const auto index = &q - kQuantClasses;
    if (index >= 0 && index < 17) return table.byClass[index];
    // For a class outside the table. The next such call on the same thread overwrites it, so the
    // reference must be used at once.
    static thread_local QuantConstants other;
    other = constantsOf(q);
    return other;
}

}  // namespace

// Maps -1..1 to the codes 0..steps - 1. With 3 bits and 7 steps, s = -1 gives 0, s = 0 gives
// floor(3.5) = 3, and s = 1 gives 7, which the clamp lowers to 6.
uint32_t quantizeSample(double s, const QuantClass& q) {
    const QuantConstants& c = quantConstants(q);
    const double value =
        q.grouped ? std::floor(c.scale * (1.0 + s)) : std::floor(c.scale * (c.a * s + c.b + 1.0));
    // A sample at full scale (|s| = 1) would give the forbidden all-ones code.
    return static_cast<uint32_t>(std::clamp(value, 0.0, q.steps - 1.0));
}

void quantize(AudioEncoder& enc) {
    const AllocTable& table = *enc.allocTable;
    for (int ch = 0; ch < kAudioChannels; ++ch) {
        for (int sb = 0; sb < enc.sblimit; ++sb) {
            const int index = enc.allocation[ch][sb];
            // Skipped subbands keep values from an earlier frame in quantized; bitstreamPack makes
            // the same test and doesn't read them.
            if (index == 0) continue;
            const QuantClass& q = kQuantClasses[table.quantClass[sb][index]];
            const double* s = enc.subband[ch][sb];
            uint32_t* out = enc.quantized[ch][sb];
            if (q.grouped) {
                for (int gr = 0; gr < 12; ++gr) {
                    const uint32_t x1 = quantizeSample(s[3 * gr], q);
                    const uint32_t x2 = quantizeSample(s[3 * gr + 1], q);
                    const uint32_t x3 = quantizeSample(s[3 * gr + 2], q);
                    // Joins three codes as digits in base steps, the first one lowest: with 3
                    // steps, 1, 2, 0 become 1 + 3 * (2 + 3 * 0) = 7, and the maximum is 26.
                    out[gr] = x1 + q.steps * (x2 + q.steps * x3);
                }
            } else {
                for (int i = 0; i < kSamplesPerSubband; ++i)
                    out[i] = quantizeSample(s[i], q);
            }
        }
    }
}

// Spreads the extra bytes that 44100 Hz needs over cycles of 49 frames. At 192 kbps a frame is 626
// bytes with remainder 41400, and 41400 * 49 / 44100 = 46, so 46 of 49 frames get one byte. The
// target passes the count by at most 1 per frame because perCycle is below 49. It advances the
// counters, so call it once per frame.
int decidePadding(AudioEncoder& enc) {
    int pad = 0;
    if (enc.header.samplingIndex == 0) {
        const uint32_t k = enc.frameCounter % 49;
        if (k == 0) enc.paddedCount = 0;
        const uint32_t perCycle = static_cast<uint32_t>(144 * enc.bitrate % 44100) * 49 / 44100;
        const uint32_t target = perCycle * (k + 1) / 49;
        if (target > enc.paddedCount) {
            pad = 1;
            ++enc.paddedCount;
        }
    }
    ++enc.frameCounter;
    return pad;
}

namespace {

// Shifts the value in from its highest bit and leaves the register ready for the next field, so
// separate calls act as one bit string.
void crcAdd(uint16_t& reg, uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        const bool feedback = (((value >> i) & 1) != 0) != ((reg & 0x8000) != 0);
        reg = static_cast<uint16_t>(reg << 1);
        if (feedback) reg ^= 0x8005;
    }
}

// Writes bits most significant first into a bounded buffer.
class BitWriter {
  public:
    BitWriter(uint8_t* out, int size) : out_(out), size_(size) {}
    void put(uint32_t value, int bits) {
        // Fewer than 8 bits wait between calls, so up to 32 new ones fit the 64-bit accumulator.
        // Bits already written are shifted up and have no effect on later bytes.
        acc_ = (acc_ << bits) | (value & ((uint64_t{1} << bits) - 1));
        pending_ += bits;
        while (pending_ >= 8) {
            pending_ -= 8;
            if (bytes_ >= size_) {
                // The excess byte is dropped but its bits still leave pending_, so the loop ends
                // and the caller learns of it through overflow().
                overflow_ = true;
                continue;
            }
            out_[bytes_++] = static_cast<uint8_t>(acc_ >> pending_);
        }
    }
    // Value bits beyond 32 come as runs of zeros.
    void zeros(int bits) {
        for (; bits > 24; bits -= 24)
            put(0, 24);
        put(0, bits);
    }
    int bytes() const { return bytes_; }
    bool aligned() const { return pending_ == 0; }
    bool overflow() const { return overflow_; }

  private:
    uint8_t* out_;
    int size_;
    uint64_t acc_ = 0;
    int pending_ = 0;
    int bytes_ = 0;
    bool overflow_ = false;
};

}  // namespace

// Covers the header from the bit rate field on, the allocations and the scale factor patterns, but
// neither factors nor samples. Fields and order must mirror bitstreamPack, and paddingBit must
// already be decided.
uint16_t crc(const AudioEncoder& enc) {
    const AudioFrameHeader& h = enc.header;
    uint16_t reg = 0xFFFF;
    crcAdd(reg, h.bitrateIndex, 4);
    crcAdd(reg, h.samplingIndex, 2);
    crcAdd(reg, h.paddingBit, 1);
    crcAdd(reg, h.privateBit, 1);
    crcAdd(reg, h.mode, 2);
    crcAdd(reg, h.modeExtension, 2);
    crcAdd(reg, h.copyright, 1);
    crcAdd(reg, h.original, 1);
    crcAdd(reg, h.emphasis, 2);
    for (int sb = 0; sb < enc.sblimit; ++sb)
        for (int ch = 0; ch < kAudioChannels; ++ch)
            crcAdd(reg, enc.allocation[ch][sb], enc.allocTable->nbal[sb]);
    for (int sb = 0; sb < enc.sblimit; ++sb)
        for (int ch = 0; ch < kAudioChannels; ++ch)
            if (enc.allocation[ch][sb]) crcAdd(reg, enc.scfsi[ch][sb], 2);
    return reg;
}

// Writes the fields in stream order and returns the byte count, or -1. Subbands with allocation 0
// send only that allocation, so each later pass skips them.
int bitstreamPack(const AudioEncoder& enc, uint8_t* output, int outputSize) {
    const AudioFrameHeader& h = enc.header;
    const AllocTable& table = *enc.allocTable;
    BitWriter w(output, outputSize);
    w.put(0xFFF, 12);
    w.put(h.id, 1);
    w.put(4 - h.layer, 2);  // layer II: 10
    w.put(h.protectionBit, 1);
    w.put(h.bitrateIndex, 4);
    w.put(h.samplingIndex, 2);
    w.put(h.paddingBit, 1);
    w.put(h.privateBit, 1);
    w.put(h.mode, 2);
    w.put(h.modeExtension, 2);
    w.put(h.copyright, 1);
    w.put(h.original, 1);
    w.put(h.emphasis, 2);
    if (h.protectionBit == 0) w.put(enc.crcValue, 16);

    for (int sb = 0; sb < enc.sblimit; ++sb)
        for (int ch = 0; ch < kAudioChannels; ++ch)
            w.put(enc.allocation[ch][sb], table.nbal[sb]);
    for (int sb = 0; sb < enc.sblimit; ++sb)
        for (int ch = 0; ch < kAudioChannels; ++ch)
            if (enc.allocation[ch][sb]) w.put(enc.scfsi[ch][sb], 2);
    for (int sb = 0; sb < enc.sblimit; ++sb) {
        for (int ch = 0; ch < kAudioChannels; ++ch) {
            if (!enc.allocation[ch][sb]) continue;
            const int* s = enc.scfIndex[ch][sb];
            switch (enc.scfsi[ch][sb]) {
                case 0:
                    w.put(s[0], 6);
                    w.put(s[1], 6);
                    w.put(s[2], 6);
                    break;
                case 1:
                    w.put(s[0], 6);
                    // selectScfsi made s[1] equal to s[0] here, so the third index is the second
                    // one sent; in pattern 3 it is s[1], shared with s[2].
                    w.put(s[2], 6);
                    break;
                case 3:
                    w.put(s[0], 6);
                    w.put(s[1], 6);
                    break;
                default:
                    w.put(s[0], 6);
                    break;
            }
        }
    }
    // Samples go out in 12 rounds of three per subband and channel, which is one grouped code or
    // three single ones.
    for (int gr = 0; gr < 12; ++gr) {
        for (int sb = 0; sb < enc.sblimit; ++sb) {
            for (int ch = 0; ch < kAudioChannels; ++ch) {
                const int index = enc.allocation[ch][sb];
                if (!index) continue;
                const QuantClass& q = kQuantClasses[table.quantClass[sb][index]];
                const uint32_t* v = enc.quantized[ch][sb];
                if (q.grouped) {
                    w.put(v[gr], q.bits);
                } else {
                    w.put(v[3 * gr], q.bits);
                    w.put(v[3 * gr + 1], q.bits);
                    w.put(v[3 * gr + 2], q.bits);
                }
            }
        }
    }
    const int leftover = enc.leftoverBits;
    if (leftover > 0) {
        w.put(0, 1);
        w.zeros(leftover);
    } else {
        w.put(1, 1);
    }
    w.put(0, 1);
    if (h.paddingBit) w.put(0, 8);
    // Header, fields, samples, leftover and the two single bits add up to the whole bytes of the
    // budget. An unaligned end therefore means that the allocation and the written bits disagree.
    if (w.overflow() || !w.aligned()) return -1;
    return w.bytes();
}

// Encodes one frame and returns its size in bytes, or -1 for bad arguments, a missing allocation
// table or a small buffer. Zero samples with a null pcm are accepted and code a frame of silent
// input, which still lets the history run out.
int encodeFrame(AudioEncoder& enc, const int16_t* pcm, int samples, int channels, uint8_t* output,
                int outputSize) {
    if (!enc.allocTable || !output || channels < 1 || channels > 2 || samples < 0 || (samples > 0 && !pcm))
        return -1;
    preemph(enc, pcm, samples, channels);
    for (int ch = 0; ch < kAudioChannels; ++ch)
        afilter3(enc.analysis[ch], enc.subband[ch]);
    shiftHistory(enc);
    compute_scf(enc);
    cmpscfsi(enc);
    simbitalloc(enc);
    scaling(enc);
    quantize(enc);
    // Decided before the checksum, which includes the padding bit, and before the size test, which
    // counts the extra byte: 5015 / 8 + 1 = 627.
    enc.header.paddingBit = decidePadding(enc);
    if (enc.header.protectionBit == 0) enc.crcValue = crc(enc);
    const int expected =
        frameSizeBits(enc.header.bitrateIndex, enc.header.samplingIndex) / 8 + enc.header.paddingBit;
    if (outputSize < expected) return -1;
    return bitstreamPack(enc, output, outputSize);
}

}  // namespace quenmark
