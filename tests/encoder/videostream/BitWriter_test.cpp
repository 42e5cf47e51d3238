/*
 * Checks the bit writer against a simple model and against bytes worked out by hand. The random
 * test sends the same puts, alignments and byte inserts to the writer and to a model that stores
 * one entry per bit, comparing the bit count after each operation and the bytes after the flush.
 * The other tests fix single behaviours: padding, word boundaries, rewinding after a take, and
 * stopping at the end of the block. In each test the writer is given its memory by init first, and
 * the output is read only after flush or take, as the last bits may not have reached memory before
 * that.
 */
#include "videostream/BitWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace quenmark;

namespace {

// Bit-by-bit model of the writer.
struct BitModel {
    std::vector<int> bits;
    // Appends the low n bits of value, highest first; bits above n are dropped.
    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i)
            bits.push_back(static_cast<int>((value >> i) & 1u));
    }
    void align() {
        while (bits.size() % 8)
            bits.push_back(0);
    }
    // Aligns even when there are no bytes to insert, so the writer must do the same to keep its
    // bit count equal.
    void insert(const std::vector<uint8_t>& bytes) {
        align();
        for (uint8_t b : bytes)
            put(b, 8);
    }
    // Rounds up to whole bytes and leaves the padding bits zero: 13 bits give 2 bytes, the last 3
    // bits being 0.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        return out;
    }
};

TEST(BitWriter, EqualsBitModelOnRandomSequences) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        // The nonzero fill exposes padding that the writer fails to clear. The size rules out
        // overflow: an operation adds at most 9 bytes, an alignment plus 8 inserted, so 400 of
        // them need no more than 3600.
        std::vector<uint8_t> buffer(8192, 0xEE);
        BitWriterState writer;
        writer.init(buffer.data(), buffer.size());
        BitModel model;
        const int operations = 1 + static_cast<int>(rng() % 400);
        for (int op = 0; op < operations; ++op) {
            // Alignments and inserts come up once in 40 each, so long runs of puts cross many word
            // boundaries at varying offsets.
            const uint32_t kind = rng() % 40;
            if (kind == 0) {
                writer.align();
                model.align();
            } else if (kind == 1) {
                std::vector<uint8_t> bytes(rng() % 9);
                for (uint8_t& b : bytes)
                    b = static_cast<uint8_t>(rng());
                writer.insertBytes(bytes.data(), bytes.size());
                model.insert(bytes);
            } else {
                const int n = 1 + static_cast<int>(rng() % 32);
                // Shifting a 32-bit value by 32 is undefined, so the full width takes the number
                // unmasked.
                const uint32_t value =
                    n == 32 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) & ((1u << n) - 1);
                writer.putBits(value, n);
                model.put(value, n);
            }
            // Checking after every operation stops the round at the first one that goes wrong.
            ASSERT_EQ(writer.bitsWritten(), model.bits.size());
        }
        const size_t length = writer.flush();
        const std::vector<uint8_t> expected = model.bytes();
        ASSERT_EQ(length, expected.size()) << "round " << round;
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)),
                  expected)
            << "round " << round;
        EXPECT_FALSE(writer.overflowed());
    }
}

TEST(BitWriter, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, int>> puts;  // n 0 means align
        size_t bytes;
        std::vector<uint8_t> start;
    };
    // In the word boundary case, 27 + 10 = 37 bits: 5 bits of the second value complete the first
    // 32, and the other 5 form the top of byte 4, giving 0xF8.
    const Case cases[] = {
        {"13 bits give 2 bytes", {{0x1FFF, 13}}, 2, {0xFF, 0xF8}},
        {"exactly 32 bits give 4", {{0x12345678, 32}}, 4, {0x12, 0x34, 0x56, 0x78}},
        {"aligning an aligned writer writes nothing", {{0xAB, 8}, {0, 0}, {0, 0}}, 1, {0xAB}},
        {"align after 1 bit pads 7", {{1, 1}, {0, 0}, {1, 1}}, 2, {0x80, 0x80}},
        {"value bits above n are ignored", {{0xFFFFFFFF, 4}}, 1, {0xF0}},
        {"word boundary split", {{0x7FFFFFF, 27}, {0x3FF, 10}}, 5, {0xFF, 0xFF, 0xFF, 0xFF, 0xF8}},
        {"nothing written", {}, 0, {}},
    };
    for (const Case& c : cases) {
        uint8_t buffer[16] = {};
        BitWriterState writer;
        writer.init(buffer, sizeof buffer);
        for (auto [value, n] : c.puts) {
            if (n == 0)
                writer.align();
            else
                writer.putBits(value, n);
        }
        EXPECT_EQ(writer.flush(), c.bytes) << c.name;
        for (size_t i = 0; i < c.start.size(); ++i)
            EXPECT_EQ(buffer[i], c.start[i]) << c.name << " byte " << i;
    }
}

TEST(BitWriter, TakeCopiesAndRewinds) {
    uint8_t buffer[64] = {};
    BitWriterState writer;
    writer.init(buffer, sizeof buffer);
    writer.putBits(0xABC, 12);
    writer.align();
    size_t length = 0;
    // The 12 bits 0xABC are padded to AB C0. The copy belongs to the caller, who releases it with
    // free.
    uint8_t* copy = writer.take(&length);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(copy[0], 0xAB);
    EXPECT_EQ(copy[1], 0xC0);
    std::free(copy);
    EXPECT_EQ(writer.bitsWritten(), 0u);
    // Writing restarts at the first byte of the same buffer: the bits 101 padded to a byte give
    // 0xA0 over the old 0xAB.
    writer.putBits(0x5, 3);
    EXPECT_EQ(writer.flush(), 1u);
    EXPECT_EQ(buffer[0], 0xA0);
}

TEST(BitWriter, InsertBytesInTheMiddleOfAWord) {
    uint8_t buffer[32] = {};
    BitWriterState writer;
    writer.init(buffer, sizeof buffer);
    writer.putBits(0x1, 3);  // aligned to 1 byte by the insert
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    writer.insertBytes(data, sizeof data);
    writer.putBits(0xF, 4);
    // The count includes the 5 padding bits added by the insert, but not those that flush adds to
    // the last 4 bits; these round 52 bits up to 7 bytes.
    EXPECT_EQ(writer.bitsWritten(), 8u + 40u + 4u);
    ASSERT_EQ(writer.flush(), 7u);
    const uint8_t expected[7] = {0x20, 1, 2, 3, 4, 5, 0xF0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(buffer[i], expected[i]) << i;
}

TEST(BitWriter, NeverWritesPastItsBlock) {
    uint8_t memory[16];
    std::fill(std::begin(memory), std::end(memory), 0x55);
    BitWriterState writer;
    writer.init(memory, 6);  // the last 10 bytes are a guard
    // Offers 40 bytes to a block of 6, so the writer runs full partway through, and the insert
    // that follows meets a full block.
    for (int i = 0; i < 20; ++i)
        writer.putBits(0xFFFF, 16);
    const uint8_t data[8] = {};
    writer.insertBytes(data, sizeof data);
    EXPECT_TRUE(writer.overflowed());
    // After an overflow the length stays at the block's size instead of counting what was offered.
    EXPECT_EQ(writer.flush(), 6u);
    for (int i = 6; i < 16; ++i)
        EXPECT_EQ(memory[i], 0x55) << i;
}

}  // namespace
