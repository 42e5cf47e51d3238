/*
 * Holds the names, numbers and in-use flags of the receive rows and hands out numbers that are
 * still free. Scans change only the flags, while presets and defaults change names and numbers. A
 * user's edit goes through `update`, which empties other rows holding the same display channel or
 * position; `set` and `storeChecked` make no such check, so their callers must allow for
 * duplicates.
 */
#include "ReceiveRows.h"

namespace scanwick {
namespace {

int inRange(int value, int highest) {
    return value >= 1 && value <= highest ? value : 0;
}

// The rule over one kind of number (numbers 1..N-1): `preferred` when no row holds it, else the
// lowest number no row holds, else `preferred`.
template <size_t N>
int nextFree(const std::array<ReceiveChRow, rowCount>& rows, int ReceiveChRow::*number, int preferred) {
    // One slot per number, indexed by the number itself; slot 0 stays unused because 0 means none.
    std::array<bool, N> held{};
    for (const ReceiveChRow& row : rows)
        if (const int n = row.*number; n > 0 && n < static_cast<int>(N)) held[n] = true;
    // The range test comes first, as it also guards the index into `held`.
    if (inRange(preferred, N - 1) && !held[preferred]) return preferred;
    for (size_t n = 1; n < N; ++n)
        if (!held[n]) return static_cast<int>(n);
    // Reached when every number is held, so the result may then be a duplicate. Display channels
    // can run out, with 99 numbers for 113 rows; positions cannot, with 124.
    return preferred;
}

}  // namespace

// Numbers out of range are stored as 0, meaning none, and the in-use flag is left as it is. A row
// index out of range throws.
void ReceiveRows::set(int r, std::string_view name, int dispCh, int position) {
    ReceiveChRow& row = rows_.at(r);
    row.name = rowName(name);
    row.dispCh = inRange(dispCh, maxDispCh);
    row.position = inRange(position, maxPosition);
}

void ReceiveRows::clearAll() {
    for (int r = 0; r < rowCount; ++r)
        clear(r);
}

bool ReceiveRows::complete(int r) const {
    const ReceiveChRow& row = rows_.at(r);
    return inUse_.at(r) && row.dispCh != 0 && row.position != 0 && !row.name.empty();
}

int ReceiveRows::nextFreeDispCh(int preferred) const {
    return nextFree<maxDispCh + 1>(rows_, &ReceiveChRow::dispCh, preferred);
}

int ReceiveRows::nextFreePosition(int preferred) const {
    return nextFree<maxPosition + 1>(rows_, &ReceiveChRow::position, preferred);
}

// The channel number is tried first for both numbers. For row 62, cable channel 13, with display
// channel 13 already held and 1 free, the row gets display channel 1, yet still position 13 if no
// row has that.
void ReceiveRows::giveDefaults(int r) {
    clear(r);  // its own old numbers hold nothing back
    const int channel = channelOfRow(r);
    const int dispCh = nextFreeDispCh(channel);
    rows_.at(r).dispCh = dispCh;  // held before the position is chosen
    set(r, defaultName(r), dispCh, nextFreePosition(channel));
}

// Antenna rows with a default name survive a change of region; the rest, unnamed ones included,
// are emptied.
void ReceiveRows::clearRegionGivenAntennaRows() {
    for (int r = 0; r < antennaRowCount; ++r)
        if (!hasAntennaDefaultMark(rows_[r].name)) clear(r);
}

// This drops the cable flags too, so it has to run before takeCableScan, which only adds flags.
void ReceiveRows::takeAntennaScan(std::span<const int> channels) {
    clearInUse();
    for (int channel : channels)
        if (channel >= 1 && channel <= 62) inUse_[channel - 1] = true;
}

void ReceiveRows::takeCableScan(std::span<const int> channels) {
    for (int channel : channels)
        if (channel >= 13 && channel <= 63) inUse_[channel + 49] = true;
}

void ReceiveRows::storeChecked(int r, bool inUse, int dispCh, int position, std::string_view name) {
    inUse_.at(r) = inUse;
    set(r, name, dispCh, position);
}

// All checks come before the first change, so a refused edit leaves every row as it was. Other
// rows lose their whole entry, not just the clashing number, whether in use or not: display
// channel 8 with position 20 can empty two rows.
bool ReceiveRows::update(int r, bool inUse, int dispCh, int position, std::string_view name) {
    dispCh = inRange(dispCh, maxDispCh);
    position = inRange(position, maxPosition);
    if (r < 0 || r >= rowCount || !dispCh || !position) return false;
    for (int other = 0; other < rowCount; ++other)
        if (other != r && rows_[other].dispCh == dispCh) clear(other);
    for (int other = 0; other < rowCount; ++other)
        if (other != r && rows_[other].position == position) clear(other);
    storeChecked(r, inUse, dispCh, position, name);
    return true;
}

// Names and numbers change places, but the in-use flags stay with their receive channels.
void ReceiveRows::exchange(int a, int b) {
    std::swap(rows_.at(a), rows_.at(b));
}

}  // namespace scanwick
