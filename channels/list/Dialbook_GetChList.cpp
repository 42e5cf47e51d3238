// The library's one export.
#include <cstdio>
#include <cstring>

#include "CChListRegKey.h"
#include "dialbook.h"

namespace {
constexpr const char* tableKey = "Software\\Vantrelle\\Pellix\\1.0\\postable";
constexpr int machineRoot = 1;
constexpr int positions = 124;
}  // namespace

static_assert(sizeof(ChListEntry) == 48, "the main program's table is 124 entries of 48 bytes");

extern "C" __attribute__((visibility("default"))) int Dialbook_GetChList(ChListEntry table[124]) {
    if (!table) return 0;
    dialbook::CChListRegKey key;
    for (int i = 1; i <= positions; ++i) {
        char path[128];
        std::snprintf(path, sizeof path, "%s\\%d", tableKey, i);
        // Even with "124" the path is far shorter than 128 characters and the root is 1, so SetKey
        // accepts it.
        key.SetKey(path, machineRoot);
        ChListEntry& entry = table[i - 1];
        uint32_t value = 0;
        // A failed read leaves `value` as the read before set it, hence the explicit 0.
        entry.stCode = key.ReadDword("stCode", &value) ? value : 0;
        entry.tuneCh = key.ReadDword("tuneCh", &value) ? value : 0;
        // Kept apart from the value, because a stored 0 marks an unused position while a missing
        // dispCh ends the list.
        const bool hasDispCh = key.ReadDword("dispCh", &value);
        entry.dispCh = hasDispCh ? value : 0;
        // Clears the whole field first, so a failed ReadString leaves an empty name.
        std::memset(entry.stName, 0, sizeof entry.stName);
        key.ReadString("stName", entry.stName, sizeof entry.stName);
        if (!hasDispCh) return 0;
    }
    return 1;
}
