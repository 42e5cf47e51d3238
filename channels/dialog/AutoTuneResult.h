#pragma once
// What the channel-setting dialog ends with (the low 16 bits of its result).

namespace scanwick {

enum AutoTuneResult : int {
    ATR_CANCELLED = 0,
    ATR_SAVED = 1,             // the table was written
    ATR_NO_TABLE_FILE = 4,     // the region file could not be opened
    ATR_REG_WRITE_FAILED = 5,  // the table could not be written; the old one stays
    ATR_BAD_TABLE_FILE = 9,    // the region file has no line break
};

}  // namespace scanwick
