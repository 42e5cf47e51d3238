#pragma once
// The Layer II frame encoder: stereo PCM frames of 1152 sample pairs in, one MPEG-1 Audio
// Layer II frame out. All state of a run lives in one AudioEncoder object, owned by the audio
// coding stage.

#include <cstdint>

#include "audioEncoder/audioTables.h"

namespace quenmark {

inline constexpr int kAudioChannels = 2;
inline constexpr int kParts = 3;  // parts of 12 samples per subband and frame
inline constexpr int kSamplesPerSubband = 36;
inline constexpr int kAllocEntries = 30;  // subbands per channel the allocation considers
inline constexpr int kAllocSteps = 200;   // bound of the allocation loop
inline constexpr int kMaxLeftover = 35;   // bits the allocation may leave unused

// Header fields of every frame of the run.
struct AudioFrameHeader {
    int id = 1;  // MPEG-1
    int layer = 2;
    int protectionBit = 1;  // 0: a CRC follows the header
    int bitrateIndex = 0;
    int samplingIndex = 0;
    int paddingBit = 0;  // per frame
    int privateBit = 0;
    int mode = 0;  // stereo
    int modeExtension = 0;
    int copyright = 0;
    int original = 1;
    int emphasis = 0;
    int channels = kAudioChannels;
    int sblimit = 0;
    int simpleAllocation = 1;
};

struct AudioEncoder {
    AudioFrameHeader header;

    // Set by encode_init.
    int bitrate = 0;  // bit/s
    int samplingFrequency = 0;
    int sblimit = 0;
    const AllocTable* allocTable = nullptr;
    int allocBits = 0;
    int channels = kAudioChannels;
    int availableBits = 0;      // bits of a frame after the header (and CRC)
    uint32_t frameCounter = 0;  // frames of the run, for padding
    uint32_t paddedCount = 0;   // padded frames in the current cycle of 49

    // 512 samples of history followed by the frame's 1152 samples, per channel.
    double analysis[kAudioChannels][kAnalysisBufferSize];
    // Subband samples, subband by subband: three parts of 12 per subband.
    double subband[kAudioChannels][kSubbands][kSamplesPerSubband];

    int scfIndex[kAudioChannels][kSubbands][kParts];
    double scfMax[kAudioChannels][kSubbands];
    int scfsi[kAudioChannels][kSubbands];
    int allocation[kAudioChannels][kSubbands];
    double energy[kAudioChannels][kSubbands];
    // Quantised samples; a grouped subband keeps its 12 codewords at the first 12 places.
    uint32_t quantized[kAudioChannels][kSubbands][kSamplesPerSubband];
    int leftoverBits = 0;
    uint16_t crcValue = 0;
};

// Empties the analysis buffers (history included) at the start of a run.
void clearAnalysisBuffers(AudioEncoder& enc);

// Sets up a run: 0, or -4 (and a log line) for an index outside the tables or a rate that
// the standard allows only for one channel.
[[nodiscard]] int encode_init(AudioEncoder& enc, int bitrateIndex, int protectionBit, int mode,
                              int samplingIndex);

// Frame size in bits (bit rate x 1152 / sampling frequency, integer division) and the size
// of an output buffer that holds every frame of the run, padded ones included.
int frameSizeBits(int bitrateIndex, int samplingIndex);
int frameBufferSize(int bitrateIndex, int samplingIndex);

// Codes one frame of interleaved 16-bit PCM (samples pairs; fewer than 1152 are completed
// with silence). Returns the bytes written, or -1 when the output buffer is too small or the
// arguments are unusable.
int encodeFrame(AudioEncoder& enc, const int16_t* pcm, int samples, int channels, uint8_t* output,
                int outputSize);

// The steps of encodeFrame, in order.
void preemph(AudioEncoder& enc, const int16_t* pcm, int samples, int channels);
// Subband analysis of one channel's buffer (history + frame) into 32 x 36 subband samples.
void afilter3(const double* buffer, double (*subband)[kSamplesPerSubband]);
// Moves the last 512 samples of each channel to the front as the next frame's history.
void shiftHistory(AudioEncoder& enc);
void compute_scf(AudioEncoder& enc);
void cmpscfsi(AudioEncoder& enc);
// Scale factor bits of a subband with the given SCFSI; -2 (and a log line) for another value.
int sfsize(int scfsi);
int simbitalloc(AudioEncoder& enc);
void scaling(AudioEncoder& enc);
void quantize(AudioEncoder& enc);
// Padding decision for the next frame; advances the frame counter.
int decidePadding(AudioEncoder& enc);
uint16_t crc(const AudioEncoder& enc);
int bitstreamPack(const AudioEncoder& enc, uint8_t* output, int outputSize);

// Scale factor index of a part whose largest absolute sample is maxAbs (unscaled).
int scaleFactorIndex(double maxAbs);
// SCFSI for three indices; the indices are changed to match it.
int selectScfsi(int (&index)[kParts]);
// Quantised value of a scaled sample for a quantisation class.
uint32_t quantizeSample(double s, const QuantClass& q);

}  // namespace quenmark
