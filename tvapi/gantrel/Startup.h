#pragma once
// The outside start-up library, called once before the handle exists when it is installed.

namespace gantrel {

inline constexpr const char* kStartupLibrary = "libfinegrade.so";
inline constexpr const char* kStartupFunction = "FinegradeStartup";

// Loads the library by name, calls its start-up function without arguments and frees it again; a
// missing library or function is skipped.
void RunStartupLibrary();

}  // namespace gantrel
