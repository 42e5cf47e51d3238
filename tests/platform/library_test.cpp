// Libraries loaded by name: beside the program first, symbols by name, clean failures.
#include <gtest/gtest.h>

#include <cstdint>

#include "library/Library.h"

using namespace platform;

TEST(Library, LoadsByFileNameBesideTheProgramAndFindsSymbols) {
    HMODULE peer = LoadLibrary("libpeera.so");  // built beside this test, on no search path
    ASSERT_TRUE(peer);
    auto ticks = reinterpret_cast<uint32_t (*)()>(GetProcAddress(peer, "peera_ticks"));
    EXPECT_TRUE(ticks);
    EXPECT_FALSE(GetProcAddress(peer, "no_such_function"));
    EXPECT_TRUE(FreeLibrary(peer));

    EXPECT_TRUE(FreeLibrary(LoadLibrary(PEER_A_FILE)));  // a path is opened as given
}

TEST(Library, MissingLibrariesAndBadArgumentsFail) {
    EXPECT_FALSE(LoadLibrary("libfinegrade-not-installed.so"));
    EXPECT_FALSE(LoadLibrary(""));
    EXPECT_FALSE(LoadLibrary(nullptr));
    EXPECT_FALSE(GetProcAddress(nullptr, "x"));
    EXPECT_FALSE(FreeLibrary(nullptr));
}
