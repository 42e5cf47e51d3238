/*
 * Starts threads with failure as a return value instead of an exception, and copies memory with
 * streaming stores in three phases: single bytes up to an aligned destination, 32-byte blocks,
 * then the remaining bytes.
 */
#include "systemCalls/systemCalls.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <system_error>

namespace quenmark {

unsigned startThread(std::thread& thread, void (*procedure)(void*), void* argument) {
    try {
        thread = std::thread(procedure, argument);
    } catch (const std::system_error&) {
        return 0;
    }
    return 1;
}

void memcpy_sse(void* destination, const void* source, size_t length) {
    auto* dst = static_cast<uint8_t*>(destination);
    const auto* src = static_cast<const uint8_t*>(source);
    // Head bytes one by one up to a 16-byte aligned destination, so the stores can stream.
    while (length > 0 && (reinterpret_cast<uintptr_t>(dst) & 15) != 0) {
        *dst++ = *src++;
        --length;
    }
    // For 100 bytes to an address 5 past a 16-byte boundary, the head takes 11, leaving two blocks
    // and a 25-byte tail.
    size_t blocks = length / 32;
    for (size_t i = 0; i < blocks; ++i) {
        _mm_prefetch(reinterpret_cast<const char*>(src + 96), _MM_HINT_NTA);
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), b);
        src += 32;
        dst += 32;
    }
    // Streaming stores are weakly ordered; the fence puts them ahead of later stores, such as a
    // flag that announces the copy.
    if (blocks) _mm_sfence();
    length -= blocks * 32;
    while (length--)
        *dst++ = *src++;
}

}  // namespace quenmark
