/*
 * Turns the region file into a RegionTable: the raw bytes are read, CR LF pairs become LF under a
 * size limit, and the lines after the header are parsed one at a time. readLine tells station
 * lines from region lines by a leading TAB and adds stations to the last region, so line order
 * decides which region owns a station. A malformed line ends the parsing but keeps what came
 * before it, and the status does not report it.
 */
#include "RegionFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>

#include "ReceiveChRow.h"
#include "RegistryValues.h"

namespace scanwick {
namespace {

constexpr const char* appPathKey = "Software\\Vantrelle\\Pellix\\AppPath";

// The fields of one line, each ended by a TAB on that line.
class Fields {
  public:
    explicit Fields(std::string_view line) : rest_(line) {}
    // The next field; nullopt when no TAB ends it on this line.
    std::optional<std::string_view> next() {
        const size_t tab = rest_.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        const std::string_view field = rest_.substr(0, tab);
        rest_.remove_prefix(tab + 1);
        return field;
    }

  private:
    // A view into the caller's line, so that text must outlive this object; a failed next() leaves
    // it as it was.
    std::string_view rest_;
};

void collectName(RegionTable& table, const std::string& name) {
    if (name.empty() || table.stationNames.size() >= maxStationNames) return;
    if (std::find(table.stationNames.begin(), table.stationNames.end(), name) == table.stationNames.end())
        table.stationNames.push_back(name);
}

// One line after the header; false when a field lacks its TAB, which ends the reading.
bool readLine(std::string_view line, RegionTable& table, bool& inRegion) {
    if (!line.empty() && line[0] == '\t') {
        Fields fields(line.substr(1));
        // With the leading TAB stripped, f[0] and f[1] are the two fields before the name; they
        // must be present but are not used.
        std::optional<std::string_view> f[6];
        for (auto& field : f)
            if (!(field = fields.next())) return false;
        // Tested after the six fields were found, so a malformed station line ends the reading
        // even where it would have been dropped.
        if (!inRegion) return true;  // no region above it: the station belongs to none
        auto& stations = table.regions.back().stations;
        if (stations.size() >= maxStationsPerRegion) return true;
        StationEntry station{rowName(*f[2]), leadingNumber(*f[3]), leadingNumber(*f[4]),
                             leadingNumber(*f[5])};
        // Comes before the move below, which may empty station.name.
        collectName(table, station.name);
        stations.push_back(std::move(station));
        return true;
    }
    Fields fields(line);
    const auto code = fields.next();
    const auto name = code ? fields.next() : std::nullopt;
    const auto number = name ? fields.next() : std::nullopt;
    if (!number) return false;
    // Set anew by each complete region line, so after an unnamed region or a 141st one the
    // stations that follow are dropped instead of joining the region before.
    inRegion = !rowName(*name).empty() && table.regions.size() < maxRegions;
    if (inRegion) table.regions.push_back({leadingNumber(*code), rowName(*name), leadingNumber(*number), {}});
    return true;
}

}  // namespace

int resultOf(RegionFileStatus status) {
    switch (status) {
        case RegionFileStatus::missing:
            return ATR_NO_TABLE_FILE;
        case RegionFileStatus::noLineBreak:
            return ATR_BAD_TABLE_FILE;
        default:
            return ATR_CANCELLED;
    }
}

std::string textModeBytes(std::string_view raw, size_t limit) {
    std::string text;
    text.reserve(std::min(raw.size(), limit));
    // The limit counts bytes kept, not bytes read: with limit 3, the five bytes a CR LF b c give
    // a, LF, b. A CR with no LF after it is kept.
    for (size_t i = 0; i < raw.size() && text.size() < limit; ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        text += raw[i];
    }
    return text;
}

int leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    // Holding at INT_MAX + 1 keeps long digit runs from overflowing and still lets a negative
    // reach INT_MIN: "-2147483648" stays exact, while "99999999999" stops at 2147483648 and is
    // clamped to 2147483647.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

RegionTable parseRegionText(std::string_view text, RegionFileStatus* status) {
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    RegionTable table;
    size_t start = text.find('\n');
    if (status)
        *status = start == std::string_view::npos ? RegionFileStatus::noLineBreak : RegionFileStatus::read;
    if (start == std::string_view::npos) return table;
    bool inRegion = false;
    for (++start; start < text.size();) {
        // The last line may lack its LF. An empty line has no TAB, so it ends the reading like a
        // malformed one.
        const size_t end = std::min(text.find('\n', start), text.size());
        if (!readLine(text.substr(start, end - start), table, inRegion)) break;
        start = end + 1;
    }
    return table;
}

const RegionEntry* findRegion(const RegionTable& table, std::string_view name) {
    for (const auto& region : table.regions)
        if (region.name == name) return &region;
    return nullptr;
}

RegionTable readRegionFile(const std::string& path, RegionFileStatus* status) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (status) *status = RegionFileStatus::missing;
        return {};
    }
    // Each byte of text takes at most two of the file (CR LF), so twice the limit always suffices.
    std::string raw(2 * regionFileLimit, '\0');
    raw.resize(std::fread(raw.data(), 1, raw.size(), file));
    std::fclose(file);
    return parseRegionText(textModeBytes(raw), status);
}

RegionTable readRegionFile(RegionFileStatus* status) {
    const auto folder = readText(platform::HKEY_LOCAL_MACHINE, appPathKey, "APP_PATH");
    const std::string path = folder && !folder->empty() ? *folder + "/" + regionFileName : regionFileName;
    RegionFileStatus found = RegionFileStatus::missing;
    RegionTable table = readRegionFile(path, &found);
    // Only a file that could not be opened sends the search to the current folder; one without a
    // line break is kept as found.
    if (found == RegionFileStatus::missing) table = readRegionFile(regionFileName, &found);
    if (status) *status = found;
    return table;
}

}  // namespace scanwick
