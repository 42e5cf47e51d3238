#pragma once
// Whole files and the output of shell commands, for tests that judge with outside tools.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The standard output of a shell command.
inline std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Its standard output and standard error together.
inline std::string captureAll(const std::string& command) {
    return capture("(" + command + ") 2>&1");
}

}  // namespace testsupport
