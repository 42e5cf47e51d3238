/*
 * Loads the optional start-up library, runs its function to completion and only then unloads it,
 * reporting no failure.
 */
#include "Startup.h"

#include "library/Library.h"

namespace gantrel {

void RunStartupLibrary() {
    platform::HMODULE library = platform::LoadLibrary(kStartupLibrary);
    if (!library) return;
    using Startup = void (*)();
    if (auto start = reinterpret_cast<Startup>(platform::GetProcAddress(library, kStartupFunction))) start();
    platform::FreeLibrary(library);
}

}  // namespace gantrel
