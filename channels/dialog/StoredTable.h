#pragma once
// The channel position table as saved, read back when the dialog opens: HKEY_LOCAL_MACHINE
// "Software\Vantrelle\Pellix\1.0\postable", its "zipcode" and subkeys "1".."124".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scanwick {

inline constexpr const char* tableKey = "Software\\Vantrelle\\Pellix\\1.0\\postable";

struct StoredPosition {
    int position = 0;  // 1..124
    int row = 0;       // the receive row its "tuneCh" names
    int dispCh = 0;
    std::string name;
};

struct StoredTable {
    std::optional<uint32_t> zipcode;        // the region the table was made from; nullopt when unreadable
    std::vector<StoredPosition> positions;  // every used position, in position order
};

// Every position whose "tuneCh" names a receive row (a missing "dispCh" reads 0, a missing "stName"
// ""); a position whose "tuneCh" is 0, unreadable or names no row is not used.
StoredTable readStoredTable();

}  // namespace scanwick
