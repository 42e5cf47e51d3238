#pragma once
// Interleaved 16-bit stereo PCM read from a file or standard input: a RIFF WAVE file's data chunk,
// or raw samples.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AudioSource.h"

namespace encodeDriver {

class FileAudio : public AudioSource {
  public:
    // prefix: bytes already read from the file while looking for a WAV header; limit: the bytes
    // of samples to read at most. Closes the file at the end when it owns it.
    FileAudio(FILE* f, std::string name, bool owned, uint64_t limit, std::vector<uint8_t> prefix);
    ~FileAudio() override;
    FileAudio(const FileAudio&) = delete;
    FileAudio& operator=(const FileAudio&) = delete;
    // Throws InputError when the file cannot be read.
    size_t read(std::vector<uint8_t>& block) override;

  private:
    FILE* file_;
    std::string name_;
    bool owned_;
    uint64_t left_;
    std::vector<uint8_t> prefix_;
};

struct WavFormat {
    unsigned rate = 0;
    uint64_t dataBytes = UINT64_MAX;  // UINT64_MAX: to the end of the file
};

// Reads a RIFF WAVE header up to its data chunk. riff: the first 12 bytes of the file;
// fileBytes: what the whole file holds, UINT64_MAX when that is not known (a pipe). Chunk sizes
// are checked against it before anything is read into memory, and the fmt chunk is read into a
// buffer of fixed size. Throws InputError.
WavFormat readWavHeader(FILE* f, const uint8_t* riff, uint64_t fileBytes);

}  // namespace encodeDriver
