#pragma once
// Formatting into the fixed 260-byte text buffers that messages and log lines use.
// Longer texts are cut, never overflowed, and never in the middle of a UTF-8 character.

#include <cstdarg>
#include <cstddef>

namespace quenmark {

inline constexpr size_t kTextBufferSize = 260;

// vsnprintf into buffer[size], cut at a character boundary. Returns the length written.
size_t formatText(char* buffer, size_t size, const char* format, va_list args);
size_t formatTextf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Copies text into buffer[size] (NUL-terminated), cut like formatText.
size_t copyText(char* buffer, size_t size, const char* text);

}  // namespace quenmark
