#pragma once
// The channel-setting dialog without its window: the rows, the regions of the region file, the
// table saved before, the region choice and the save. The window shows what this holds and
// passes the user's edits to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ReceiveRows.h"
#include "RegionFile.h"
#include "StoredTable.h"
#include "TableSave.h"

namespace scanwick {

class ChannelSetting {
  public:
    // Filling the dialog: reads the region file and the saved table, then fills from them. With
    // `inUseFromTable` the rows of the saved positions are the ones in use; else the flags stay as
    // a scan set them.
    void fill(bool inUseFromTable);
    void fill(RegionTable regions, StoredTable stored, bool inUseFromTable);

    // What reading the region file gave (resultOf tells the dialog's result for it).
    RegionFileStatus regionFileStatus() const { return fileStatus_; }
    const RegionTable& regions() const { return regions_; }
    // The region combo box's text: nullopt when nothing is selected.
    const std::optional<std::string>& selectedRegion() const { return selected_; }
    // The station name list: the file's names, then every row name not yet listed.
    std::vector<std::string> stationNames() const;

    // A new selection in the region combo box (nullopt: none).
    void chooseRegion(std::optional<std::string_view> name);

    ReceiveRows& rows() { return rows_; }
    const ReceiveRows& rows() const { return rows_; }

    // "OK": a refusal names the string to show; else the table is written and the dialog ends.
    SaveOutcome save() const;

  private:
    RegionTable regions_;
    RegionFileStatus fileStatus_ = RegionFileStatus::missing;
    std::optional<std::string> selected_;
    ReceiveRows rows_;
};

}  // namespace scanwick
