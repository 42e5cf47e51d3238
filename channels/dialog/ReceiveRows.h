#pragma once
// The 113 receive rows with their in-use flags, the number rules that hand out display channels
// and positions, and the edits the dialog makes on them. A number outside 1..99 (display channel)
// or 1..124 (position) is kept as 0, none.

#include <array>
#include <span>
#include <string_view>

#include "ReceiveChRow.h"

namespace scanwick {

class ReceiveRows {
  public:
    const ReceiveChRow& row(int r) const { return rows_.at(r); }
    bool inUse(int r) const { return inUse_.at(r); }
    void setInUse(int r, bool inUse) { inUse_.at(r) = inUse; }
    void clearInUse() { inUse_.fill(false); }

    // Sets a row's name (cut to 31 bytes on a character boundary) and numbers.
    void set(int r, std::string_view name, int dispCh, int position);
    void clear(int r) { set(r, {}, 0, 0); }
    void clearAll();

    // In use with a display channel, a position and a name: what a save writes.
    bool complete(int r) const;

    // The next free display channel for `preferred`: itself when no row holds it, else the lowest
    // 1..99 no row holds, else `preferred` (which then holds twice). Positions likewise over 1..124.
    int nextFreeDispCh(int preferred) const;
    int nextFreePosition(int preferred) const;
    // The row's default name, with the next free display channel and position for its channel.
    void giveDefaults(int r);

    // Empties every antenna row whose name lacks "アンテナ ": the names a region gave.
    void clearRegionGivenAntennaRows();

    // A scan's found channels: the antenna scan clears every flag and marks antenna channels
    // 1..62, the cable scan adds cable channels 13..63; other numbers mark nothing.
    void takeAntennaScan(std::span<const int> channels);
    void takeCableScan(std::span<const int> channels);

    // The check box of row `r`: its flag, the combo boxes' numbers and the station text, stored.
    void storeChecked(int r, bool inUse, int dispCh, int position, std::string_view name);
    // "更新": every other row holding `dispCh` or `position` is emptied, then the row takes them and
    // the name and is stored as by the check box. False (nothing changed) without both numbers.
    bool update(int r, bool inUse, int dispCh, int position, std::string_view name);
    // A drag of row `a` onto row `b`: names and numbers change places, in-use flags stay.
    void exchange(int a, int b);

  private:
    std::array<ReceiveChRow, rowCount> rows_{};
    std::array<bool, rowCount> inUse_{};
};

}  // namespace scanwick
