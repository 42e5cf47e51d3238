/*
 * Finds, reads and writes the frequency file. FrequencyFilePath builds the path that the caller
 * passes to ReadFrequencyFile or WriteFrequencyFile, and both form their keys through keyName, so
 * what one writes the other finds.
 */
#include "FrequencyFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "CarrierTables.h"
#include "RegistryString.h"
#include "profile/Profile.h"

namespace gantrel {
namespace {

constexpr const char* kAppPathKey = "Software\\Vantrelle\\Pellix\\AppPath";
constexpr size_t kAppPathSize = 100;
constexpr const char* kSection = "FREQUENCY";

std::string keyName(const char* prefix, int channel) {
    char name[16];
    // Two digits at least: channel 1 gives "RF01", channel 63 "CABLE63".
    std::snprintf(name, sizeof name, "%s%02d", prefix, channel);
    return name;
}

}  // namespace

FrequencyTables DefaultTables() {
    // The antenna table keeps the zeros of its initializer.
    FrequencyTables t;
    t.cable = kCableCarriers;
    return t;
}

std::optional<std::string> FrequencyFilePath() {
    char folder[kAppPathSize] = {};
    // An empty folder counts as unregistered; otherwise the path would become "/Gantrel.ini" in
    // the root directory.
    if (!ReadRegistryString(kAppPathKey, "APP_DATA_PATH", folder, sizeof folder) || !folder[0])
        return std::nullopt;
    return std::string(folder) + "/Gantrel.ini";
}

std::optional<FrequencyTables> ReadFrequencyFile(const std::string& path) {
    // Opened only to see that it can be read: GetPrivateProfileInt falls back to 0, so a missing
    // file would otherwise pass for a table of zeros.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    close(fd);
    FrequencyTables t;
    for (int n = 1; n <= tvapi::RF_CHANNEL_COUNT; ++n)
        t.antenna[n - 1] = static_cast<int32_t>(
            platform::GetPrivateProfileInt(kSection, keyName("RF", n).c_str(), 0, path.c_str()));
    for (int n = 1; n <= tvapi::CABLE_CHANNEL_COUNT; ++n)
        t.cable[n - 1] = static_cast<int32_t>(
            platform::GetPrivateProfileInt(kSection, keyName("CABLE", n).c_str(), 0, path.c_str()));
    return t;
}

bool WriteFrequencyFile(const std::string& path, const FrequencyTables& tables) {
    std::string entries;
    auto add = [&](const char* prefix, int channel, int32_t kHz) {
        entries += keyName(prefix, channel) + "=" + std::to_string(kHz);
        entries += '\0';
    };
    for (int n = 1; n <= tvapi::RF_CHANNEL_COUNT; ++n)
        add("RF", n, tables.antenna[n - 1]);
    for (int n = 1; n <= tvapi::CABLE_CHANNEL_COUNT; ++n)
        add("CABLE", n, tables.cable[n - 1]);
    // Each entry ends in its own NUL, and the one c_str() adds after the last makes the double NUL
    // that closes the list.
    return platform::WritePrivateProfileSection(kSection, entries.c_str(), path.c_str());
}

}  // namespace gantrel
