// Other users on the machine store: a second user of the group cancels what the first registered;
// a user who may only read the store is refused with 4 and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "StoreFixture.h"
#include "calendrix.h"
#include "platform/ChildProcess.h"

using namespace calendrixtest;
using testsupport::ChildProcess;

namespace {

constexpr const char* setpriv = "/usr/bin/setpriv";
constexpr uid_t nobody = 65534;  // with the group nogroup: ids every Debian system has
constexpr gid_t nogroup = 65534;
constexpr uid_t anotherUser = 65533;  // a uid of no account, only for setpriv

std::string noOtherUsers() {
    if (access(setpriv, X_OK) != 0) return std::string(setpriv) + " is missing (util-linux)";
    if (geteuid() != 0) return "only root may start processes as other users";
    return "";
}

std::string peerAs(uid_t uid, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(nogroup),
                                    "--clear-groups", "--", CALENDRIX_PEER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ChildProcess peer(setpriv, all, {}, true);
    std::string output = peer.readAll();
    EXPECT_EQ(peer.wait(), 0) << output;
    return output;
}

TEST(StoreUsers, ASecondUserOfTheGroupCancelsWhatTheFirstRegistered) {
    if (const auto why = noOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    platform::TempRegistry temp;
    // The shared folder as the install script makes it: the group's, group-writable, setgid.
    std::filesystem::create_directories(temp.machineDir());
    ASSERT_EQ(chown(temp.machineDir().c_str(), 0, nogroup), 0);
    ASSERT_EQ(chmod(temp.machineDir().c_str(), 02775), 0);
    importFixture("channels.txt");

    EXPECT_EQ(peerAs(nobody, {"register", "1", "200304052100", "200304052200", "2", "0"}), "ok 0\n");
    const std::string entry = exportKey(std::string(scheduleKey) + "\\000");
    EXPECT_NE(entry.find("security=S-1-1-0:0x3001f\n"), std::string::npos) << entry;
    EXPECT_EQ(peerAs(anotherUser, {"cancel", "2", "0"}), "ok\n");
    EXPECT_EQ(exportKey(std::string(scheduleKey) + "\\000"), "");
}

TEST(StoreUsers, AUserWhoMayOnlyReadTheStoreIsRefusedAndChangesNothing) {
    if (const auto why = noOtherUsers(); !why.empty()) GTEST_SKIP() << why;
    platform::TempRegistry temp;
    importFixture("channels.txt");
    ASSERT_TRUE(QOR_EPGRegistNewProgram(1, "200304052100", "200304052200", 2, 0, nullptr));
    const std::string before = exportKey(scheduleKey);
    // Root's files, not the group's: nobody may read them only.
    for (const auto& file : std::filesystem::directory_iterator(temp.machineDir()))
        ASSERT_EQ(chmod(file.path().c_str(), 0644), 0);
    ASSERT_EQ(chmod(temp.machineDir().c_str(), 0755), 0);

    EXPECT_EQ(peerAs(nobody, {"list"}), "listed 1\n") << "reading needs no write access";
    EXPECT_EQ(peerAs(nobody, {"register", "1", "200304062100", "200304062200", "2", "0"}), "fail 4\n");
    EXPECT_EQ(peerAs(nobody, {"cancel", "2", "0"}), "fail 4\n") << "the entry stays, so no success";
    EXPECT_EQ(exportKey(scheduleKey), before);
}

}  // namespace
