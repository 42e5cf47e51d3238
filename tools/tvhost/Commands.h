#pragma once
// The subcommands, one mode each, in the order and with the arguments the main program uses. Each
// opens the TV API, runs its mode, closes the mode again, and leaves the handle to Finish.

#include "Session.h"

namespace tvhost {

void RunScan(Session& s);
void RunPreview(Session& s);
void RunRecord(Session& s);
void RunTimeShift(Session& s);
void RunPlay(Session& s);
void RunSurf(Session& s);
void RunSound(Session& s);

// What the live and time-shift modes share: the input and channel set as the main program sets
// them, and the label, title and sound mode asked for on the command line.
void Tune(Session& s);
void ApplyShownOptions(Session& s);
// The main program's live stop: StopPreview, then CloseTVCapture whatever the stop gave.
void StopLive(Session& s);

// "12.34" for 100 ns units.
std::string Seconds(int64_t units, int decimals);

}  // namespace tvhost
