/*
 * Binary mode on both sides keeps every byte as it is, CR LF included. A file that cannot be
 * opened reads as empty, the same as an empty one.
 */
#pragma once
// Whole files read and written at once.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // An empty file sets the fail state of `s` here, but str() still gives an empty string.
    s << in.rdbuf();
    return s.str();
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeFile(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    // Only the view is cast; the bytes are not copied.
    return writeFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace testsupport
