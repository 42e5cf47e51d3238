#pragma once
// Saving the channel position table: the checks that refuse a save, the table written whole in one
// transaction, then the guide engine told the display channels and the region.

#include <optional>
#include <string>

#include "AutoTuneResult.h"
#include "ReceiveRows.h"
#include "RegionEntry.h"

namespace scanwick {

// The dialog's strings a refusal shows (the caption is string 3, "確認").
enum SaveRefusal : int {
    noRefusal = 0,
    refusedNoChannel = 2,            // no row in use has a display channel, a position and a name
    refusedNoRegion = 6,             // no region chosen
    refusedUnknownRegion = 7,        // the chosen name is not a region of the file
    refusedSamePosition = 10,        // two rows in use on one position
    refusedSameDisplayChannel = 11,  // two rows in use with one display channel
};

struct SaveOutcome {
    SaveRefusal refusal = noRefusal;        // not noRefusal: show it, the dialog stays open
    AutoTuneResult result = ATR_CANCELLED;  // without a refusal: what the dialog ends with
};

// The first check a save fails; with none, `region` is the chosen region.
SaveRefusal checkSave(const RegionTable& regions, const std::optional<std::string>& selected,
                      const ReceiveRows& rows, const RegionEntry** region);

// Checks, then writes "zipcode", every position 1..124 reset and the complete rows in row order, all
// in one transaction (a failure leaves the old table and gives ATR_REG_WRITE_FAILED); after the
// commit the guide engine's channels and region.
SaveOutcome saveTable(const RegionTable& regions, const std::optional<std::string>& selected,
                      const ReceiveRows& rows);

}  // namespace scanwick
