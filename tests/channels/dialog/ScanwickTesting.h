#pragma once
// Helpers of the channel-setting tests: Shift-JIS from readable text, the registry through
// pellix-reg, the region file and guide folders.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "RegistryValues.h"
#include "platform/ChildProcess.h"
#include "text/Cp932.h"

namespace scanwick::testing {

// The Shift-JIS bytes of UTF-8 text.
inline std::string sj(std::string_view utf8) {
    return platform::utf8ToCp932(utf8).value();
}

inline std::string fixture(const std::string& name) {
    return std::string(FIXTURES) + "/" + name;
}

// Runs pellix-reg; its standard output, and the exit code in `status`.
inline std::string pellixReg(const std::vector<std::string>& arguments, int* status = nullptr) {
    testsupport::ChildProcess tool(PELLIX_REG, arguments);
    std::string output = tool.readAll();
    const int code = tool.wait();
    if (status) *status = code;
    return output;
}

inline void importText(const std::string& path) {
    int status = -1;
    pellixReg({"import", path}, &status);
    ASSERT_EQ(status, 0) << path;
}

inline std::string exportKey(const std::string& key) {
    return pellixReg({"export", key});
}

inline std::string exportTable() {
    return exportKey("HKEY_LOCAL_MACHINE\\Software\\Vantrelle\\Pellix\\1.0\\postable");
}

inline void setMachineText(const char* path, const char* name, std::string_view text) {
    RegKey key;
    ASSERT_EQ(key.create(platform::HKEY_LOCAL_MACHINE, path), platform::ERROR_SUCCESS);
    ASSERT_EQ(writeText(key.get(), name, text), platform::ERROR_SUCCESS);
}

}  // namespace scanwick::testing
