/*
 * Pins the picture rate and the rounded pictures per second of codes 1 to 8, and the -1.0 and 0
 * that other codes return.
 */
#include "videostream/pictureRate.h"

#include <gtest/gtest.h>

using namespace quenmark;

TEST(PictureRate, TableAndCounts) {
    struct Case {
        int code;
        double rate;
        int count;
    };
    const Case cases[] = {{0, -1.0, 0},   {1, 23.976, 24}, {2, 24.0, 24}, {3, 25.0, 25},
                          {4, 29.97, 30}, {5, 30.0, 30},   {6, 50.0, 50}, {7, 59.94, 60},
                          {8, 60.0, 60},  {9, -1.0, 0},    {15, -1.0, 0}, {-1, -1.0, 0}};
    for (const Case& c : cases) {
        // Compared exactly: code 1 must be 23.976, not 24000/1001.
        EXPECT_EQ(get_picture_rate(c.code), c.rate) << c.code;
        EXPECT_EQ(get_picture_count_per_second(c.code), c.count) << c.code;
    }
    EXPECT_EQ(pictureRateTable[4], 29.97);
}
