/*
 * Checks the encoder's VLC tables for unique decodability, against the checker's separately typed
 * copy, and by spot checks of the lookup functions. allTables and checkerTables bring both sets
 * into one shape, named lists of codes with symbols, in the same order so that they can be
 * compared by index. End of block and escape have no run and level, so the coefficient lists give
 * them the symbols -1 and -2. A VlcDecoder filled from such a list reads the codes back in the
 * round trip.
 */
#include "videostream/vlcTables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "VlcDecoder.h"
#include "annexB.h"
#include "videostream/BitWriter.h"

using namespace quenmark;

namespace {

struct Table {
    std::string name;
    std::vector<std::pair<VlcCode, int>> codes;
};

std::vector<std::pair<VlcCode, int>> codesOf(std::span<const VlcEntry> entries) {
    std::vector<std::pair<VlcCode, int>> out;
    for (const VlcEntry& e : entries)
        out.push_back({e.code, e.symbol});
    return out;
}

// firstForm gives the table for the first coefficient of a non-intra block. Run 0, level 1 has the
// shorter code 1 there, which would be a prefix of the end-of-block code 10; end of block is left
// out, as a coded block cannot be empty.
std::vector<std::pair<VlcCode, int>> codesOf(std::span<const RunLevelEntry> entries, bool firstForm,
                                             VlcCode eob) {
    std::vector<std::pair<VlcCode, int>> out;
    for (const RunLevelEntry& e : entries) {
        const VlcCode code = (firstForm && e.run == 0 && e.level == 1) ? firstCoefficientRun0Level1 : e.code;
        out.push_back({code, VlcDecoder::runLevelSymbol(e.run, e.level)});
    }
    if (!firstForm) out.push_back({eob, -1});
    out.push_back({dctEscapeCode, -2});
    return out;
}

std::vector<Table> allTables() {
    // Increments with a code of their own run from 1 to 33, so 34 is free as the symbol of the
    // escape.
    auto increments = codesOf(macroblockAddressIncrementCodes);
    increments.push_back({macroblockEscapeCode, 34});
    return {
        {"B.1 macroblock_address_increment", increments},
        {"B.2 macroblock_type I", codesOf(macroblockTypeCodesI)},
        {"B.3 macroblock_type P", codesOf(macroblockTypeCodesP)},
        {"B.4 macroblock_type B", codesOf(macroblockTypeCodesB)},
        {"B.9 coded_block_pattern", codesOf(codedBlockPatternCodes)},
        {"B.10 motion_code", codesOf(motionCodeCodes)},
        {"B.12 dct_dc_size_luminance", codesOf(dctDcSizeLuminanceCodes)},
        {"B.13 dct_dc_size_chrominance", codesOf(dctDcSizeChrominanceCodes)},
        {"B.14 first coefficient", codesOf(dctCoefficientTableZeroCodes, true, endOfBlockTableZero)},
        {"B.14", codesOf(dctCoefficientTableZeroCodes, false, endOfBlockTableZero)},
        {"B.15", codesOf(dctCoefficientTableOneCodes, false, endOfBlockTableOne)},
    };
}

VlcDecoder::Code checkerCode(VlcCode code) {
    return {code.length, code.value};
}

// The checker's own transcription of the same tables, in the same order.
std::vector<std::pair<VlcCode, int>> checkerCodesOf(std::span<const annexB::Row> rows) {
    std::vector<std::pair<VlcCode, int>> out;
    for (const annexB::Row& r : rows)
        out.push_back({vlcFromBits(r.code), r.symbol});
    return out;
}

// Has to mirror the run-level form of codesOf, including the omitted end of block and the symbols
// -1 and -2; otherwise the comparison reports symbols found on one side only.
std::vector<std::pair<VlcCode, int>> checkerCodesOf(std::span<const annexB::CoefficientRow> rows,
                                                    bool firstForm, const char* eob) {
    std::vector<std::pair<VlcCode, int>> out;
    for (const annexB::CoefficientRow& r : rows) {
        const char* code =
            (firstForm && r.run == 0 && r.level == 1) ? annexB::firstCoefficientRun0Level1 : r.code;
        out.push_back({vlcFromBits(code), VlcDecoder::runLevelSymbol(r.run, r.level)});
    }
    if (!firstForm) out.push_back({vlcFromBits(eob), -1});
    out.push_back({vlcFromBits(annexB::dctEscape), -2});
    return out;
}

// A table added to allTables must be added here at the same position, since the comparison pairs
// the lists by index and takes names from the encoder's list.
std::vector<Table> checkerTables() {
    auto increments = checkerCodesOf(annexB::macroblockAddressIncrement);
    increments.push_back({vlcFromBits(annexB::macroblockEscape), 34});
    return {
        {"B.1 macroblock_address_increment", increments},
        {"B.2 macroblock_type I", checkerCodesOf(annexB::macroblockTypeI)},
        {"B.3 macroblock_type P", checkerCodesOf(annexB::macroblockTypeP)},
        {"B.4 macroblock_type B", checkerCodesOf(annexB::macroblockTypeB)},
        {"B.9 coded_block_pattern", checkerCodesOf(annexB::codedBlockPattern)},
        {"B.10 motion_code", checkerCodesOf(annexB::motionCode)},
        {"B.12 dct_dc_size_luminance", checkerCodesOf(annexB::dctDcSizeLuminance)},
        {"B.13 dct_dc_size_chrominance", checkerCodesOf(annexB::dctDcSizeChrominance)},
        {"B.14 first coefficient", checkerCodesOf(annexB::dctCoefficientsZero, true, annexB::endOfBlockZero)},
        {"B.14", checkerCodesOf(annexB::dctCoefficientsZero, false, annexB::endOfBlockZero)},
        {"B.15", checkerCodesOf(annexB::dctCoefficientsOne, false, annexB::endOfBlockOne)},
    };
}

// Most significant bit first with leading zeros kept: length 3 and value 2 give 010. Comparing
// values alone would miss a difference in length.
std::string bitsOf(VlcCode c) {
    std::string s;
    for (int i = c.length - 1; i >= 0; --i)
        s += ((c.value >> i) & 1) ? '1' : '0';
    return s;
}

bool isPrefix(VlcCode a, VlcCode b) {  // a is a prefix of b (or equal)
    if (a.length > b.length) return false;
    // Drops the extra low bits of b and compares what is left: for a = 01 and b = 0110, 6 >> 2 is
    // 1, which equals a.
    return (b.value >> (b.length - a.length)) == a.value;
}

TEST(VlcTables, EveryTableIsPrefixFree) {
    for (const Table& t : allTables()) {
        for (size_t i = 0; i < t.codes.size(); ++i) {
            // Length 0 is how the lookups say that there is no code, so a table entry must not
            // have it.
            ASSERT_GT(t.codes[i].first.length, 0) << t.name;
            // A pair comes up in both orders, so isPrefix can simply return false when a is the
            // longer code. Two equal codes fail as well.
            for (size_t j = 0; j < t.codes.size(); ++j) {
                if (i == j) continue;
                EXPECT_FALSE(isPrefix(t.codes[i].first, t.codes[j].first))
                    << t.name << ": code of " << t.codes[i].second << " is a prefix of the code of "
                    << t.codes[j].second;
            }
        }
        VlcDecoder decoder;
        bool ok = true;
        // add stands before ok so that && cannot skip it: the remaining codes are still entered
        // after a failure.
        for (auto [code, symbol] : t.codes)
            ok = decoder.add(checkerCode(code), symbol) && ok;
        EXPECT_TRUE(ok) << t.name;
    }
    EXPECT_TRUE(VideoVlcDecoders::get().complete);
}

TEST(VlcTables, EveryCodeRoundTripsThroughATableDrivenReader) {
    for (const Table& t : allTables()) {
        VlcDecoder decoder;
        for (auto [code, symbol] : t.codes)
            decoder.add(checkerCode(code), symbol);
        // All codes of the table back to back, then read back in order.
        std::vector<uint8_t> buffer(4096);
        BitWriterState writer;
        writer.init(buffer.data(), buffer.size());
        for (auto [code, symbol] : t.codes)
            writer.putBits(code.value, code.length);
        const size_t length = writer.flush();
        BitReader reader(buffer.data(), length);
        // The codes follow one another without separators, so the reader finds each boundary from
        // the code itself. A failed decode loses the position and ends the test, while a wrong
        // symbol is reported and reading goes on.
        for (auto [code, symbol] : t.codes) {
            int decoded = 0;
            ASSERT_TRUE(decoder.decode(reader, &decoded)) << t.name << " symbol " << symbol;
            EXPECT_EQ(decoded, symbol) << t.name;
        }
    }
}

// The two transcriptions of the standard were typed apart: where they differ, one is wrong.
TEST(VlcTables, AgreeWithTheCheckersOwnTranscription) {
    const auto mine = allTables(), checker = checkerTables();
    ASSERT_EQ(mine.size(), checker.size());
    for (size_t t = 0; t < mine.size(); ++t) {
        // Keyed by symbol, so the order of rows within a table does not matter. A repeated symbol
        // would overwrite its predecessor, which the size check below detects for the encoder's
        // tables.
        std::map<int, std::string> a, b;
        for (auto [code, symbol] : mine[t].codes)
            a[symbol] = bitsOf(code);
        for (auto [code, symbol] : checker[t].codes)
            b[symbol] = bitsOf(code);
        EXPECT_EQ(a.size(), mine[t].codes.size()) << mine[t].name << ": a symbol twice";
        for (const auto& [symbol, bits] : a) {
            const auto other = b.find(symbol);
            if (other == b.end())
                ADD_FAILURE() << mine[t].name << ": symbol " << symbol << " (" << bits
                              << ") not in the checker's";
            else
                EXPECT_EQ(bits, other->second) << mine[t].name << ": symbol " << symbol;
        }
        // The loop above walks the encoder's symbols and cannot notice one that exists solely in
        // the checker's table.
        for (const auto& [symbol, bits] : b)
            EXPECT_TRUE(a.count(symbol))
                << mine[t].name << ": symbol " << symbol << " (" << bits << ") only in the checker's";
    }
}

TEST(VlcTables, SizesAndSymbolsOfTheStandardTables) {
    EXPECT_EQ(macroblockAddressIncrementCodes.size(), 33u);
    EXPECT_EQ(codedBlockPatternCodes.size(), 64u);
    EXPECT_EQ(motionCodeCodes.size(), 33u);
    EXPECT_EQ(dctDcSizeLuminanceCodes.size(), 12u);
    EXPECT_EQ(dctDcSizeChrominanceCodes.size(), 12u);
    EXPECT_EQ(dctCoefficientTableZeroCodes.size(), 111u);
    EXPECT_EQ(dctCoefficientTableOneCodes.size(), 111u);
    // Both coefficient tables code the same (run, level) pairs.
    std::set<int> zero, one;
    // The key is unique while levels stay below 64; run 1, level 2 gives 66. A set size of 111,
    // equal to the table size, then rules out repeated pairs.
    for (const RunLevelEntry& e : dctCoefficientTableZeroCodes)
        zero.insert(e.run * 64 + e.level);
    for (const RunLevelEntry& e : dctCoefficientTableOneCodes)
        one.insert(e.run * 64 + e.level);
    EXPECT_EQ(zero, one);
    EXPECT_EQ(zero.size(), 111u);
    std::set<int> patterns;
    for (const VlcEntry& e : codedBlockPatternCodes)
        patterns.insert(e.symbol);
    EXPECT_EQ(patterns.size(), 64u);
}

// A length of 0 means that the pair, type or value has no code of its own: it needs an escape or
// is not allowed. Coefficient lengths leave out the sign bit.
TEST(VlcTables, Lookups) {
    EXPECT_EQ(dctCoefficientCode(DCT_TABLE_ZERO, 0, 40).length, 15);
    EXPECT_EQ(dctCoefficientCode(DCT_TABLE_ZERO, 0, 41).length, 0);  // escaped
    EXPECT_EQ(dctCoefficientCode(DCT_TABLE_ZERO, 31, 1).length, 16);
    EXPECT_EQ(dctCoefficientCode(DCT_TABLE_ZERO, 32, 1).length, 0);
    EXPECT_EQ(dctCoefficientCode(DCT_TABLE_ZERO, 2, 6).length, 0);
    // As the first coefficient, run 0, level 1 is the single bit 1. Later it needs two bits,
    // because 10 then ends the block.
    EXPECT_EQ(dctCoefficientCode(DCT_TABLE_ZERO_FIRST, 0, 1).length, 1);
    EXPECT_EQ(dctCoefficientCode(DCT_TABLE_ZERO, 0, 1).length, 2);
    EXPECT_EQ(dctCoefficientCode(DCT_TABLE_ONE, 0, 1).length, 2);
    EXPECT_EQ(macroblockTypeCode(2, MB_FORWARD | MB_PATTERN).length, 1);
    EXPECT_EQ(macroblockTypeCode(2, MB_BACKWARD).length, 0);
    EXPECT_EQ(macroblockTypeCode(1, MB_FORWARD).length, 0);
    EXPECT_EQ(macroblockTypeCode(3, MB_QUANT | MB_FORWARD).length, 0);  // no quantiser without coefficients
    // An increment of 34 is sent as the escape, worth 33, followed by the code for 1.
    EXPECT_EQ(macroblockAddressIncrementCode(34).length, 0);
    // Motion codes cover -16 to 16, which makes the 33 entries counted in the test above.
    EXPECT_EQ(motionCodeCode(-16).length, 11);
    EXPECT_EQ(motionCodeCode(17).length, 0);
    // Scans are permutations.
    for (int alternate = 0; alternate < 2; ++alternate) {
        // 64 distinct unsigned values with a maximum of 63 can only be 0 to 63, once each.
        std::set<uint32_t> seen(scanPattern(alternate), scanPattern(alternate) + 64);
        EXPECT_EQ(seen.size(), 64u);
        EXPECT_EQ(*seen.rbegin(), 63u);
    }
    EXPECT_EQ(scanPattern(0), zigzagScan);
}

}  // namespace
