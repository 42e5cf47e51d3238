// The receive rows: their channels, default names, the number rules, the clearing of the names a
// region gave, and the edits.
#include <gtest/gtest.h>

#include <vector>

#include "ReceiveRows.h"
#include "ScanwickTesting.h"

using namespace scanwick;
using namespace scanwick::testing;

namespace {

TEST(ReceiveRows, RowsAreAntennaThenCableChannels) {
    struct Case {
        int row, input, channel;
        uint32_t tuneCh;
    } cases[] = {{0, 1, 1, 1}, {61, 1, 62, 62}, {62, 2, 13, 113}, {112, 2, 63, 163}};
    for (const auto& c : cases) {
        EXPECT_EQ(inputOfRow(c.row), c.input) << c.row;
        EXPECT_EQ(channelOfRow(c.row), c.channel) << c.row;
        EXPECT_EQ(tuneChOfRow(c.row), c.tuneCh) << c.row;
        EXPECT_EQ(rowOfTuneCh(c.tuneCh), c.row) << c.row;
    }
    for (uint32_t none : {0u, 63u, 99u, 164u, 0xFFFFFFFFu})
        EXPECT_FALSE(rowOfTuneCh(none)) << none;
    EXPECT_EQ(defaultName(7), "\x83\x41\x83\x93\x83\x65\x83\x69 8");    // "アンテナ 8"
    EXPECT_EQ(defaultName(62), "\x83\x50\x81\x5b\x83\x75\x83\x8b 13");  // "ケーブル 13"
}

TEST(ReceiveRows, NumberRulesGiveThePreferredValueElseTheLowestFree) {
    ReceiveRows rows;
    rows.set(0, "a", 1, 124);
    rows.set(1, "b", 8, 2);
    EXPECT_EQ(rows.nextFreeDispCh(5), 5);
    EXPECT_EQ(rows.nextFreeDispCh(8), 2);
    EXPECT_EQ(rows.nextFreePosition(2), 1);
    EXPECT_EQ(rows.nextFreePosition(124), 1);
    EXPECT_EQ(rows.nextFreeDispCh(0), 2);
    // A number given out is held: the next row gets the next one.
    rows.setInUse(7, true);
    rows.giveDefaults(7);
    rows.giveDefaults(9);
    EXPECT_EQ(rows.row(7).dispCh, 2);
    EXPECT_EQ(rows.row(7).position, 8);
    EXPECT_EQ(rows.row(9).dispCh, 10);
    EXPECT_EQ(rows.row(9).position, 10);
    EXPECT_EQ(rows.row(9).name, sj("アンテナ 10"));
    // Every display channel held: the preferred value, held twice.
    for (int r = 0; r < 99; ++r)
        rows.set(r, "x", r + 1, r + 1);
    EXPECT_EQ(rows.nextFreeDispCh(40), 40);
    EXPECT_EQ(rows.nextFreePosition(40), 100);
}

TEST(ReceiveRows, ClearingKeepsOnlyTheAntennaRowsWithADefaultName) {
    ReceiveRows rows;
    rows.set(0, sj("ＮＨＫ総合"), 1, 1);
    rows.set(1, sj("アンテナ 2"), 2, 2);
    rows.set(2, sj("第二アンテナ 3"), 3, 3);
    rows.set(3, sj("アンテナ"), 4, 4);     // no blank: not a default name
    rows.set(4, sj("ャAンテナ 5"), 5, 5);  // the bytes of "アンテナ " across two characters
    rows.set(62, sj("ケーブル局"), 13, 13);
    rows.clearRegionGivenAntennaRows();
    const std::vector<std::string> names{rows.row(0).name, rows.row(1).name, rows.row(2).name,
                                         rows.row(3).name, rows.row(4).name, rows.row(62).name};
    EXPECT_EQ(names, (std::vector<std::string>{"", sj("アンテナ 2"), sj("第二アンテナ 3"), "", "",
                                               sj("ケーブル局")}));
    EXPECT_EQ(rows.row(0).dispCh, 0);
    EXPECT_EQ(rows.row(0).position, 0);
    EXPECT_EQ(rows.row(1).dispCh, 2);
}

TEST(ReceiveRows, EditsStoreUpdateAndExchange) {
    ReceiveRows rows;
    rows.set(3, "A", 4, 4);
    rows.set(5, "B", 6, 6);
    rows.set(7, "C", 8, 8);
    rows.setInUse(3, true);
    rows.setInUse(5, true);

    // "更新" without a display channel or a position changes nothing.
    EXPECT_FALSE(rows.update(7, true, 0, 3, "X"));
    EXPECT_FALSE(rows.update(7, true, 3, 125, "X"));
    EXPECT_EQ(rows.row(7).name, "C");
    EXPECT_FALSE(rows.inUse(7));

    // Row 7 takes row 3's display channel and row 5's position: both are emptied, stay in use.
    ASSERT_TRUE(rows.update(7, true, 4, 6, "New"));
    EXPECT_EQ(rows.row(7).name, "New");
    EXPECT_EQ(rows.row(7).dispCh, 4);
    EXPECT_EQ(rows.row(7).position, 6);
    EXPECT_TRUE(rows.inUse(7));
    for (int r : {3, 5}) {
        EXPECT_EQ(rows.row(r).name, "") << r;
        EXPECT_EQ(rows.row(r).dispCh, 0) << r;
        EXPECT_EQ(rows.row(r).position, 0) << r;
        EXPECT_TRUE(rows.inUse(r)) << r;
        EXPECT_FALSE(rows.complete(r)) << r;
    }
    EXPECT_TRUE(rows.complete(7));

    // The check box stores the flag and the controls' values; names are cut before a two-byte
    // character that would not fit in 31 bytes.
    rows.storeChecked(9, true, 10, 10, "abcdefghijklmnopqrstuvwxyz0123\x8b\xc7");
    EXPECT_EQ(rows.row(9).name, "abcdefghijklmnopqrstuvwxyz0123");
    rows.storeChecked(9, false, 100, -1, "abcdefghijklmnopqrstuvwxyz01234\x8b\xc7");
    EXPECT_EQ(rows.row(9).name, "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_FALSE(rows.inUse(9));
    EXPECT_EQ(rows.row(9).dispCh, 0) << "a number past the table is none";
    EXPECT_EQ(rows.row(9).position, 0);

    // A drag exchanges names and numbers, not the flags.
    rows.exchange(7, 9);
    EXPECT_EQ(rows.row(9).name, "New");
    EXPECT_EQ(rows.row(9).dispCh, 4);
    EXPECT_FALSE(rows.inUse(9));
    EXPECT_TRUE(rows.inUse(7));
    EXPECT_EQ(rows.row(7).name, "abcdefghijklmnopqrstuvwxyz01234");
}

TEST(ReceiveRows, ScansMarkTheRowsOfTheirChannels) {
    ReceiveRows rows;
    rows.setInUse(20, true);
    const int antenna[] = {1, 62, 0, 63, -5};
    rows.takeAntennaScan(antenna);
    const int cable[] = {13, 63, 12, 64, 1000};
    rows.takeCableScan(cable);
    std::vector<int> marked;
    for (int r = 0; r < rowCount; ++r)
        if (rows.inUse(r)) marked.push_back(r);
    EXPECT_EQ(marked, (std::vector<int>{0, 61, 62, 112}));
}

}  // namespace
