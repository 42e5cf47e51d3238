/*
 * Splits the text at its commas and turns each item into a range, keeping the ranges rising and
 * free of overlap. FrameList::pastEnd depends on that order, since it looks at the last range
 * alone.
 */
#include "FrameList.h"

#include <cstdio>

#include "fail.h"

namespace encodeDriver {

FrameList parseFrames(const std::string& text) {
    FrameList list;
    if (text.empty()) return list;
    list.all = false;
    size_t at = 0;
    // The <= lets a trailing comma produce an empty item, which then fails to parse.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        unsigned long long first, last;
        char tail;
        // The final %c catches leftovers: "0-99x" converts three fields instead of two and is
        // refused, while "5" falls to the next test and becomes 5-5.
        if (std::sscanf(item.c_str(), "%llu-%llu%c", &first, &last, &tail) == 2) {
        } else if (std::sscanf(item.c_str(), "%llu%c", &first, &tail) == 1) {
            last = first;
        } else {
            fail("--frames: cannot read \"" + item + "\" (expected e.g. 0-99,103-299)");
        }
        if (last < first || first > 0xFFFFFFFFull || last > 0xFFFFFFFFull)
            fail("--frames: bad range " + item);
        // Adjacent ranges such as 0-4,5-9 pass and stay two entries; 0-5,5-9 fails.
        if (!list.ranges.empty() && first <= list.ranges.back().second)
            fail("--frames: ranges must rise: " + item);
        list.ranges.emplace_back(first, last);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return list;
}

}  // namespace encodeDriver
