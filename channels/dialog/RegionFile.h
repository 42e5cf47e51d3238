#pragma once
// The region and station file "VavODOD.dat": Shift-JIS text read as the text mode of the system's
// C library reads it (CR LF becomes LF), at most 49,999 bytes of it. The first line is a header;
// then region lines "code TAB name TAB number TAB" and, below each, station lines
// "TAB field TAB field TAB name TAB guide channel TAB receive channel TAB position TAB". TAB and LF
// are looked for as bytes (neither is ever the second byte of a Shift-JIS character).

#include <string>
#include <string_view>

#include "AutoTuneResult.h"
#include "RegionEntry.h"

namespace scanwick {

inline constexpr size_t regionFileLimit = 49999;
inline constexpr const char* regionFileName = "VavODOD.dat";

// How the file was found.
enum class RegionFileStatus { read, missing, noLineBreak };

// The result the dialog records for a status (0, ATR_NO_TABLE_FILE or ATR_BAD_TABLE_FILE).
int resultOf(RegionFileStatus status);

// `raw` as text mode reads it: every CR LF pair as LF, at most `limit` bytes.
std::string textModeBytes(std::string_view raw, size_t limit = regionFileLimit);

// The regions of a file's text (already in text mode; the text ends at its first NUL). Numbers are
// leading decimal integers, an empty field 0. A field without its closing TAB on its line stops the
// reading there, keeping the records read before. A region with an empty name adds no region, and a
// station line belongs to the region line above only when that line added a region. Names are cut
// to 31 bytes on a character boundary; regions past 140, stations past 60 per region and names past
// 200 are not kept.
RegionTable parseRegionText(std::string_view text, RegionFileStatus* status = nullptr);

// The first region of that name, or null.
const RegionEntry* findRegion(const RegionTable& table, std::string_view name);

// Reads the file at `path`.
RegionTable readRegionFile(const std::string& path, RegionFileStatus* status = nullptr);

// Reads the file from the folder named by HKEY_LOCAL_MACHINE "Software\Vantrelle\Pellix\AppPath"
// "APP_PATH" (the name alone when the value is missing or empty), else from the current folder.
RegionTable readRegionFile(RegionFileStatus* status = nullptr);

// The leading decimal number of `text`: blanks, an optional sign, digits (0 when there are none),
// held within int.
int leadingNumber(std::string_view text);

}  // namespace scanwick
