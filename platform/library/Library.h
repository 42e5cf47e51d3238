#pragma once
// Loading a shared library by name at run time and looking up its symbols. A plain file name is
// looked for first beside the program, then beside the platform library (where the suite's
// libraries are installed together), then on the system's search path; a name with a '/' is
// opened as given.

namespace platform {

struct HMODULE__;
using HMODULE = HMODULE__*;

// Null when the library cannot be loaded (callers decide whether that is worth a word: most
// libraries loaded by name are optional).
HMODULE LoadLibrary(const char* name);
// Null when the symbol is missing.
void* GetProcAddress(HMODULE module, const char* symbol);
bool FreeLibrary(HMODULE module);

}  // namespace platform
