#pragma once
// The filter's byte stream over memory, for its persistence tests.

#include "MemoryStreamOf.h"
#include "PersistStream.h"

using MemoryByteStream = MemoryStreamOf<humlet::IByteStream>;
