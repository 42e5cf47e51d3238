// Saving the table: the registry as pellix-reg exports it, read back whole by the channel list
// reader and by the dialog's next opening; a failed write leaves the old table; the guide engine
// and its region values after the commit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ChannelSetting.h"
#include "Files.h"
#include "GuideEngine.h"
#include "ScanwickTesting.h"
#include "TempDir.h"
#include "dialbook.h"
#include "platform/RegistryFaults.h"
#include "platform/TempRegistry.h"

using namespace scanwick;
using namespace scanwick::testing;
using platform::HKEY_LOCAL_MACHINE;

namespace {

class TableSave : public ::testing::Test {
  protected:
    void SetUp() override {
        regions = readRegionFile(fixture("VavODOD.dat"));
        setenv("GUIDE_STANDIN_LOG", guideLog().c_str(), 1);
    }
    // Write faults and the environment belong to the whole process, so they are cleared here even
    // when a test stopped early at an ASSERT.
    void TearDown() override {
        platform::RegistryFaults::reset();
        unsetenv("GUIDE_STANDIN_LOG");
    }

    // Antenna 4, 6 and 8 and cable 13 found, Tokyo chosen.
    ChannelSetting tokyo() {
        ChannelSetting model;
        // These scans mark rows 3, 5, 7 and 62: an antenna row is the channel less one, and cable
        // 13 is the first row after the 62 antenna rows.
        model.rows().takeAntennaScan(std::vector<int>{4, 6, 8});
        model.rows().takeCableScan(std::vector<int>{13});
        model.fill(regions, {}, false);
        model.chooseRegion(sj("東京都"));
        return model;
    }
    std::string guideLog() const { return dir.file("guide.log"); }
    // The tests that expect no call remove the log first and then compare with an empty string, so
    // a missing log has to read as empty.
    std::string guideCalls() const { return testsupport::readFile(guideLog()); }
    void useGuideFolder(const std::string& folder) { setMachineText(guideAppPathKey, "APP_PATH", folder); }

