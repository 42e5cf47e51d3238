// The administrator's script makes a folder every member of the group may write into.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"

// The installation script is run as root on a folder inside a temporary directory, and the
// resulting mode, owner and group are read back with stat. One test starts without the folder and
// also tries an unknown option; the other starts with database files already in place. Both are
// skipped without root or without a group named users.
TEST(InstallMachineStore, MakesAGroupWritableSetgidFolder) {
    if (getuid() != 0) GTEST_SKIP() << "needs root, as the installation does";
    const group* users = getgrnam("users");
    if (!users) GTEST_SKIP() << "no group 'users' here";
    platform::TempRegistry temp;
    const std::string dir = temp.dir() + "/var/lib/pellix";
    testsupport::ChildProcess script("/bin/bash", {INSTALL_MACHINE_STORE, "--group", "users", "--dir", dir},
                                     {}, true);
    const std::string output = script.readAll();
    ASSERT_EQ(script.wait(), 0) << output;
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // 02000 is the setgid bit, through which new files in the folder take the folder's group; 0775
    // lets owner and group write and others only read and enter.
    EXPECT_EQ(st.st_mode & 07777, 02775u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, users->gr_gid);

    testsupport::ChildProcess wrong("/bin/bash", {INSTALL_MACHINE_STORE, "--frob"}, {}, true);
    wrong.readAll();
    EXPECT_EQ(wrong.wait(), 2);
}

TEST(InstallMachineStore, GivesAStoreAlreadyThereToTheGroup) {
    if (getuid() != 0) GTEST_SKIP() << "needs root, as the installation does";
    const group* users = getgrnam("users");
    if (!users) GTEST_SKIP() << "no group 'users' here";
    platform::TempRegistry temp;
    const std::string dir = temp.dir() + "/var/lib/pellix";
    // The files start as 0644, so the group write permission found later can only come from the
    // script.
    ASSERT_EQ(system(("mkdir -p " + dir + " && cd " + dir +
                      " && touch machine.db machine.db-wal machine.db-shm" + " && chmod 0644 machine.db*")
                         .c_str()),
              0);
    testsupport::ChildProcess script("/bin/bash", {INSTALL_MACHINE_STORE, "--group", "users", "--dir", dir},
                                     {}, true);
    const std::string output = script.readAll();
    ASSERT_EQ(script.wait(), 0) << output;
    // SQLite keeps its log and shared memory in the -wal and -shm files beside the database, so
    // group members need to write to all three.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        const std::string file = dir + "/machine.db" + suffix;
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0664u) << file;
        EXPECT_EQ(st.st_gid, users->gr_gid) << file;
    }
}
