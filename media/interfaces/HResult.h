/*
 * Defines the result codes as signed 32-bit values, with two tests that sort them by sign. A code
 * with its top bit set is negative and means failure. Zero and positive values mean success, so a
 * caller that compares with S_OK alone treats the other success codes as failures.
 */
#pragma once
// Result codes of the filters, the graph and the custom interfaces: COM's HRESULT values.

#include <cstdint>

namespace media {

using HRESULT = int32_t;
using BOOL = int32_t;

// Takes the code unsigned because a failure value does not fit a positive int32_t. The cast keeps
// the bits: 0x80004005 becomes -2147467259, which FAILED sees as below zero.
constexpr HRESULT MakeHResult(uint32_t v) {
    return static_cast<HRESULT>(v);
}

inline constexpr HRESULT S_OK = 0;
// A success code: SUCCEEDED(S_FALSE) is true, so a yes-or-no answer given as S_OK or S_FALSE has
// to be compared by value.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
// A write that found the disk full (the Win32 error 112 as an HRESULT).
inline constexpr HRESULT HRESULT_DISK_FULL = MakeHResult(0x80070070);
// Built like the disk-full code: 0x8007 in the upper half marks a Win32 error, and the lower half
// holds its number, here 3.
inline constexpr HRESULT HRESULT_PATH_NOT_FOUND = MakeHResult(0x80070003);

// Positive, so it needs no MakeHResult and counts as success: a loop that ends only on FAILED
// would run past it.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHResult(0x80040200);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHResult(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHResult(0x80040209);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = MakeHResult(0x8004020B);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHResult(0x80040217);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeHResult(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022A);
inline constexpr HRESULT VFW_E_TIMEOUT = MakeHResult(0x8004022E);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = MakeHResult(0x8004022F);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

}  // namespace media
