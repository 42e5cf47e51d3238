// The main program's named mutex holder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CQOR_NamedMutex.h"
#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"
#include "platform/TempRuntimeDir.h"

using namespace vornhall;

namespace {

class CQOR_NamedMutexTest : public ::testing::Test {
  protected:
    // The pretended version is shared by the whole process, so it is reset here even when a test
    // stops half way.
    void TearDown() override { platform::setOsVersion(std::nullopt); }
    // What another process gets when it creates `name`: "0" created, "183" exists.
    std::string other(const std::string& name) {
        // The peer is waited for before its answer is returned, so it no longer holds the name at
        // the next check.
        testsupport::ChildProcess peer(MUTEX_PEER, {"try", name});
        std::string line;
        peer.readLine(line);
        peer.wait();
        return line;
    }
    std::string unique(const char* name) { return std::string(name) + " " + std::to_string(getpid()); }
    // Declared before runtime, whose path is built from temp.dir(): members are constructed in
    // this order and destroyed in reverse.
    platform::TempRegistry temp;
    platform::TempRuntimeDir runtime{temp.dir() + "/run"};
};

// The first holder keeps the name through two failed attempts by others. Once it is destroyed, the
// third object, which had failed before, can take the name.
TEST_F(CQOR_NamedMutexTest, ASecondHolderOfTheNameGetsNothingAndReleasesNothing) {
    const std::string name = unique("Halvexa Main Application 1.0 Mutex");
    auto first = std::make_unique<CQOR_NamedMutex>();
    ASSERT_TRUE(first->Create(name.c_str(), FALSE));
    EXPECT_EQ(other(name), "183");
    {
        CQOR_NamedMutex second;
        EXPECT_FALSE(second.Create(name.c_str(), FALSE));
    }  // destroying it releases nothing
    EXPECT_EQ(other(name), "183");
    CQOR_NamedMutex third;
    EXPECT_FALSE(third.Create(name.c_str(), FALSE));
    first.reset();
    EXPECT_EQ(other(name), "0");
    EXPECT_TRUE(third.Create(name.c_str(), FALSE));
}

TEST_F(CQOR_NamedMutexTest, TheGlobalPrefixIsUsedFromNt51OnAndOnlyWhenAskedFor) {
    const std::string name = unique("Orbendal DV Capture Application Mutex");
    // With the flag, 5.1 takes the prefixed name (the peer gets 183 there and 0 for the plain one)
    // and 5.0 the plain name. 6.0 guards against comparing the minor number alone.
    struct Case {
        platform::OsVersion version;
        BOOL flag;
        bool global;
    } cases[] = {
        {{10, 0, true}, TRUE, true}, {{5, 1, true}, TRUE, true},    {{6, 0, true}, TRUE, true},
        {{5, 0, true}, TRUE, false}, {{10, 0, true}, FALSE, false}, {{4, 90, false}, TRUE, false},
    };
    for (const auto& c : cases) {
        platform::setOsVersion(c.version);
        // Destroyed at the end of each turn, so the next case starts with both names free.
        CQOR_NamedMutex held;
        ASSERT_TRUE(held.Create(name.c_str(), c.flag));
        EXPECT_EQ(other("Global\\" + name), c.global ? "183" : "0")
            << c.version.major << "." << c.version.minor;
        EXPECT_EQ(other(name), c.global ? "0" : "183") << c.version.major << "." << c.version.minor;
    }
    platform::setOsVersion(std::nullopt);
    EXPECT_TRUE(IsNt51OrLater(platform::osVersion()));
}

}  // namespace
