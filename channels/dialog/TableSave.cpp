/*
 * Checks the receive rows, writes the position table and then informs the guide engine, in that
 * order. checkSave both judges the rows and finds the region whose code is written. The writers
 * carry one registry error code along, and each step runs only while it is still ERROR_SUCCESS.
 * The guide engine is told only after the transaction succeeded, so a failed write does not reach
 * it.
 */
#include "TableSave.h"

#include <array>
#include <cstdio>

#include "GuideEngine.h"
#include "RegionFile.h"
#include "RegistryValues.h"
#include "StoredTable.h"

namespace scanwick {

using namespace platform;

namespace {

// Two rows in use holding one non-zero number of the kind `number` picks.
template <size_t N, typename Number>
bool twiceInUse(const ReceiveRows& rows, Number number) {
    // Indexed by the number itself, so N is the highest number plus one; ReceiveRows keeps a
    // number outside its range as 0, which holds the index within the array.
    std::array<bool, N> held{};
    for (int r = 0; r < rowCount; ++r) {
        const int n = number(rows.row(r));
        // 0 means none, so several rows may lack a number. The name is not looked at: an in-use
        // row without one still counts as holding its position.
        if (!rows.inUse(r) || n == 0) continue;
        if (held[n]) return true;
        held[n] = true;
    }
    return false;
}

LONG writePosition(HKEY table, int position, int dispCh, uint32_t tuneCh, std::string_view name, bool reset) {
    char subkey[8];
    std::snprintf(subkey, sizeof subkey, "%d", position);
    RegKey key;
    LONG rc = key.create(table, subkey);
    if (rc == ERROR_SUCCESS) rc = writeDword(key.get(), "dispCh", static_cast<uint32_t>(dispCh));
    // Only a reset writes stCode; the later write for a used position leaves it at the 0 put there
    // by the reset.
    if (reset) {
        if (rc == ERROR_SUCCESS) rc = writeText(key.get(), "stName", name);
        if (rc == ERROR_SUCCESS) rc = writeDword(key.get(), "tuneCh", tuneCh);
        if (rc == ERROR_SUCCESS) rc = writeDword(key.get(), "stCode", 0);
    } else {
        if (rc == ERROR_SUCCESS) rc = writeDword(key.get(), "tuneCh", tuneCh);
        if (rc == ERROR_SUCCESS) rc = writeText(key.get(), "stName", name);
    }
    return rc;
}

// The whole table; the caller's transaction makes it land whole or not at all.
LONG writeTable(int regionCode, const ReceiveRows& rows) {
    RegKey table;
    LONG rc = table.create(HKEY_LOCAL_MACHINE, tableKey);
    if (rc == ERROR_SUCCESS) rc = writeDword(table.get(), "zipcode", static_cast<uint32_t>(regionCode));
    // Unused positions get a dispCh of 0 too, because Dialbook_GetChList stops at the first subkey
    // lacking one. The reset must come before the rows, or it would wipe them.
    for (int position = 1; position <= maxPosition && rc == ERROR_SUCCESS; ++position)
        rc = writePosition(table.get(), position, 0, 0, "", true);
    // No row overwrites another here, since checkSave refused two in-use rows on one position.
    for (int r = 0; r < rowCount && rc == ERROR_SUCCESS; ++r)
        if (rows.complete(r))
            rc = writePosition(table.get(), rows.row(r).position, rows.row(r).dispCh, tuneChOfRow(r),
                               rows.row(r).name, false);
    return rc;
}

}  // namespace

SaveRefusal checkSave(const RegionTable& regions, const std::optional<std::string>& selected,
                      const ReceiveRows& rows, const RegionEntry** region) {
    *region = nullptr;
    if (!selected || selected->empty()) return refusedNoRegion;
    *region = findRegion(regions, *selected);
    if (!*region) return refusedUnknownRegion;
    bool any = false;
    for (int r = 0; r < rowCount && !any; ++r)
        any = rows.complete(r);
    if (!any) return refusedNoChannel;
    if (twiceInUse<maxPosition + 1>(rows, [](const ReceiveChRow& row) { return row.position; }))
        return refusedSamePosition;
    if (twiceInUse<maxDispCh + 1>(rows, [](const ReceiveChRow& row) { return row.dispCh; }))
        return refusedSameDisplayChannel;
    return noRefusal;
}

SaveOutcome saveTable(const RegionTable& regions, const std::optional<std::string>& selected,
                      const ReceiveRows& rows) {
    const RegionEntry* region = nullptr;
    if (const SaveRefusal refusal = checkSave(regions, selected, rows, &region); refusal != noRefusal)
        return {refusal, ATR_CANCELLED};
    // The region is not null here, as noRefusal is given only after it was found. It points into
    // `regions`, which must stay unchanged until the guide engine calls below.
    const LONG rc = RegRunInTransaction(HKEY_LOCAL_MACHINE, [&] { return writeTable(region->code, rows); });
    if (rc != ERROR_SUCCESS) {
        std::fprintf(
            stderr,
            "[scanwick] the channel table could not be written (error %d); the table saved before stays\n",
            static_cast<int>(rc));
        return {noRefusal, ATR_REG_WRITE_FAILED};
    }
    tellGuideEngine(*region, rows);
    updateGuideRegion(region->code);
    return {noRefusal, ATR_SAVED};
}

}  // namespace scanwick
