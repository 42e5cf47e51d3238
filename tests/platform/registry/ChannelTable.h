#pragma once
// A 124-position channel table written whole, as the channel save writes it, and the export text
// of each generation of it, for the tests that kill its writer.

#include <string>

#include "registry/Registry.h"

namespace registrytest {

inline constexpr int tablePositions = 124;

// Replaces the table at `path` (below HKEY_CURRENT_USER) by generation `generation`, in one
// transaction.
platform::LONG saveTable(const std::string& path, platform::DWORD generation);

// What `pellix-reg export` prints for generation `generation` of the table at `path`.
std::string tableText(const std::string& path, platform::DWORD generation);

// Reads the whole table in one snapshot: its generation, or -1 when it is missing; "mixed" when
// its keys and values are not all of one generation.
long readTable(const std::string& path, std::string& mixed);

}  // namespace registrytest
