/*
 * Keeps the dialog's rows, region list and selection in step when the dialog is filled and when a
 * region is chosen. Filling resets the rows, gives cable rows in use default names and numbers,
 * then lays the saved table over them if its region code is still known. Choosing a region
 * replaces the rows' contents with that region's stations and gives defaults to rows in use that
 * remain incomplete. Both paths rely on the in-use flags being settled first, since these decide
 * which rows get defaults. Saving passes the regions, selection and rows on unchanged.
 */
#include "ChannelSetting.h"

#include <algorithm>

namespace scanwick {
namespace {

// Looks a region up by the code saved as "zipcode"; the first match wins, and nullptr means the
// file does not list it.
const RegionEntry* findRegion(const RegionTable& table, uint32_t code) {
    for (const auto& region : table.regions)
        if (static_cast<uint32_t>(region.code) == code) return &region;
    return nullptr;
}

}  // namespace

void ChannelSetting::fill(bool inUseFromTable) {
    RegionFileStatus status = RegionFileStatus::missing;
    RegionTable regions = readRegionFile(&status);
    fill(std::move(regions), readStoredTable(), inUseFromTable);
    // Set last, because the other fill marks the status as `read` for tables handed to it
    // directly.
    fileStatus_ = status;
}

void ChannelSetting::fill(RegionTable regions, StoredTable stored, bool inUseFromTable) {
    regions_ = std::move(regions);
    fileStatus_ = RegionFileStatus::read;
    selected_.reset();
    rows_.clearAll();
    if (inUseFromTable) {
        rows_.clearInUse();
        for (const auto& p : stored.positions)
            rows_.setInUse(p.row, true);
    }
    for (int r = antennaRowCount; r < rowCount; ++r)
        if (rows_.inUse(r)) rows_.giveDefaults(r);
    const RegionEntry* region = stored.zipcode ? findRegion(regions_, *stored.zipcode) : nullptr;
    // Without a known saved region the saved names and numbers are not applied: the selection
    // stays empty and only the cable defaults given above remain.
    if (!region) return;
    selected_ = region->name;
    rows_.clearRegionGivenAntennaRows();
    for (const auto& p : stored.positions)
        rows_.set(p.row, p.name, p.dispCh, p.position);
}

std::vector<std::string> ChannelSetting::stationNames() const {
    std::vector<std::string> names = regions_.stationNames;
    for (int r = 0; r < rowCount; ++r) {
        const std::string& name = rows_.row(r).name;
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

// Choosing nothing clears the antenna rows that lack a default name and leaves cable rows alone. A
// name that matches no region still becomes the selection, but the rows keep their contents.
void ChannelSetting::chooseRegion(std::optional<std::string_view> name) {
    if (!name) {
        selected_.reset();
        rows_.clearRegionGivenAntennaRows();
        return;
    }
    selected_ = std::string(*name);
    const RegionEntry* region = findRegion(regions_, *name);
    if (!region) return;
    rows_.clearRegionGivenAntennaRows();
    rows_.clearAll();
    // The first station with a receive channel outside 1..62 ends the list, so later ones are not
    // looked at. Receive channel 8 presets row 7. Presets go in before the defaults below, so that
    // default numbers are picked around those the region uses.
    for (const auto& station : region->stations) {
        if (station.receiveChannel < 1 || station.receiveChannel > 62) break;
        // A guide channel or position past the table presets nothing, like 0.
        if (station.guideChannel >= 1 && station.guideChannel <= maxDispCh && station.position >= 1 &&
            station.position <= maxPosition && !station.name.empty())
            rows_.set(station.receiveChannel - 1, station.name, station.guideChannel, station.position);
    }
    // Every row in use that the region left without a name or a number gets its default one; cable
    // rows too, so that the scanned cable channels are not lost to the save.
    for (int r = 0; r < rowCount; ++r) {
        const ReceiveChRow& row = rows_.row(r);
        if (rows_.inUse(r) && (!row.dispCh || !row.position || row.name.empty())) rows_.giveDefaults(r);
    }
}

SaveOutcome ChannelSetting::save() const {
    return saveTable(regions_, selected_, rows_);
}

}  // namespace scanwick
