/*
 * Defines the shared DCT selector, which starts at 0.
 */
#include "api/libraryOptions.h"

namespace quenmark {

std::atomic<uint32_t> fdctMode{0};

}  // namespace quenmark
