#pragma once
// The files a run names: inputs opened for reading ("-" is standard input), and the checks that
// keep a run from writing over its own input.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace encodeDriver {

// Fails when the file cannot be opened for reading or is a folder.
FILE* openInput(const std::string& path);
// The bytes a regular file holds; UINT64_MAX for pipes and devices.
uint64_t knownSize(FILE* f);
// Case-insensitive; suffix in lower case.
bool endsWith(const std::string& s, const char* suffix);

// Empty when the output can be written (without opening it: that would empty an existing file
// before the run is known to start); the reason otherwise.
std::string whyNotWritable(const std::string& path);

// Where a file is: the same device and inode is the same file, whatever its name.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& o) const {
        return exists && o.exists && device == o.device && inode == o.inode;
    }
};
FileIdentity identify(const std::string& path);

}  // namespace encodeDriver
