#pragma once
// Creates or opens a key with all access for a test; a failure fails the test.

#include <gtest/gtest.h>

#include "registry/Registry.h"

namespace registrytest {

inline platform::HKEY createKey(platform::HKEY from, const char* path) {
    platform::HKEY key = nullptr;
    EXPECT_EQ(platform::RegCreateKeyEx(from, path, 0, platform::KEY_ALL_ACCESS, &key, nullptr),
              platform::ERROR_SUCCESS)
        << path;
    return key;
}

}  // namespace registrytest
