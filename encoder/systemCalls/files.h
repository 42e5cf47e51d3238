#pragma once
// The library's small file routines: handles are plain descriptors, -1 is the invalid handle.

#include <cstddef>

namespace quenmark {

using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

// Mode 2 creates or truncates the file for writing (others may read it meanwhile). Any other
// mode, or a failure, gives the invalid handle.
FileHandle fileOpen(const char* name, int mode);
void fileClose(FileHandle handle);
// Bytes written; -2 for the invalid handle; -1 when data is null or the write fails.
int fileWriteMemory(FileHandle handle, const void* data, size_t length);
// Writes text with each LF turned into CR LF, in one write of at most 258 characters.
// Bytes written; -2 for the invalid handle; -1 for a null text or a failed write.
int fileWriteString(FileHandle handle, const char* text);

}  // namespace quenmark
