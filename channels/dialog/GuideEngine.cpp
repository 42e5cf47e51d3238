/*
 * Passes the chosen channels and region on to an outside guide program, through a library loaded
 * at run time and through registry values. The two functions work independently and report nothing
 * back: when a value, the library or its function is unavailable, they return quietly.
 */
#include "GuideEngine.h"

#include <cstdio>
#include <string>

#include "RegionFile.h"
#include "RegistryValues.h"
#include "library/Library.h"

namespace scanwick {

using namespace platform;

namespace {

constexpr size_t maxAppPathBytes = 260;
using SetCustomChannel = int (*)(int guideChannel, int dispCh);

}  // namespace

void tellGuideEngine(const RegionEntry& region, const ReceiveRows& rows) {
    const auto folder = readText(HKEY_LOCAL_MACHINE, guideAppPathKey, "APP_PATH", maxAppPathBytes);
    if (!folder || folder->empty()) return;
    HMODULE library = LoadLibrary((*folder + "/" + guideLibraryName).c_str());
    if (!library) return;
    if (auto setChannel =
            reinterpret_cast<SetCustomChannel>(GetProcAddress(library, "de_SetCustomChannel"))) {
        for (int r = 0; r < rowCount; ++r) {
            // Rows that are not in use, or lack a name or either number, are passed over.
            if (!rows.complete(r)) continue;
            // The break below stops at the first station of that name, so a row leads to at most
            // one call.
            for (size_t s = 0; s < region.stations.size() && s < maxStationsPerRegion; ++s) {
                if (region.stations[s].name != rows.row(r).name) continue;
                setChannel(region.stations[s].guideChannel, rows.row(r).dispCh);
                break;
            }
        }
    }
    // Unloading comes after the last call, since the function's address is valid only while the
    // library is loaded.
    FreeLibrary(library);
}

void updateGuideRegion(int regionCode) {
    RegKey config;
    if (config.create(HKEY_LOCAL_MACHINE, guideConfigKey) != ERROR_SUCCESS) return;
    DWORD type = REG_NONE;
    const auto stored = readText(config.get(), "zipcode", SIZE_MAX, &type);
    if (!stored || type != REG_SZ) return;
    // The codes are compared as numbers, so zero padding as in the "007" written below for region
    // 7 makes no difference. Once that is stored, another call with the same region takes this
    // branch and sets "zipUpdate" back to 0.
    if (leadingNumber(*stored) == regionCode) {
        writeDword(config.get(), "zipUpdate", 0);
        return;
    }
    writeDword(config.get(), "zipUpdate", 1);
    char code[16];
    std::snprintf(code, sizeof code, "%03d", regionCode);
    writeText(config.get(), "zipcode", code);
}

}  // namespace scanwick
