/*
 * Saves and checks a registry table whose contents follow from a position and one generation
 * number, so that a reader can tell whether everything it sees came from the same save. saveTable
 * replaces the whole table in one transaction, and readTable walks it in a read-only one,
 * comparing it with the generation stored in "zipcode". tableText gives the same contents as text.
 * All three share the formulas in tuneCh and stName, so a change there reaches writer, checker and
 * text together.
 */
#include "ChannelTable.h"

#include <algorithm>
#include <vector>

#include "registry/RegistryTransaction.h"

using namespace platform;

namespace registrytest {
namespace {

// The sort compares text, not numbers: twelve positions would come out as 1, 10, 11, 12, 2 and so
// on to 9. readTable compares this list index by index with the enumeration.
std::vector<std::string> positionsInOrder() {
    std::vector<std::string> names;
    for (int p = 1; p <= tablePositions; ++p)
        names.push_back(std::to_string(p));
    std::sort(names.begin(), names.end());  // digits only: the registry's order
    return names;
}

// Gives 1 to 113, and a different number for the same position in the next generation: position 5
// gives 3 in generation 110 (115 % 113 + 1) and 4 in generation 111. It repeats after 113
// generations.
DWORD tuneCh(int position, DWORD generation) {
    return (position + generation) % 113 + 1;
}

std::string stName(int position, DWORD generation) {
    return "G" + std::to_string(generation) + "-" + std::to_string(position);
}

LONG setDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// Each call overwrites rc, so a caller must test it before the next read or pass another variable.
// The 0 returned after a failure cannot be told from a stored 0 without it.
DWORD readDword(HKEY key, const char* name, LONG& rc) {
    DWORD value = 0, size = 4;
    rc = RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    return value;
}

}  // namespace

LONG saveTable(const std::string& path, DWORD generation) {
    // Opened before the old tree is deleted, so that deletion and rebuilding belong to one commit.
    // Otherwise a reader could meet the table missing or half filled.
    RegistryTransaction transaction(HKEY_CURRENT_USER);
    RegDeleteTree(HKEY_CURRENT_USER, path.c_str());  // missing the first time
    HKEY table = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &table, nullptr) ==
        ERROR_SUCCESS) {
        setDword(table, "zipcode", generation);
        for (int p = 1; p <= tablePositions; ++p) {
            HKEY position = nullptr;
            if (RegCreateKeyEx(table, std::to_string(p).c_str(), 0, KEY_ALL_ACCESS, &position, nullptr) !=
                ERROR_SUCCESS)
                break;
            const std::string name = stName(p, generation);
            setDword(position, "tuneCh", tuneCh(p, generation));
            setDword(position, "dispCh", static_cast<DWORD>(p));
            // The size leaves out the terminating zero, so a reader has to take the length from
            // the query and not look for an end in the data.
            RegSetValueEx(position, "stName", REG_SZ, reinterpret_cast<const BYTE*>(name.data()),
                          static_cast<DWORD>(name.size()));
            setDword(position, "stCode", generation);
            RegCloseKey(position);
        }
        RegCloseKey(table);
    }
    return transaction.commit();
}

// Numbers are written in decimal, and each position lists its values in the order saveTable sets
// them.
std::string tableText(const std::string& path, DWORD generation) {
    const std::string key = "[HKEY_CURRENT_USER\\" + path;
    std::string text = key + "]\n\"zipcode\"=dword:" + std::to_string(generation) + "\n";
    for (const auto& name : positionsInOrder()) {
        const int p = std::stoi(name);
        text += key + "\\" + name + "]\n";
        text += "\"tuneCh\"=dword:" + std::to_string(tuneCh(p, generation)) + "\n";
        text += "\"dispCh\"=dword:" + name + "\n";
        text += "\"stName\"=sz:\"" + stName(p, generation) + "\"\n";
        text += "\"stCode\"=dword:" + std::to_string(generation) + "\n";
    }
    return text;
}

// Returns -1 with `mixed` empty when the table cannot be opened. Otherwise it returns the
// generation even if the check failed, so a caller has to look at `mixed` too.
long readTable(const std::string& path, std::string& mixed) {
    mixed.clear();
    // Has to begin before the first read, so that "zipcode" and all positions are read within the
    // same snapshot.
    RegistryTransaction snapshot(HKEY_CURRENT_USER, RegistryTransaction::ReadOnly);
    HKEY table = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &table) != ERROR_SUCCESS) return -1;
    LONG rc = ERROR_SUCCESS;
    const DWORD generation = readDword(table, "zipcode", rc);
    if (rc != ERROR_SUCCESS) mixed = "zipcode: error " + std::to_string(rc);
    const std::vector<std::string> expected = positionsInOrder();
    // `mixed` is also the stop flag: the first mismatch ends the loop and is the one reported.
    for (DWORD i = 0; mixed.empty(); ++i) {
        char name[16];
        // Set anew in each round, since the call takes the buffer size in it and gives back the
        // name's length.
        DWORD chars = sizeof name;
        rc = RegEnumKeyEx(table, i, name, &chars);
        // At the end, i is the number of keys found, so a shortfall shows here. A surplus is
        // caught below, where the bound is tested before expected[i] is read.
        if (rc == ERROR_NO_MORE_ITEMS) {
            if (i != expected.size()) mixed = std::to_string(i) + " positions";
            break;
        }
        if (rc != ERROR_SUCCESS || i >= expected.size() || expected[i] != name) {
            mixed = "position " + std::to_string(i) + ": error " + std::to_string(rc) + " '" + name + "'";
            break;
        }
        HKEY position = nullptr;
        if (RegOpenKeyEx(table, name, 0, KEY_READ, &position) != ERROR_SUCCESS) {
            mixed = std::string("position ") + name + " cannot be opened";
            break;
        }
        const int p = std::stoi(name);
        char text[64] = {};
        DWORD size = sizeof text - 1;
        const LONG nameRc =
            RegQueryValueEx(position, "stName", nullptr, reinterpret_cast<BYTE*>(text), &size);
        // Separate results keep a failed "tuneCh" read from being hidden by a successful "stCode"
        // read.
        LONG tuneRc = ERROR_SUCCESS, codeRc = ERROR_SUCCESS;
        const DWORD tune = readDword(position, "tuneCh", tuneRc);
        const DWORD code = readDword(position, "stCode", codeRc);
        // "dispCh" is left out because it depends on the position alone and cannot reveal another
        // generation.
        if (nameRc != ERROR_SUCCESS || tuneRc != ERROR_SUCCESS || codeRc != ERROR_SUCCESS ||
            std::string(text, size) != stName(p, generation) || tune != tuneCh(p, generation) ||
            code != generation)
            mixed = std::string("position ") + name + " is not of generation " + std::to_string(generation) +
                    ": " + std::string(text, size);
        RegCloseKey(position);
    }
    RegCloseKey(table);
    // A failed end of the snapshot is reported only when nothing was found before, so it does not
    // replace the first mismatch.
    if (const LONG end = snapshot.commit(); end != ERROR_SUCCESS && mixed.empty())
        mixed = "snapshot: error " + std::to_string(end);
    return generation;
}

}  // namespace registrytest
