/*
 * Converts a 32-bit integer to fixed-width decimal text and back, with one stream call for the
 * whole field. The reader checks length, trailing space, digits and range in turn, and sets the
 * caller's value only after the last check.
 */
#include "StreamInteger.h"

#include <cstdio>

namespace humlet {

namespace {
constexpr uint32_t kChars = kStreamIntegerBytes / 2;
}

HRESULT WriteStreamInteger(IByteStream* stream, int32_t value) {
    if (!stream) return E_POINTER;
    char text[kChars + 1];
    // Eleven places fit the longest value, -2147483648, so the text fills 12 characters plus the
    // terminator: 42 becomes "00000000042 " and -42 becomes "-0000000042 ".
    std::snprintf(text, sizeof text, "%011d ", static_cast<int>(value));
    uint8_t bytes[kStreamIntegerBytes];
    for (uint32_t i = 0; i < kChars; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(text[i]);
        bytes[2 * i + 1] = 0;
    }
    uint32_t written = 0;
    const HRESULT hr = stream->Write(bytes, sizeof bytes, &written);
    if (FAILED(hr)) return hr;
    return written == sizeof bytes ? S_OK : E_FAIL;
}

HRESULT ReadStreamInteger(IByteStream* stream, int32_t* value) {
    if (!stream || !value) return E_POINTER;
    uint8_t bytes[kStreamIntegerBytes];
    uint32_t read = 0;
    const HRESULT hr = stream->Read(bytes, sizeof bytes, &read);
    if (FAILED(hr)) return hr;
    if (read != sizeof bytes) return VFW_E_INVALID_FILE_FORMAT;

    // Exactly what "%011d " writes for a 32-bit value: an optional minus, digits, one space.
    char16_t text[kChars];
    for (uint32_t i = 0; i < kChars; ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (text[kChars - 1] != u' ') return VFW_E_INVALID_FILE_FORMAT;
    const bool negative = text[0] == u'-';
    // Eleven digits can reach 99999999999, and the magnitude of -2147483648 is itself beyond
    // int32_t, so 64 bits hold the number until the range check.
    int64_t magnitude = 0;
    for (uint32_t i = negative ? 1 : 0; i < kChars - 1; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return VFW_E_INVALID_FILE_FORMAT;
        magnitude = magnitude * 10 + (text[i] - u'0');
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX) return VFW_E_INVALID_FILE_FORMAT;
    *value = static_cast<int32_t>(result);
    return S_OK;
}

}  // namespace humlet
