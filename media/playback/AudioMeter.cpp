/*
 * Applies volume and balance to 16-bit interleaved PCM in place and measures the result. Start
 * sizes one ring buffer per channel; Process then scales each block, feeds the rings, counts
 * frames and appends to an open WAV dump. The level and frequency queries read the newest part of
 * the rings. The public calls take mutex_ before touching this state, while recent and closeWav
 * leave locking to their callers.
 */
#include "AudioMeter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace media::playback {
namespace {

// 2000 is 20 dB per factor of ten, times 100 steps per dB: -600 gives about 0.501.
double gainOf(int32_t hundredthsOfDb) {
    return std::pow(10.0, hundredthsOfDb / 2000.0);
}

// Writes the low byte first whatever the host's byte order, as WAV requires: 36 becomes 24 00 00
// 00 in hex.
void put32(FILE* f, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void put16(FILE* f, uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

// In-place radix-2 transform; the length must be a power of two. The first loop puts the input in
// bit-reversed order, so with 8 entries index 1 (001) trades places with 4 (100). Testing i < j
// swaps each pair once instead of swapping it back.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

AudioMeter::~AudioMeter() {
    closeWav();
}

HRESULT AudioMeter::put_Volume(int32_t volume) {
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    volume_ = volume;
    return S_OK;
}
HRESULT AudioMeter::get_Volume(int32_t* volume) {
    if (!volume) return E_POINTER;
    std::lock_guard lock(mutex_);
    *volume = volume_;
    return S_OK;
}
HRESULT AudioMeter::put_Balance(int32_t balance) {
    if (balance < -10000 || balance > 10000) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    balance_ = balance;
    return S_OK;
}
HRESULT AudioMeter::get_Balance(int32_t* balance) {
    if (!balance) return E_POINTER;
    std::lock_guard lock(mutex_);
    *balance = balance_;
    return S_OK;
}

// A repeated call with the same format keeps the history. A change drops it, because old samples
// would be read at the wrong rate or channel, but the frame count carries on.
void AudioMeter::Start(int32_t rate, int32_t channels) {
    std::lock_guard lock(mutex_);
    if (rate == rate_ && channels == channels_) return;
    rate_ = rate;
    channels_ = channels;
    history_.assign(static_cast<size_t>(std::max(0, channels)), std::vector<int16_t>(kHistory, 0));
    head_ = filled_ = 0;
}

void AudioMeter::Process(int16_t* samples, size_t frames) {
    std::lock_guard lock(mutex_);
    if (channels_ <= 0) return;
    // -10000 is silence; balance attenuates the left side when positive, the right when negative.
    const double volume = volume_ <= -10000 ? 0.0 : gainOf(volume_);
    // A balance of 1000 lowers the left side by 10 dB, a gain of about 0.316, and leaves the right
    // at the plain volume.
    const double left = volume * (balance_ > 0 ? gainOf(-balance_) : 1.0);
    const double right = volume * (balance_ < 0 ? gainOf(balance_) : 1.0);
    const auto channels = static_cast<size_t>(channels_);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < channels; ++c) {
            int16_t& s = samples[f * channels + c];
            // Balance applies to stereo only; with other channel counts every channel gets the
            // plain volume.
            const double g = channels == 2 ? (c == 0 ? left : right) : volume;
            if (g != 1.0) s = static_cast<int16_t>(std::clamp<long>(std::lround(s * g), -32768, 32767));
            // The ring holds samples after the gain, so the measured level follows the volume and
            // balance.
            history_[c][head_] = s;
        }
        head_ = (head_ + 1) % kHistory;
        filled_ = std::min(filled_ + 1, kHistory);
    }
    frames_ += static_cast<int64_t>(frames);
    if (wav_) {
        const size_t bytes = frames * channels * 2;
        if (std::fwrite(samples, 1, bytes, wav_) == bytes) wavBytes_ += static_cast<uint32_t>(bytes);
    }
}

void AudioMeter::EndOfStream() {
    std::lock_guard lock(mutex_);
    closeWav();
}

// The caller holds the lock and passes a valid channel and a count of at most kHistory. Samples
// come out oldest first, scaled to -1..1. head_ is the next slot to write: in a ring of 10 with
// head_ 3, a count of 4 reads slots 9, 0, 1 and 2.
std::vector<double> AudioMeter::recent(int32_t channel, size_t count) const {
    std::vector<double> out(count);
    const auto& h = history_[static_cast<size_t>(channel)];
    for (size_t i = 0; i < count; ++i)
        out[i] = h[(head_ + kHistory - count + i) % kHistory] / 32768.0;
    return out;
}

HRESULT AudioMeter::GetLevel(int32_t channel, double* decibels) {
    if (!decibels) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (channel < 0 || channel >= channels_) return E_INVALIDARG;
    // Measures the last quarter second, 12000 samples at 48000 Hz, or less if less has arrived.
    const size_t count = std::min(filled_, static_cast<size_t>(rate_ / 4));
    if (count == 0) return VFW_E_WRONG_STATE;
    double sum = 0;
    for (double s : recent(channel, count))
        sum += s * s;
    // An RMS of 0.5 reads about -6 dB. Pure silence has no logarithm and is reported as -200.
    const double rms = std::sqrt(sum / static_cast<double>(count));
    *decibels = rms > 0 ? 20 * std::log10(rms) : -200.0;
    return S_OK;
}

HRESULT AudioMeter::GetDominantFrequency(int32_t channel, double* hertz) {
    if (!hertz) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (channel < 0 || channel >= channels_) return E_INVALIDARG;
    constexpr size_t n = 8192;
    if (filled_ < n || rate_ <= 0) return VFW_E_WRONG_STATE;
    const auto samples = recent(channel, n);
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (n - 1)));  // Hann
    fft(a);
    // Bin 0 is skipped so that a constant offset cannot win. At 48000 Hz a bin is about 5.86 Hz
    // wide.
    size_t peak = 1;
    for (size_t k = 1; k < n / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[peak])) peak = k;
    // Parabolic interpolation between the neighbouring bins.
    double offset = 0;
    if (peak > 1 && peak + 1 < n / 2) {
        const double l = std::abs(a[peak - 1]), c = std::abs(a[peak]), r = std::abs(a[peak + 1]);
        // The offset leans towards the stronger neighbour: magnitudes 6, 10, 8 give d = -6 and an
        // offset of about 0.17 bins. A flat top gives d = 0 and keeps the bin centre.
        const double d = l - 2 * c + r;
        if (d != 0) offset = 0.5 * (l - r) / d;
    }
    *hertz = (static_cast<double>(peak) + offset) * rate_ / static_cast<double>(n);
    return S_OK;
}

