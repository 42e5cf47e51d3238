// The channel list reader against tables written with pellix-reg.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ChannelTuning.h"
#include "dialbook.h"
#include "platform/ChildProcess.h"
#include "platform/TempRegistry.h"

namespace {

// Each test starts with an empty registry of its own and a table full of 0xAB, so it can tell what
// the reader wrote from what it left alone.
class Dialbook : public ::testing::Test {
  protected:
    void SetUp() override { std::memset(table, 0xAB, sizeof table); }
    // Loads a fixture through the command line tool. An ASSERT here leaves only this helper; the
    // test itself goes on.
    void import(const char* fixture) {
        testsupport::ChildProcess tool(PELLIX_REG, {"import", std::string(FIXTURES) + "/" + fixture}, {},
                                       true);
        // Read to the end before waiting: a child blocked on a full pipe would never exit.
        const std::string output = tool.readAll();
        ASSERT_EQ(tool.wait(), 0) << output;
    }
    // Looks at every byte of the entry, so even a single cleared field or a written terminator
    // counts as touched.
    bool untouched(int index) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&table[index]);
        for (size_t i = 0; i < sizeof(ChListEntry); ++i)
            if (bytes[i] != 0xAB) return false;
        return true;
    }

    platform::TempRegistry temp;
    ChListEntry table[124];
};

// The reader clears an entry before it tries to read that position. With nothing stored it stops
// at position 1, so entries 2 to 124 are never reached.
TEST_F(Dialbook, ATableNeverSavedGivesFalseWithOnlyTheFirstEntryCleared) {
    EXPECT_EQ(Dialbook_GetChList(table), 0);
    EXPECT_EQ(table[0].tuneCh, 0u);
    EXPECT_EQ(table[0].dispCh, 0u);
    EXPECT_EQ(table[0].stCode, 0u);
    EXPECT_STREQ(table[0].stName, "");
    EXPECT_EQ(table[0].unused, 0xABABABABu);
    for (int i = 1; i < 124; ++i)
        EXPECT_TRUE(untouched(i)) << i;
}

TEST_F(Dialbook, ASavedTableGivesAll124Positions) {
    import("full_table.txt");
    ASSERT_EQ(Dialbook_GetChList(table), 1);
    struct Position {
        int position;
        uint32_t tuneCh, dispCh;
        std::string name;
    } used[] = {
        {1, 1, 1, "NHK\x91\x8d\x8d\x87"},
        {5, 113, 13, "\x83\x50\x81\x5b\x83\x75\x83\x8b\x82\x50\x82\x52"},
        {6, 163, 63, "Cable 63"},
        {7, 8, 8, "A station name of forty charact"},  // 40 characters stored, the first 31 read
        // 30 letters and a two-byte character: cut before the character, not through it.
        {8, 10, 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
        {9, 12, 12, "\x83\x65\x83\x8c\x83\x72\x93\x8c\x8b\x9e"},
    };
    for (const auto& p : used) {
        // Positions count from 1, the array from 0.
        const ChListEntry& e = table[p.position - 1];
        EXPECT_EQ(e.tuneCh, p.tuneCh) << p.position;
        EXPECT_EQ(e.dispCh, p.dispCh) << p.position;
        EXPECT_EQ(std::string(e.stName), p.name) << p.position;
        EXPECT_EQ(e.stCode, 0u);
        EXPECT_EQ(e.unused, 0xABABABABu) << "the fifth field is not the reader's";
    }
    // 31 characters and the terminating zero are the most a name takes here.
    EXPECT_EQ(std::strlen(table[6].stName), 31u);
    // Positions 10 to 124 hold no station. Unlike a missing value, a stored empty position does
    // not end the list, and the result is still 1.
    for (int i = 9; i < 124; ++i) {
        EXPECT_EQ(table[i].tuneCh, 0u) << i;
        EXPECT_EQ(table[i].dispCh, 0u) << i;
        EXPECT_STREQ(table[i].stName, "") << i;
    }
    // Position 5 (tuneCh 113) tunes cable channel 13; position 1 antenna channel 1.
    const auto cable = dialbook::tuningOf(table[4].tuneCh);
    ASSERT_TRUE(cable);
    EXPECT_TRUE(cable->cable);
    EXPECT_EQ(cable->channel, 13u);
    const auto antenna = dialbook::tuningOf(table[0].tuneCh);
    ASSERT_TRUE(antenna);
    EXPECT_FALSE(antenna->cable);
    EXPECT_EQ(antenna->channel, 1u);
    // Valid numbers are 1 to 62 for antenna and 113 to 163 for cable; these four lie just outside
    // the two ranges.
    for (uint32_t none : {0u, 63u, 112u, 164u})
        EXPECT_FALSE(dialbook::tuningOf(none)) << none;
}

// Position 4 lacks its display channel. The reader returns 0 there, but the three positions before
// it stay filled in and the ones behind it are not touched.
TEST_F(Dialbook, APositionWithoutADisplayChannelEndsTheList) {
    import("missing_dispch.txt");
    EXPECT_EQ(Dialbook_GetChList(table), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table[i].dispCh, table[i].tuneCh) << i;
        // The station codes in this fixture are 101, 102 and 103, so a code read from the wrong
        // position would show.
        EXPECT_EQ(table[i].stCode, 101u + i);
    }
    EXPECT_STREQ(table[2].stName, "\x93\xfa\x96\x7b\x83\x65\x83\x8c\x83\x72");
    // The position that ended it holds what could be read.
    EXPECT_EQ(table[3].tuneCh, 6u);
    EXPECT_EQ(table[3].dispCh, 0u);
    EXPECT_STREQ(table[3].stName, "TBS");
    EXPECT_EQ(table[3].stCode, 104u);
    for (int i = 4; i < 124; ++i)
        EXPECT_TRUE(untouched(i)) << i;
}

TEST_F(Dialbook, ANullTableIsRefused) {
    EXPECT_EQ(Dialbook_GetChList(nullptr), 0);
}

}  // namespace
