#pragma once
// The dialog's receive rows: rows 0..61 are antenna channels 1..62, rows 62..112 cable channels
// 13..63 (row = channel + 49). Names are Shift-JIS bytes of at most 31 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scanwick {

inline constexpr int rowCount = 113;
inline constexpr int antennaRowCount = 62;
inline constexpr int maxDispCh = 99;
inline constexpr int maxPosition = 124;
inline constexpr size_t maxNameBytes = 31;

inline constexpr int inputAntenna = 1;
inline constexpr int inputCable = 2;

struct ReceiveChRow {
    std::string name;  // empty: none
    int dispCh = 0;    // 1..99, 0: none
    int position = 0;  // 1..124, 0: none
};

constexpr bool isAntennaRow(int row) {
    return row >= 0 && row < antennaRowCount;
}
// 1 antenna, 2 cable.
constexpr int inputOfRow(int row) {
    return isAntennaRow(row) ? inputAntenna : inputCable;
}
// Antenna 1..62 or cable 13..63.
constexpr int channelOfRow(int row) {
    return isAntennaRow(row) ? row + 1 : row - 49;
}
// The row's "tuneCh" in the stored table: the antenna channel, or 100 + the cable channel.
constexpr uint32_t tuneChOfRow(int row) {
    return static_cast<uint32_t>(isAntennaRow(row) ? row + 1 : row + 51);
}
// The row a stored "tuneCh" names: 1..62 the antenna rows, 100..163 row tuneCh - 51; any other
// value names no row.
std::optional<int> rowOfTuneCh(uint32_t tuneCh);

// `text` up to its first NUL, cut to 31 bytes before a two-byte character that would not fit.
std::string rowName(std::string_view text);

// "アンテナ %d" or "ケーブル %d" (an ASCII blank) with the row's channel, in Shift-JIS.
std::string defaultName(int row);

// Whether `name` holds "アンテナ " (compared at character boundaries), the mark of a default name.
bool hasAntennaDefaultMark(std::string_view name);

}  // namespace scanwick