HRESULT AudioMeter::GetRenderedFrames(int64_t* frames) {
    if (!frames) return E_POINTER;
    std::lock_guard lock(mutex_);
    *frames = frames_;
    return S_OK;
}

// Ends any dump in progress first; an empty name does only that. Before Start has set a format,
// the header assumes 48000 Hz stereo.
HRESULT AudioMeter::DumpWav(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    closeWav();
    if (fileName.empty()) return S_OK;
    wav_ = std::fopen(fileName.c_str(), "wb");
    if (!wav_) return E_FAIL;
    wavBytes_ = 0;
    const uint16_t channels = static_cast<uint16_t>(channels_ > 0 ? channels_ : 2);
    const uint32_t rate = static_cast<uint32_t>(rate_ > 0 ? rate_ : 48000);
    std::fwrite("RIFF", 1, 4, wav_);
    // This size and the data size below are written for an empty file; closeWav fills in the final
    // values.
    put32(wav_, 36);
    std::fwrite("WAVEfmt ", 1, 8, wav_);
    put32(wav_, 16);
    put16(wav_, 1);
    put16(wav_, channels);
    put32(wav_, rate);
    put32(wav_, rate * channels * 2);
    put16(wav_, static_cast<uint16_t>(channels * 2));
    put16(wav_, 16);
    std::fwrite("data", 1, 4, wav_);
    put32(wav_, 0);
    return S_OK;
}

// Offsets 4 and 40 are the two size fields of the 44-byte header: 4000 bytes of samples store 4036
// and 4000. Clearing wav_ makes a second call do nothing, so EndOfStream and the destructor can
// both call it.
void AudioMeter::closeWav() {
    if (!wav_) return;
    std::fseek(wav_, 4, SEEK_SET);
    put32(wav_, 36 + wavBytes_);
    std::fseek(wav_, 40, SEEK_SET);
    put32(wav_, wavBytes_);
    std::fclose(wav_);
    wav_ = nullptr;
}

void AudioMeter::ResetCount() {
    std::lock_guard lock(mutex_);
    frames_ = 0;
}

}  // namespace media::playback
