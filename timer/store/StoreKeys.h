#pragma once
// The machine registry keys the store reads and writes (root 1, HKEY_LOCAL_MACHINE; key names are
// compared without case, so "SOFTWARE\..." and "Software\..." are one key).

namespace calendrix {

inline constexpr int machineRoot = 1;

// The own reservations, one subkey "%03d" each, and the change stamp the timer program polls.
inline constexpr const char* ownScheduleKey = "SOFTWARE\\Vantrelle\\Pellix\\1.0\\Schedule";
inline constexpr const char* lastChangeValue = "Last Change";
// The guide application's reservations: same layout, listed and never written here.
inline constexpr const char* guideScheduleKey = "Software\\Corvane\\GuideDeck\\Dunmarra\\Schedule";
// The channel positions 1..124, subkeys "%d".
inline constexpr const char* positionTableKey = "Software\\Vantrelle\\Pellix\\1.0\\postable";
inline constexpr int positionCount = 124;
// The main program's shared settings: HQ, recpath and the bit rates.
inline constexpr const char* commonKey = "Software\\Vantrelle\\Pellix\\Common";

// Reservation numbers an own entry can take.
inline constexpr int firstNumber = 0;
inline constexpr int lastNumber = 99;

// Sources of a reservation.
inline constexpr int sourceGuide = 1;
inline constexpr int sourceOwn = 2;

}  // namespace calendrix
