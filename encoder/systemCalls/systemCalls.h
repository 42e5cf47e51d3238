#pragma once
// Thread start and the bulk copy used by every stage and engine.

#include <cstddef>
#include <thread>

namespace quenmark {

// Starts a thread with the default stack size running procedure(argument). Returns 1 when
// started. The thread ends by returning from its procedure, so that its owner can join it.
unsigned startThread(std::thread& thread, void (*procedure)(void*), void* argument);

// Copies exactly length bytes. Large copies stream past the cache (non-temporal stores)
// so that picture copies do not evict the coder's working set.
void memcpy_sse(void* destination, const void* source, size_t length);

}  // namespace quenmark
