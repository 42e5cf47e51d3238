#pragma once
// Profile (ini) files, read and written by name as the Windows profile calls do (see IniFile.h for
// the file's form). Names of sections and keys compare without the case of ASCII letters; text is
// bytes, Shift-JIS where the caller writes Shift-JIS. Every call reads the file afresh; a write
// replaces the whole file at once (a new file renamed over the old), so a reader sees either the
// old or the new file and a crash loses no more than that one write. Listing names (a null section
// or key in the readers) is not offered.

#include <cstdint>

namespace platform {

// Copies the value of `key` in `section`, or `defaultValue` (null: "") when the file, the section or
// the key is missing, into `buffer` of `size` bytes, NUL-terminated and cut on a character boundary
// to fit. Returns the bytes copied without the NUL.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const char* fileName);

// The leading decimal number of the value (an optional sign, then digits; 0 when there are none),
// or `defaultValue` when the value is missing or empty.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName);

// Sets `key` of `section` to `value`, creating the file, section or key when missing; a null
// `value` deletes the key, a null `key` the whole section. The rest of the file stays as it was.
// False when the file cannot be written, or a name or value would break the file's lines (a line
// end, a '=' in a key, a ']' in a section).
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

// Replaces every entry of `section` with `entries`, "key=value" strings one after another, each
// ended by a NUL, the list by a second NUL; the section is written anew at the end of the file, the
// rest of the file stays as it was. One write of the whole file: false, and the old file kept, when
// it cannot be written or an entry would break the file's lines (no key, a line end).
bool WritePrivateProfileSection(const char* section, const char* entries, const char* fileName);

}  // namespace platform