    platform::TempRegistry registry;
    testsupport::TempDir dir;
    RegionTable regions;
};

TEST_F(TableSave, WritesEveryPositionAsTheExpectedExportAndTheListReaderReadsAll124) {
    ChannelSetting model = tokyo();
    const SaveOutcome outcome = model.save();
    EXPECT_EQ(outcome.refusal, noRefusal);
    EXPECT_EQ(outcome.result, ATR_SAVED);
    EXPECT_EQ(exportTable(), testsupport::readFile(fixture("expected_save.txt")));

    ChListEntry table[124];
    // Filled with a pattern instead of zeros, so that a position the reader skipped would fail the
    // checks for 0 and for an empty name below.
    std::memset(table, 0xAB, sizeof table);
    ASSERT_EQ(Dialbook_GetChList(table), 1);
    for (int i = 0; i < 124; ++i) {
        const int position = i + 1;
        // The position equals the channel for all four stations, so display channel and position
        // can be checked with the same number.
        const bool used = position == 4 || position == 6 || position == 8 || position == 13;
        EXPECT_EQ(table[i].tuneCh != 0, used) << position;
        EXPECT_EQ(table[i].dispCh, used ? (position == 13 ? 13u : uint32_t(position)) : 0u) << position;
        EXPECT_EQ(table[i].stCode, 0u) << position;
        if (!used) {
            EXPECT_STREQ(table[i].stName, "") << position;
        }
    }
    // Index 12 is position 13. Its tuning number is 113 because cable channels are stored as the
    // channel plus 100, while the display channel stays 13.
    EXPECT_EQ(table[12].tuneCh, 113u);
    EXPECT_EQ(std::string(table[3].stName), sj("日本テレビ"));
}

TEST_F(TableSave, NinetyNineRowsSavedReopenedAndSavedAgainAreUnchanged) {
    // This test uses the fill that is handed no region table, so the folder with the region file
    // has to be named in the registry.
    setMachineText("Software\\Vantrelle\\Pellix\\AppPath", "APP_PATH", FIXTURES);
    ChannelSetting first;
    std::vector<int> antenna, cable;
    for (int c = 1; c <= 62; ++c)
        antenna.push_back(c);
    for (int c = 13; c <= 63; ++c)
        cable.push_back(c);
    first.rows().takeAntennaScan(antenna);
    first.rows().takeCableScan(cable);
    first.fill(false);
    first.chooseRegion(sj("東京都"));
    // All 113 rows in use; display channels 1..99 allow 99 of them to be saved, the last 14 have no name.
    for (int r = 0; r < rowCount; ++r) {
        ASSERT_TRUE(first.rows().inUse(r));
        std::string name = sj("局") + std::to_string(r);
        // Rows 0, 10, 20 and so on get a name of exactly the longest length, 29 letters and one
        // two-byte character. A cut one byte too early would lose the whole character and show up
        // in the comparison after reopening.
        if (r % 10 == 0)
            name = std::string(29, 'a' + r / 10) + sj("局");  // 31 bytes, the last two one character
        // Positions run downwards while rows run upwards, so a mix-up of row order and position
        // order cannot go unnoticed. Rows from 99 on keep a position but have neither name nor
        // display channel, which makes them incomplete.
        first.rows().set(r, r < 99 ? name : "", r < 99 ? r + 1 : 0, maxPosition - r);
    }
    ASSERT_EQ(first.save().result, ATR_SAVED);
    const std::string saved = exportTable();
    ChListEntry table[124] = {};
    ASSERT_EQ(Dialbook_GetChList(table), 1);
    int used = 0;
    // An entry counts as used when its tuning number is not 0; the 14 incomplete rows must not
    // appear among the 124 positions.
    for (const auto& entry : table)
        used += entry.tuneCh != 0;
    EXPECT_EQ(used, 99);

    ChannelSetting reopened;
    // No scan and no region choice is made on this model, so its rows and its region have to come
    // from what the first save stored.
    reopened.fill(true);
    EXPECT_EQ(reopened.selectedRegion(), sj("東京都"));
    for (int r = 0; r < rowCount; ++r) {
        // The rows that were not saved must come back incomplete, and not with some default name
        // or number.
        EXPECT_EQ(reopened.rows().complete(r), r < 99) << r;
        EXPECT_EQ(reopened.rows().row(r).name, first.rows().row(r).name) << r;
    }
    ASSERT_EQ(reopened.save().result, ATR_SAVED);
    // Saving what was read back must give the same export, so opening and saving without an edit
    // loses nothing.
    EXPECT_EQ(exportTable(), saved);
}

TEST_F(TableSave, AFailedWriteGivesResult5AndLeavesTheOldTable) {
    // With the engine available, an empty call log further down means that the failed save did not
    // get as far as calling it.
    useGuideFolder(GUIDE_FOLDER);
    ASSERT_EQ(tokyo().save().result, ATR_SAVED);
    const std::string old = exportTable();
    ChListEntry oldTable[124] = {};
    ASSERT_EQ(Dialbook_GetChList(oldTable), 1);

    ChannelSetting osaka;
    osaka.rows().takeAntennaScan(std::vector<int>{2, 4, 6, 8, 10});
    osaka.fill(regions, {}, false);
    osaka.chooseRegion(sj("大阪府"));
    // Writes: "zipcode", four on each of the 124 positions, three on each of the five rows.
    const int writes = 1 + 4 * 124 + 3 * 5;
    // The total is 1 + 496 + 15 = 512. The chosen writes are the edges of each group: 1 is
    // "zipcode", 2 the first position write, 497 the last one (1 + 496), 498 the first row write
    // and 512 the last; 77 lies in the middle of the positions.
    for (int nth : {1, 2, 77, 497, 498, writes}) {
        SCOPED_TRACE(nth);
        // Puts a known code back before the fault is armed, so this write is not counted and the
        // check at the end of the round has a fixed value to compare with.
        setMachineText(guideConfigKey, "zipcode", "013");
        // The first save of this test has already called the engine, and its log would otherwise
        // be taken for calls of the failing save.
        std::filesystem::remove(guideLog());
        platform::RegistryFaults::failWrite(nth);
        const SaveOutcome outcome = osaka.save();
        // Shows that the save really reached the write that was to fail; without this a wrong
        // count would let the round pass for nothing.
        EXPECT_GE(platform::RegistryFaults::writesSeen(), nth);
        // Disarmed before the checks and before the next round writes its own "zipcode".
        platform::RegistryFaults::reset();
        EXPECT_EQ(outcome.result, ATR_REG_WRITE_FAILED);
        EXPECT_EQ(exportTable(), old);
        ChListEntry table[124] = {};
        ASSERT_EQ(Dialbook_GetChList(table), 1);
        EXPECT_EQ(std::memcmp(table, oldTable, sizeof table), 0);
        // Nothing after the failed transaction: no guide calls, no region change.
        EXPECT_EQ(guideCalls(), "");
        RegKey config;
        ASSERT_EQ(config.open(HKEY_LOCAL_MACHINE, guideConfigKey), platform::ERROR_SUCCESS);
        EXPECT_FALSE(readDword(config.get(), "zipUpdate"));
        EXPECT_EQ(readText(config.get(), "zipcode"), "013");
    }
    // Write 513 is the first one after the table's own. Its failure must neither change the result
    // nor stop the second one, so 514 writes are seen.
    platform::RegistryFaults::failWrite(writes + 1);
    EXPECT_EQ(osaka.save().result, ATR_SAVED);
    EXPECT_EQ(platform::RegistryFaults::writesSeen(), writes + 2)
        << "the table, then \"zipUpdate\" and \"zipcode\"";
}

TEST_F(TableSave, TheGuideEngineHearsEachStationInRowOrder) {
    useGuideFolder(GUIDE_FOLDER);
    ChannelSetting model;
    model.rows().takeAntennaScan(std::vector<int>{1, 3, 4, 6, 8});
    model.rows().takeCableScan(std::vector<int>{13});
    model.fill(regions, {}, false);
    model.chooseRegion(sj("東京都"));
    ReceiveRows& rows = model.rows();
    // Row 0 moves to display channel 11 and position 100, so the expected line "1 11" shows that
    // the second argument is the display channel and not the channel tuned or the position.
    ASSERT_TRUE(rows.update(0, true, 11, 100, sj("ＮＨＫ総合")));
    rows.storeChecked(62, true, 13, 13, sj("フジテレビ"));  // guide channel 120 goes to the engine as it is
    // The row is in use and complete, so it is saved like the others, yet the expected log holds
    // no line for it.
    rows.storeChecked(7, true, 8, 8, sj("毎日放送"));       // a station of another region only
    ASSERT_EQ(model.save().result, ATR_SAVED);
    EXPECT_EQ(guideCalls(),
              "de_SetCustomChannel 1 11\n"
              "de_SetCustomChannel 3 3\n"
              "de_SetCustomChannel 4 4\n"
              "de_SetCustomChannel 6 6\n"
              "de_SetCustomChannel 120 13\n");
}

TEST_F(TableSave, WithoutTheGuideEngineTheTableIsSavedAndNothingCalled) {
    testsupport::TempDir empty, noFunction;
    // A real library under the guide library's name: it can be loaded, but the lookup of the
    // function in it fails.
    std::filesystem::create_symlink(DIALBOOK_LIBRARY, noFunction.file(guideLibraryName));
    // The stand-in's folder spelt out to 260 bytes, and to more.
    std::string fits = GUIDE_FOLDER;
    // Each "/." adds two bytes and still names the same folder. The loop ends at 259 or 260 bytes,
    // depending on whether the starting length is odd or even, and one more step gives 261 or 262.
    while (fits.size() + 2 <= 260)
        fits += "/.";
    const std::string tooLong = fits + "/.";
    struct Case {
        const char* what;
        std::string folder;  // "-": no value
    } cases[] = {
        {"no folder value", "-"},
        {"an empty folder", ""},
        {"no library in the folder", empty.path()},
        {"a library without the function", noFunction.path()},
        {"a folder value of more than 260 bytes", tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The registry is kept between the cases, so the case without a value has to be the first;
        // after it every case overwrites the value of the one before.
        if (c.folder != "-") useGuideFolder(c.folder);
        std::filesystem::remove(guideLog());
        EXPECT_EQ(tokyo().save().result, ATR_SAVED);
        EXPECT_EQ(exportTable(), testsupport::readFile(fixture("expected_save.txt")));
        EXPECT_EQ(guideCalls(), "");
    }
    // The same folder just within the limit does reach the engine, so the last case above failed
    // because of its length and not because of the "/." parts.
    useGuideFolder(fits);
    EXPECT_EQ(tokyo().save().result, ATR_SAVED);
    EXPECT_NE(guideCalls(), "");
}

// Tokyo's code is 013. A stored text is compared as a number, so "13" counts as the same and is
// left as it stands. A different or empty text sets "zipUpdate" to 1 and is replaced. Without a
// text to compare, neither value is written.
TEST_F(TableSave, ZipUpdateTellsWhetherTheRegionChanged) {
    struct Case {
        const char* what;
        const char* stored;  // the CONFIG "zipcode" before; null: none, "dword": a DWORD
        std::optional<uint32_t> zipUpdate;
        std::optional<std::string> zipcode;  // after
    } cases[] = {
        {"no zipcode", nullptr, std::nullopt, std::nullopt},
        {"the same code", "013", 0u, "013"},
        {"the same code without zeros", "13", 0u, "13"},
        {"another code", "027", 1u, "013"},
        {"an empty zipcode", "", 1u, "013"},
        {"a zipcode that is no text", "dword", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before left, above all its "zipUpdate", which would hide that this
        // save wrote none.
        platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Corvane");
        if (c.stored && std::string(c.stored) == "dword") {
            RegKey config;
            ASSERT_EQ(config.create(HKEY_LOCAL_MACHINE, guideConfigKey), platform::ERROR_SUCCESS);
            // The number equals Tokyo's code, so only its type can make the save pass it over.
            ASSERT_EQ(writeDword(config.get(), "zipcode", 13), platform::ERROR_SUCCESS);
        } else if (c.stored) {
            setMachineText(guideConfigKey, "zipcode", c.stored);
        }
        ASSERT_EQ(tokyo().save().result, ATR_SAVED);
        RegKey config;
        ASSERT_EQ(config.open(HKEY_LOCAL_MACHINE, guideConfigKey), platform::ERROR_SUCCESS)
            << "the key is made when missing";
        // Compares optionals, so an expected nullopt demands that the value is absent; a stored 0
        // would fail.
        EXPECT_EQ(readDword(config.get(), "zipUpdate"), c.zipUpdate);
        platform::DWORD type = 0;
        // The type is fetched as well, because a DWORD left untouched cannot be recognised from
        // the text.
        const auto zipcode = readText(config.get(), "zipcode", SIZE_MAX, &type);
        if (c.stored && std::string(c.stored) == "dword")
            EXPECT_EQ(type, platform::REG_DWORD);
        else
            EXPECT_EQ(zipcode, c.zipcode);
    }
}

}  // namespace
