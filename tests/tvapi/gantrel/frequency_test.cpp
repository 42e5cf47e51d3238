// The frequency tables: the file in the application's data folder, one channel's carrier, the
// built-in defaults.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "GantrelFixture.h"
#include "TvapiResults.h"
#include "card/CarrierTables.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using namespace tvapi;
using namespace gantreltest;

// The handle is a plain object, not one made by InitializeTVAPI, so these tests need no mixer and
// no start-up wait. Each test gets an empty folder of its own, registered as the data folder.
class Frequencies : public GantrelTest {
  protected:
    void SetUp() override {
        setString(kAppPathKey, "APP_DATA_PATH", folder.path());
        // The name under which the table functions look for the file; tests write and read it here
        // directly.
        path = folder.path() + "/Gantrel.ini";
    }
    // A handle with every table element set to `fill`.
    static void fillTables(tag_TVAPI_HANDLE& h, int32_t fill) {
        std::fill(std::begin(h.anRFFrequency), std::end(h.anRFFrequency), fill);
        std::fill(std::begin(h.anCableFrequency), std::end(h.anCableFrequency), fill);
    }
    // The two defaults differ in kind. An antenna element is 0, which means tuning by channel
    // number, while a cable element holds the carrier itself.
    static bool defaults(const tag_TVAPI_HANDLE& h) {
        for (int i = 0; i < RF_CHANNEL_COUNT; ++i)
            if (h.anRFFrequency[i] != 0) return false;
        for (int i = 0; i < CABLE_CHANNEL_COUNT; ++i)
            if (h.anCableFrequency[i] != static_cast<int32_t>(devices::kCableCarriersKHz[i])) return false;
        return true;
    }

    testsupport::TempDir folder;
    std::string path;
    tag_TVAPI_HANDLE handle;
};

TEST_F(Frequencies, WithoutAFileOrAFolderTheDefaultsApply) {
    // 12345 is in neither default table, so an element that the load skipped would show.
    fillTables(handle, 12345);
    // A missing file is no error as long as the folder is known.
    EXPECT_EQ(LoadFrequencyTable(&handle), TVAPI_OK);
    EXPECT_TRUE(defaults(handle));

    // No folder registered: the same tables, never what the handle held before.
    platform::HKEY key = nullptr;
    // Takes away what SetUp registered.
    platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kAppPathKey, 0, platform::KEY_ALL_ACCESS, &key);
    platform::RegDeleteValue(key, "APP_DATA_PATH");
    platform::RegCloseKey(key);
    fillTables(handle, 12345);
    // The call reports the missing folder, yet still replaces both tables with the defaults.
    EXPECT_EQ(LoadFrequencyTable(&handle), TVAPI_ERR_GET);
    EXPECT_TRUE(defaults(handle));
    EXPECT_EQ(SaveFrequencyTable(&handle), TVAPI_ERR_GET);
    // A folder name that does not fit its 100 bytes with the terminator counts as none.
    setString(kAppPathKey, "APP_DATA_PATH", std::string(100, 'x'));
    // 100 characters and the terminator would need 101 bytes.
    EXPECT_EQ(SaveFrequencyTable(&handle), TVAPI_ERR_GET);
    EXPECT_EQ(LoadFrequencyTable(nullptr), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(SaveFrequencyTable(nullptr), TVAPI_ERR_INVALID_HANDLE);
}

