/*
 * Walks the position subkeys in ascending order and collects those that name a receive row. A gap
 * does not end the walk: a position that is absent or unused is skipped. Duplicates are not
 * joined, so two positions naming one row both appear.
 */
#include "StoredTable.h"

#include <cstdio>

#include "ReceiveChRow.h"
#include "RegistryValues.h"

namespace scanwick {

using namespace platform;

StoredTable readStoredTable() {
    StoredTable table;
    RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, tableKey) != ERROR_SUCCESS) return table;
    table.zipcode = readDword(key.get(), "zipcode");
    for (int position = 1; position <= maxPosition; ++position) {
        char name[8];
        std::snprintf(name, sizeof name, "%d", position);
        RegKey sub;
        if (sub.open(key.get(), name) != ERROR_SUCCESS) continue;
        const auto row = rowOfTuneCh(readDword(sub.get(), "tuneCh").value_or(0));
        if (!row) continue;
        table.positions.push_back({position, *row,
                                   static_cast<int>(readDword(sub.get(), "dispCh").value_or(0)),
                                   rowName(readText(sub.get(), "stName").value_or(""))});
    }
    return table;
}

}  // namespace scanwick
