#pragma once
// The frequency file "Gantrel.ini" in the application's data folder: section "FREQUENCY", keys
// RF01..RF62 and CABLE01..CABLE63, each a video carrier in kHz (0: tune by channel number).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "TvapiHandle.h"

namespace gantrel {

struct FrequencyTables {
    std::array<int32_t, tvapi::RF_CHANNEL_COUNT> antenna{};
    std::array<int32_t, tvapi::CABLE_CHANNEL_COUNT> cable{};
};

// Antenna all 0, cable the built-in carriers: what applies without a file.
FrequencyTables DefaultTables();

// Into the handle's tables, under csLock (another thread may tune from them meanwhile).
void StoreTables(tvapi::tag_TVAPI_HANDLE* handle, const FrequencyTables& tables);

// The file's path, from "APP_DATA_PATH" of the application's key; none when it is not registered.
std::optional<std::string> FrequencyFilePath();

// The file's tables (a missing key reads 0); none when the file cannot be opened.
std::optional<FrequencyTables> ReadFrequencyFile(const std::string& path);
// All 125 keys in one write of the whole file; false, the old file kept, when it cannot be written.
bool WriteFrequencyFile(const std::string& path, const FrequencyTables& tables);

}  // namespace gantrel
