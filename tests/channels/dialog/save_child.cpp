// A process that saves one of two channel tables, for the test that kills it while it saves:
//   scanwick_save_child REGION_FILE a|b
// It prints "saving" just before the save and "saved RESULT" after it.
#include <cstdio>
#include <string>
#include <vector>

#include "ChannelSetting.h"

using namespace scanwick;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool a = std::string(argv[2]) == "a";
    ChannelSetting model;
    std::vector<int> antenna, cable;
    for (int c = 1; c <= 62; ++c)
        antenna.push_back(c);
    for (int c = 13; c <= 63; ++c)
        cable.push_back(c);
    model.rows().takeAntennaScan(antenna);
    model.rows().takeCableScan(cable);
    RegionTable regions = readRegionFile(argv[1]);
    if (regions.regions.empty()) return 3;
    const std::string region = regions.regions[0].name;
    model.fill(std::move(regions), {}, false);
    model.chooseRegion(region);
    // Table a: rows 0..98 on positions 1..99; table b: rows 14..112, every number another.
    for (int r = 0; r < rowCount; ++r) {
        const int n = a ? r : r - 14;
        if (n < 0 || n >= 99)
            model.rows().clear(r);
        else
            model.rows().set(r, std::string(a ? "A" : "B") + std::to_string(r), a ? n + 1 : 99 - n,
                             a ? n + 1 : 124 - n);
    }
    std::printf("saving\n");
    std::fflush(stdout);
    const SaveOutcome outcome = model.save();
    std::printf("saved %d\n", outcome.result);
    return outcome.result == ATR_SAVED ? 0 : 1;
}
