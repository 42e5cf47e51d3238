// The channel-setting model on the fixture region file: the edge cases of scanning, choosing a
// region, editing and saving, each read back through the channel list reader; filling from a
// saved table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChannelSetting.h"
#include "ScanwickTesting.h"
#include "dialbook.h"
#include "platform/TempRegistry.h"

using namespace scanwick;
using namespace scanwick::testing;

namespace {

// What one row must hold just before save() is called. Rows count from 0: antenna channel n is row
// n - 1, so channel 4 is row 3, and C13 is row 62.
struct RowExpect {
    int row;
    const char* name;  // UTF-8
    int dispCh, position;
    bool inUse;
};

// The used positions as the channel list reader gives them: "position tuneCh dispCh name" (UTF-8),
// or "not saved" when there is no table.
std::vector<std::string> savedPositions() {
    // A zero tuneCh marks a position without a channel, so the table starts zeroed and the loop
    // passes over such entries. Positions count from 1: table[3] is printed as position 4.
    ChListEntry table[124] = {};
    if (!Dialbook_GetChList(table)) return {"not saved"};
    std::vector<std::string> used;
    for (int i = 0; i < 124; ++i)
        if (table[i].tuneCh)
            used.push_back(std::to_string(i + 1) + " " + std::to_string(table[i].tuneCh) + " " +
                           std::to_string(table[i].dispCh) + " " +
                           platform::cp932ToUtf8(table[i].stName).value());
    return used;
}

// Puts a whole row in one string, so a failed comparison prints all its values together, with the
// name as readable UTF-8.
std::string rowText(const ReceiveRows& rows, int r) {
    const ReceiveChRow& row = rows.row(r);
    return std::to_string(r) + " '" + platform::cp932ToUtf8(row.name).value() + "' " +
           std::to_string(row.dispCh) + " " + std::to_string(row.position) + (rows.inUse(r) ? " in use" : "");
}

// A region gives the row of a station's receive channel the station's name, its guide channel as
// display channel, and its position. In the 愛知県 case 東海テレビ puts display channel 8 and position 8
// on row 0, so the default of antenna 8 cannot have them: with 3, 4, 5, 6 and 8 held as display
// channels it gets 1, and with 1, 4, 5, 6 and 8 held as positions it gets 2.
TEST(ChannelSetting, EdgeCases) {
    const RegionTable regions = readRegionFile(fixture("VavODOD.dat"));
    ASSERT_EQ(regions.regions.size(), 3u);
    struct Case {
        const char* what;
        std::vector<int> antenna, cable;
        const char* region;  // null: none chosen
        // Empty where the case has no edit. Calling an empty std::function throws, so the loop
        // tests it first.
        std::function<void(ReceiveRows&)> edit;
        std::vector<RowExpect> rows;
        SaveRefusal refusal;
        // In the order of positions, not of rows: antenna 8 on position 2 comes before antenna 4
        // on position 4.
        std::vector<std::string> saved;
    } cases[] = {
        {"antenna 4, 6, 8 found, a region covering 4 and 6; stations past the table preset nothing",
         {4, 6, 8},
         {},
         "東京都",
         {},
         {{0, "ＮＨＫ総合", 1, 1, false},
          {2, "ＮＨＫ教育", 3, 2, false},
          {3, "日本テレビ", 4, 4, true},
          {5, "ＴＢＳ", 6, 6, true},
          {7, "アンテナ 8", 8, 8, true},
          {9, "", 0, 0, false},
          {11, "", 0, 0, false}},
         noRefusal,
         {"4 4 4 日本テレビ", "6 6 6 ＴＢＳ", "8 8 8 アンテナ 8"}},
        {"an empty receive channel ends the preset",
         {16},
         {},
         "東京都",
         {},
         {{15, "アンテナ 16", 16, 16, true}},
         noRefusal,
         {"16 16 16 アンテナ 16"}},
        {"a receive channel past 62 ends the preset; a held display channel and position give the lowest "
         "free",
         {4, 6, 8, 11},
         {},
         "愛知県",
         {},
         {{0, "東海テレビ", 8, 8, false},
          {3, "中京テレビ", 4, 4, true},
          {5, "アンテナ 6", 6, 6, true},
          {7, "アンテナ 8", 1, 2, true},
          {10, "アンテナ 11", 11, 11, true}},
         noRefusal,
         {"2 8 1 アンテナ 8", "4 4 4 中京テレビ", "6 6 6 アンテナ 6", "11 11 11 アンテナ 11"}},
        {"a region in CRLF lines presets like the others",
         {2, 8},
         {},
         "大阪府",
         {},
         {{1, "ＮＨＫ総合", 2, 1, true}, {7, "関西テレビ", 8, 8, true}},
         noRefusal,
         {"1 2 2 ＮＨＫ総合", "8 8 8 関西テレビ"}},
        {"更新 gives row 7 the display channel of row 3: row 3 is emptied, stays in use, is not saved",
         {4, 6, 8},
         {},
         "東京都",
         [](ReceiveRows& rows) { rows.update(7, true, 4, 8, sj("アンテナ 8")); },
         {{3, "", 0, 0, true}, {7, "アンテナ 8", 4, 8, true}},
         noRefusal,
         {"6 6 6 ＴＢＳ", "8 8 4 アンテナ 8"}},
        {"two rows on position 3: string 10, nothing written",
         {4, 6},
         {},
         "東京都",
         [](ReceiveRows& rows) {
             // storeChecked leaves the other rows as they are, where update() empties a row that
             // already holds the display channel. That lets both rows keep position 3 until save()
             // has to refuse them.
             rows.storeChecked(3, true, 4, 3, sj("日本テレビ"));
             rows.storeChecked(5, true, 6, 3, sj("ＴＢＳ"));
         },
         {},
         refusedSamePosition,
         {"not saved"}},
        {"two rows with display channel 4: string 11",
         {4, 6},
         {},
         "東京都",
         [](ReceiveRows& rows) { rows.storeChecked(5, true, 4, 6, sj("ＴＢＳ")); },
         {},
         refusedSameDisplayChannel,
         {"not saved"}},
        {"C13 in use is saved as tuneCh 113 and keeps its default name through the region choice",
         {4},
         {13},
         "東京都",
         {},
         {{62, "ケーブル 13", 13, 13, true}},
         noRefusal,
         {"4 4 4 日本テレビ", "13 113 13 ケーブル 13"}},
        {"no region chosen: string 6",
         {4},
         {},
         nullptr,
         {},
         {{3, "", 0, 0, true}},
         refusedNoRegion,
         {"not saved"}},
        {"a region not in the file: string 7, the rows untouched",
         {4},
         {},
         "北海道",
         {},
         {{3, "", 0, 0, true}},
         refusedUnknownRegion,
         {"not saved"}},
        {"no row in use: string 2",
         {},
         {},
         "東京都",
         {},
         {{3, "日本テレビ", 4, 4, false}},
         refusedNoChannel,
         {"not saved"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new registry for each case: a table saved by an earlier one would otherwise be read
        // back where a refused save must give "not saved".
        platform::TempRegistry registry;
        ChannelSetting model;
        // The scans decide which rows are in use, and fill() with false as its last argument keeps
        // those flags, so the scans are taken before it.
        model.rows().takeAntennaScan(c.antenna);
        model.rows().takeCableScan(c.cable);
        model.fill(regions, {}, false);
        if (c.region) model.chooseRegion(sj(c.region));
        if (c.edit) c.edit(model.rows());
        for (const auto& e : c.rows) {
            ReceiveRows expected;
            expected.set(e.row, sj(e.name), e.dispCh, e.position);
            expected.setInUse(e.row, e.inUse);
            EXPECT_EQ(rowText(model.rows(), e.row), rowText(expected, e.row));
        }
        const SaveOutcome outcome = model.save();
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_EQ(outcome.result, c.refusal == noRefusal ? ATR_SAVED : ATR_CANCELLED);
        // Read back through the channel list reader and not from the model, so this also shows
        // that a refused save left no table behind.
        EXPECT_EQ(savedPositions(), c.saved);
    }
}

TEST(ChannelSetting, FillsFromTheSavedTable) {
    platform::TempRegistry registry;
    const RegionTable regions = readRegionFile(fixture("VavODOD.dat"));
    StoredTable stored;
    // The region is stored by its code; 13 is the code of 東京都 in the fixture.
    stored.zipcode = 13;
    // The fields are position, row, display channel and name: the second entry is row 62 with
    // display channel 13 on position 20.
    stored.positions = {{3, 3, 4, sj("日本テレ")}, {20, 62, 13, sj("ケーブル局")}, {30, 20, 21, "X"}};

    ChannelSetting model;
    // Puts row 7 in use before the fill. Without this, the check that the scan's flags are dropped
    // for a saved table could not fail.
    model.rows().takeAntennaScan(std::vector<int>{8});
    model.fill(regions, stored, true);
    EXPECT_EQ(model.selectedRegion(), sj("東京都"));
    EXPECT_FALSE(model.rows().inUse(7)) << "the flags come from the table";
    EXPECT_EQ(rowText(model.rows(), 3), "3 '日本テレ' 4 3 in use");
    EXPECT_EQ(rowText(model.rows(), 62), "62 'ケーブル局' 13 20 in use");
    EXPECT_EQ(rowText(model.rows(), 20), "20 'X' 21 30 in use");
    // A preset of 東京都 would have given row 0 the name ＮＨＫ総合 with display channel 1 and position 1.
    EXPECT_EQ(rowText(model.rows(), 0), "0 '' 0 0") << "no preset while filling";
    // The file's names, then the row names not yet listed.
    const auto names = model.stationNames();
    // The file gives 17 distinct names and the rows three more, as 日本テレ differs from the file's
    // 日本テレビ. The added names follow the rows, 3, 20, 62, and not the order of the stored
    // positions.
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[17], sj("日本テレ"));
    EXPECT_EQ(names[18], "X");
    EXPECT_EQ(names[19], sj("ケーブル局"));

    // A saved region the file does not hold: nothing selected, the saved rows not copied; a cable
    // row in use gets its default name and numbers.
    stored.zipcode = 99;
    // The same model is filled a second time, so the checks below also show that nothing of the
    // first fill's region and row values remains.
    model.fill(regions, stored, true);
    EXPECT_FALSE(model.selectedRegion());
    EXPECT_EQ(rowText(model.rows(), 3), "3 '' 0 0 in use");
    EXPECT_EQ(rowText(model.rows(), 62), "62 'ケーブル 13' 13 13 in use");
}

// Row 3 has its name and numbers from 東京都 and loses them. No station of that region is received on
// channel 8, so row 7 holds its default, which needs no region and stays.
TEST(ChannelSetting, ChoosingNoRegionClearsTheRegionGivenRows) {
    platform::TempRegistry registry;
    ChannelSetting model;
    model.rows().takeAntennaScan(std::vector<int>{4, 8});
    model.fill(readRegionFile(fixture("VavODOD.dat")), {}, false);
    model.chooseRegion(sj("東京都"));
    model.chooseRegion(std::nullopt);
    EXPECT_FALSE(model.selectedRegion());
    EXPECT_EQ(rowText(model.rows(), 3), "3 '' 0 0 in use");
    EXPECT_EQ(rowText(model.rows(), 7), "7 'アンテナ 8' 8 8 in use");
    EXPECT_EQ(model.save().refusal, refusedNoRegion);
}

}  // namespace
