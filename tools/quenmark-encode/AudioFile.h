#pragma once
// Interleaved 16-bit stereo PCM read from a file or standard input: a RIFF WAVE file's data chunk,
// or raw samples.

#include <cstdio>
#include <vector>

#include "AudioSource.h"

namespace encodeDriver {

class FileAudio : public AudioSource {
  public:
    // prefix: bytes already read from the file while looking for a WAV header.
    FileAudio(FILE* f, uint64_t limit, std::vector<uint8_t> prefix)
        : file_(f), left_(limit), prefix_(std::move(prefix)) {}
    ~FileAudio() override {
        if (file_ != stdin) std::fclose(file_);
    }
    size_t read(std::vector<uint8_t>& block) override;

  private:
    FILE* file_;
    uint64_t left_;
    std::vector<uint8_t> prefix_;
};

// Reads a RIFF WAVE header up to its data chunk; returns the data length (or all of the file).
// riff: the first 12 bytes of the file.
uint64_t readWavHeader(FILE* f, const uint8_t* riff, unsigned& rate);

}  // namespace encodeDriver
