#include "api/libraryOptions.h"

std::atomic<uint32_t> fdctMode{0};
