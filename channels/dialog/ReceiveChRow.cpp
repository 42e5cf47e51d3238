/*
 * Converts between stored channel numbers and dialog rows, and makes, trims and recognises row
 * names as Shift-JIS bytes. Default names are built from the same antenna word that is later
 * searched for, so the two must change together.
 */
#include "ReceiveChRow.h"

#include <algorithm>
#include <cstdio>

#include "text/Cp932.h"

namespace scanwick {
namespace {

// "アンテナ" and "ケーブル" in Shift-JIS.
constexpr const char antennaWord[] = "\x83\x41\x83\x93\x83\x65\x83\x69";
constexpr const char cableWord[] = "\x83\x50\x81\x5b\x83\x75\x83\x8b";

}  // namespace

// Undoes tuneChOfRow: 113 is cable channel 13 in row 62, and 163 is the last row, 112.
std::optional<int> rowOfTuneCh(uint32_t tuneCh) {
    if (tuneCh >= 1 && tuneCh <= 62) return static_cast<int>(tuneCh) - 1;
    if (tuneCh >= 100 && tuneCh <= 163) return static_cast<int>(tuneCh) - 51;
    return std::nullopt;
}

std::string rowName(std::string_view text) {
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    return std::string(text.substr(0, platform::cp932PrefixLength(text, maxNameBytes)));
}

std::string defaultName(int row) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %d", isAntennaRow(row) ? antennaWord : cableWord, channelOfRow(row));
    return text;
}

// Two-byte characters are stepped over whole, because their second byte can equal the first byte
// of another and a plain byte search could match across two characters.
bool hasAntennaDefaultMark(std::string_view name) {
    const std::string mark = std::string(antennaWord) + " ";
    for (size_t at = 0; at < name.size();) {
        if (name.substr(at, mark.size()) == mark) return true;
        at += platform::isCp932LeadByte(static_cast<unsigned char>(name[at])) ? 2 : 1;
    }
    return false;
}

}  // namespace scanwick
