#include "ReceiveRows.h"

namespace scanwick {
namespace {

int inRange(int value, int highest) {
    return value >= 1 && value <= highest ? value : 0;
}

// The rule over one map: `preferred` when free, else the lowest free number, else `preferred`.
template <size_t N>
int nextFree(const std::array<int, N>& map, int preferred) {
    if (inRange(preferred, N - 1) && map[preferred] < 0) return preferred;
    for (size_t n = 1; n < N; ++n)
        if (map[n] < 0) return static_cast<int>(n);
    return preferred;
}

}  // namespace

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

void ReceiveRows::rebuildMaps() {
    dispChRow_.fill(-1);
    positionRow_.fill(-1);
    for (int r = 0; r < rowCount; ++r) {
        if (rows_[r].dispCh) dispChRow_[rows_[r].dispCh] = r;
        if (rows_[r].position) positionRow_[rows_[r].position] = r;
    }
}

int ReceiveRows::nextFreeDispCh(int preferred) {
    rebuildMaps();
    return nextFree(dispChRow_, preferred);
}

int ReceiveRows::nextFreePosition(int preferred) {
    rebuildMaps();
    return nextFree(positionRow_, preferred);
}

void ReceiveRows::giveDefaults(int r) {
    clear(r);  // its own old numbers hold nothing back
    const int channel = channelOfRow(r);
    const int dispCh = nextFreeDispCh(channel);
    rows_.at(r).dispCh = dispCh;  // held before the position is chosen
    set(r, defaultName(r), dispCh, nextFreePosition(channel));
}

void ReceiveRows::clearRegionGivenAntennaRows() {
    for (int r = 0; r < antennaRowCount; ++r)
        if (!hasAntennaDefaultMark(rows_[r].name)) clear(r);
}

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

void ReceiveRows::exchange(int a, int b) {
    std::swap(rows_.at(a), rows_.at(b));
}

}  // namespace scanwick
