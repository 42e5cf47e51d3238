#pragma once
// Opening input files: "-" is standard input; a name's ending tells the format.

#include <cstdio>
#include <string>

namespace encodeDriver {

// Fails when the file cannot be opened.
FILE* openInput(const std::string& path);
// Case-insensitive; suffix in lower case.
bool endsWith(const std::string& s, const char* suffix);

}  // namespace encodeDriver