TEST_F(Frequencies, TheFileIsReadByNameWithoutCaseAndAMissingKeyIsZero) {
    std::string text = "[frequency]\r\n";
    // Odd channels get a small "rf", even ones "RF", and one-digit numbers a leading zero:
    // rf01=100001, RF02=100002. Channel 7 is left out.
    for (int n = 1; n <= 62; ++n)
        if (n != 7)
            text += (n % 2 ? "rf" : "RF") + std::string(n < 10 ? "0" : "") + std::to_string(n) + "=" +
                    std::to_string(100000 + n) + "\r\n";
    // Three odd values: digits followed by text give the leading number, a negative number is
    // kept, and an empty value reads as 0.
    text += "CABLE13=109000kHz\r\nCABLE14=-5\r\nCABLE15=\r\n";
    ASSERT_TRUE(testsupport::writeFile(path, text));
    // Filled with 1, so that each 0 expected below must come from the load.
    fillTables(handle, 1);
    EXPECT_EQ(LoadFrequencyTable(&handle), TVAPI_OK);
    // Channel n is element n - 1: RF01 is element 0 and RF62 element 61.
    EXPECT_EQ(handle.anRFFrequency[0], 100001);
    EXPECT_EQ(handle.anRFFrequency[5], 100006);
    EXPECT_EQ(handle.anRFFrequency[6], 0) << "RF07 missing: tuned by channel number";
    EXPECT_EQ(handle.anRFFrequency[61], 100062);
    EXPECT_EQ(handle.anCableFrequency[0], 0);
    EXPECT_EQ(handle.anCableFrequency[12], 109000);
    EXPECT_EQ(handle.anCableFrequency[13], -5);
    EXPECT_EQ(handle.anCableFrequency[14], 0);
}

TEST_F(Frequencies, ASavedTableReadsBackAndEveryKeyIsWritten) {
    fillTables(handle, 0);
    // Band 3 is cable and band 0 antenna. Both channels lie off the start of their table, so a
    // shifted index would show in the file.
    ASSERT_EQ(SetChannelFrequecy(&handle, 3, 13, 109250), TVAPI_OK);
    ASSERT_EQ(SetChannelFrequecy(&handle, 0, 62, 765250), TVAPI_OK);
    ASSERT_EQ(SaveFrequencyTable(&handle), TVAPI_OK);
    const std::string text = testsupport::readFile(path);
    EXPECT_NE(text.find("[FREQUENCY]\r\nRF01=0\r\n"), std::string::npos) << text;
    // The match runs across the line end, which proves that the cable keys follow the last antenna
    // key directly.
    EXPECT_NE(text.find("RF62=765250\r\nCABLE01=0\r\n"), std::string::npos);
    EXPECT_NE(text.find("CABLE13=109250\r\n"), std::string::npos);
    EXPECT_NE(text.find("CABLE63=0\r\n"), std::string::npos);

    // A second handle, so the values can come from the file alone.
    tag_TVAPI_HANDLE other;
    ASSERT_EQ(LoadFrequencyTable(&other), TVAPI_OK);
    int32_t kHz = 0;
    EXPECT_EQ(GetChannelFrequecy(&other, 3, 13, &kHz), TVAPI_OK);
    EXPECT_EQ(kHz, 109250);
    EXPECT_EQ(GetChannelFrequecy(&other, 0, 62, &kHz), TVAPI_OK);
    EXPECT_EQ(kHz, 765250);
    // The saved table must be the one entry in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
        << "a temporary file left";
}

// Root writes into a read-only folder: the folder is then made immutable, where the machine allows.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::string& path) : path_(path) {
        // The mode bits are enough for an ordinary user; the immutable flag is tried when a write
        // still works.
        chmod(path.c_str(), 0555);
        if (writable()) {
            const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                // Set when the flag was really applied, so the destructor clears just what was
                // added here. Where it cannot be applied the folder stays writable, and the user
                // of this class has to ask writable().
                immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0) close(fd);
        }
    }
    ~ReadOnlyFolder() {
        // The flag must go before the chmod, because an immutable folder refuses a change of mode.
        // Left in place it would also keep the temporary folder from being removed.
        if (immutable_) {
            const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) close(fd);
        }
        chmod(path_.c_str(), 0755);
    }
    // Tries to create a file instead of looking at the mode bits, which say nothing about what
    // root may do. The probe is removed again.
    bool writable() const {
        const std::string probe = path_ + "/.probe";
        const int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0) return false;
        close(fd);
        unlink(probe.c_str());
        return true;
    }

  private:
    std::string path_;
    bool immutable_ = false;
};

