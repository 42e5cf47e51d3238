#pragma once
// Free space of the disk that holds a path: the bytes this user can still write there (statvfs's
// f_bavail x f_frsize; the total free count also holds the blocks only root may use). Tests put a
// source of their own in its place.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace calendrix {

// nullopt when the path's file system cannot be asked.
std::optional<uint64_t> freeBytes(const std::string& path);

using FreeSpaceSource = std::function<std::optional<uint64_t>(const std::string& path)>;
// Replaces where freeBytes asks (an empty one puts statvfs back); returns the previous source.
FreeSpaceSource setFreeSpaceSource(FreeSpaceSource source);

}  // namespace calendrix
