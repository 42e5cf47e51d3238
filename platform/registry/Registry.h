#pragma once
// The registry: keys holding typed values under two roots, HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, shared by every process of the suite. Each root is one SQLite database
// (see RegistryPaths.h); the calls behave as the Windows calls of the same names that the callers
// were written against.
//
// - Key and value names are byte strings, compared without regard to the case of ASCII letters and
//   kept in the case they were created with; paths separate keys with '\'.
// - Data is stored exactly as given: REG_SZ with or without its terminating NUL, Shift-JIS text
//   as Shift-JIS. Nothing converts it.
// - Every call is a transaction of its own, or part of the thread's RegistryTransaction on its root;
//   a write waits a bounded time for another writer (setRegistryBusyTimeout) and then fails with
//   ERROR_BUSY.
// - Every transaction that changes something advances the store's write sequence; values and keys
//   keep the number of their last change (RegQueryValueSequence, RegQueryKeyLastWrite).
// - Opening with write access on a store the user may not write fails with ERROR_ACCESS_DENIED.

#include <cstdint>
#include <functional>

#include "registry/FileTime.h"
#include "winerror/WinError.h"

namespace platform {

using DWORD = uint32_t;
using LONG = int32_t;
using BYTE = uint8_t;
using REGSAM = uint32_t;

struct HKEY__;
using HKEY = HKEY__*;

// The two roots the suite uses; any other predefined key is an invalid handle.
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM WRITE_DAC = 0x00040000;
inline constexpr REGSAM WRITE_OWNER = 0x00080000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Key options and what RegCreateKeyEx did.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `key` (a null or empty `subKey` opens `key` itself again).
// ERROR_FILE_NOT_FOUND when a key of the path is missing.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM desired, HKEY* result);

// Opens the key, creating it and any missing keys above it. Only non-volatile keys exist.
// `disposition` (may be null) tells whether the key was created or opened.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM desired, HKEY* result,
                    DWORD* disposition);

LONG RegCloseKey(HKEY key);

// Reads a value (a null or empty name is the key's default value). With `data` null, only the
// type and size are reported. A buffer of fewer than the value's bytes gives ERROR_MORE_DATA and
// the size needed in `*size`; the buffer's contents are then unspecified.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size);

// Writes a value: `size` bytes of `data` as they are (a REG_DWORD is 4 bytes).
LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size);

LONG RegDeleteValue(HKEY key, const char* name);

// Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED when it has).
LONG RegDeleteKey(HKEY key, const char* subKey);

// Deletes a subkey with everything below it; with a null or empty `subKey`, every value and
// subkey of `key` but not `key` itself.
LONG RegDeleteTree(HKEY key, const char* subKey);

// The subkey at `index` in case-insensitive name order, as the store is at the time of the call.
// `*chars` is the buffer size in bytes with room for the NUL; on success the name's length.
// ERROR_NO_MORE_ITEMS past the last subkey.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* chars);

// The value at `index` in the order the values were created; buffers as RegEnumKeyEx and
// RegQueryValueEx.
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* chars, DWORD* type, BYTE* data, DWORD* size);

// The write sequence of the value's last write: a store-wide number that every transaction
// changing something advances, so two writes of the same data give two numbers, in this process
// and every other. Compare them for difference only.
LONG RegQueryValueSequence(HKEY key, const char* name, uint64_t* sequence);

// The last change of the key's own values or of its direct subkeys (one created or deleted; a write
// further down does not count), as its write sequence and time. Either pointer may be null.
LONG RegQueryKeyLastWrite(HKEY key, uint64_t* sequence, FILETIME* time);

// Runs `body` inside a RegistryTransaction on `root`: committed when `body` returns ERROR_SUCCESS,
// rolled back (nothing changed) when it returns anything else or any call inside it failed.
// Returns the first failure.
LONG RegRunInTransaction(HKEY root, const std::function<LONG()>& body);

// How long a write waits for another process's write to end before it fails with ERROR_BUSY
// (5000 ms unless set). Returns the previous bound.
uint32_t setRegistryBusyTimeout(uint32_t milliseconds);

}  // namespace platform