TEST_F(Frequencies, AFileThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    const std::string old = "[FREQUENCY]\r\nRF01=1\r\n";
    ASSERT_TRUE(testsupport::writeFile(path, old));
    fillTables(handle, 7);
    {
        // The inner scope ends the protection before the file is read back and the folder removed.
        ReadOnlyFolder readOnly(folder.path());
        // The skip returns from the test, and the destructor of readOnly still restores the
        // folder.
        if (readOnly.writable()) GTEST_SKIP() << "this machine lets the test write into a read-only folder";
        EXPECT_EQ(SaveFrequencyTable(&handle), TVAPI_ERR_SET);
    }
    EXPECT_EQ(testsupport::readFile(path), old);
}

TEST_F(Frequencies, ChannelsAreCheckedByBandAndIndex) {
    fillTables(handle, 0);
    // Antenna channels run from 1 to 62 and cable channels from 1 to 63, so 63 is refused in band
    // 0 and taken in band 3. Index 13 would fit either table, so the rows with bands 1, 2 and 4
    // fail by their band. The 19 is the value of TVAPI_ERR_INVALID_PARAM.
    struct Case {
        int32_t band, index;
        uint32_t rc;
    } cases[] = {{0, 1, TVAPI_OK}, {0, 62, TVAPI_OK}, {0, 0, 19},  {0, 63, 19},
                 {3, 1, TVAPI_OK}, {3, 63, TVAPI_OK}, {3, 64, 19}, {3, -1, 19},
                 {1, 13, 19},      {2, 13, 19},       {4, 13, 19}, {-1, 1, 19}};
    int32_t kHz = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.band << "/" << c.index);
        EXPECT_EQ(SetChannelFrequecy(&handle, c.band, c.index, 55555), c.rc);
        EXPECT_EQ(GetChannelFrequecy(&handle, c.band, c.index, &kHz), c.rc);
        // Compared here because the next call writes the default carrier into the same variable.
        if (c.rc == TVAPI_OK) {
            EXPECT_EQ(kHz, 55555);
        }
        EXPECT_EQ(GetDefaultChannelFrequecy(&handle, c.band, c.index, &kHz), c.rc);
    }
    // Element 1 is channel 2, the neighbour of channel 1 set above; a write one place off would
    // land here.
    EXPECT_EQ(handle.anRFFrequency[1], 0) << "only the addressed elements changed";
    EXPECT_EQ(SetChannelFrequecy(nullptr, 0, 1, 1), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(GetChannelFrequecy(nullptr, 0, 1, &kHz), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(GetDefaultChannelFrequecy(nullptr, 0, 1, &kHz), TVAPI_ERR_INVALID_HANDLE);
    EXPECT_EQ(GetChannelFrequecy(&handle, 0, 1, nullptr), TVAPI_ERR_NULL_POINTER);
    EXPECT_EQ(GetDefaultChannelFrequecy(&handle, 0, 1, nullptr), TVAPI_ERR_NULL_POINTER);
}

TEST_F(Frequencies, TheDefaultsAreTheTunersCarrierTables) {
    int32_t kHz = 0;
    for (int n = 1; n <= RF_CHANNEL_COUNT; ++n) {
        ASSERT_EQ(GetDefaultChannelFrequecy(&handle, 0, n, &kHz), TVAPI_OK);
        // For the antenna this is the real carrier, not the 0 that a default table holds.
        EXPECT_EQ(kHz, static_cast<int32_t>(devices::kAntennaCarriersKHz[n - 1])) << n;
    }
    for (int n = 1; n <= CABLE_CHANNEL_COUNT; ++n) {
        ASSERT_EQ(GetDefaultChannelFrequecy(&handle, 3, n, &kHz), TVAPI_OK);
        EXPECT_EQ(kHz, static_cast<int32_t>(devices::kCableCarriersKHz[n - 1])) << n;
    }
}

}  // namespace
