/*
 * Checks three helpers at their limits: memcpy_sse may touch only the bytes asked for, startThread
 * must hand its argument to the procedure, and the text functions must stay within the buffer and
 * report the length in bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "systemCalls/systemCalls.h"
#include "systemCalls/textbuffer.h"

using namespace quenmark;

TEST(MemcpySse, CopiesExactlyTheBytesAtAnyAlignmentAndLength) {
    std::mt19937 rng(1);
    std::vector<uint8_t> src(5000), dst(5200);
    for (auto& b : src)
        b = static_cast<uint8_t>(rng());
    // The lengths sit on and beside 16, 32 and 96 bytes, where a block copy passes to its
    // remainder. The largest, 4999 from offset 1, just fits the source.
    for (size_t length : {0u, 1u, 15u, 16u, 31u, 32u, 33u, 95u, 96u, 97u, 1000u, 4096u, 4999u}) {
        for (size_t srcOff : {0u, 1u}) {
            for (size_t dstOff : {0u, 3u, 16u}) {
                if (srcOff + length > src.size()) continue;
                // Refilling with 0xEE resets the guard bytes, so a stray write before or after the
                // copied range shows up in this very case.
                std::fill(dst.begin(), dst.end(), 0xEE);
                memcpy_sse(dst.data() + 64 + dstOff, src.data() + srcOff, length);
                ASSERT_EQ(0, std::memcmp(dst.data() + 64 + dstOff, src.data() + srcOff, length))
                    << length << " " << srcOff << " " << dstOff;
                for (size_t i = 0; i < 64 + dstOff; ++i)
                    ASSERT_EQ(dst[i], 0xEE);
                for (size_t i = 64 + dstOff + length; i < dst.size(); ++i)
                    ASSERT_EQ(dst[i], 0xEE);
            }
        }
    }
}

TEST(StartThread, RunsTheProcedureWithItsArgument) {
    int value = 0;
    std::thread t;
    ASSERT_EQ(startThread(
                  t, [](void* p) { *static_cast<int*>(p) = 42; }, &value),
              1u);
    // The join must come before the read, since it guarantees that the thread's write is visible.
    t.join();
    EXPECT_EQ(value, 42);
}

TEST(TextBuffer, CutsAtTheBufferAndNeverInsideAUtf8Character) {
    char buf[8];
    // Seven characters and the terminator fill the 8 bytes.
    EXPECT_EQ(formatTextf(buf, sizeof buf, "%s", "abcdefghij"), 7u);
    EXPECT_STREQ(buf, "abcdefg");
    // "abcde" + a two-byte character: it does not fit whole at bytes 6..7 of an 8-byte buffer
    EXPECT_EQ(formatTextf(buf, sizeof buf, "abcdef%s", "\xC3\xA9"), 6u);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(copyText(buf, sizeof buf, "ab\xC3\xA9"), 4u);
    EXPECT_EQ(copyText(buf, sizeof buf, nullptr), 0u);
}
