#pragma once
// Readers of the driver over bytes in memory, as they read files.

#include <cstdio>
#include <string>

// A read-only FILE over a copy of the bytes; closed by its user.
class MemoryFile {
  public:
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {
        // fmemopen of an empty buffer fails; a file of no bytes reads nothing all the same.
        file_ = bytes_.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes_.data(), bytes_.size(), "rb");
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    FILE* get() const { return file_; }
    size_t size() const { return bytes_.size(); }

  private:
    std::string bytes_;
    FILE* file_;
};
