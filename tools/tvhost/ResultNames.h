#pragma once
// The names of the TV API's result codes, as the tool prints them after each call.

#include <cstdint>

namespace tvhost {

// "TVAPI_OK", "TVAPI_ERR_SET", ...; "UNKNOWN" for a code outside the table.
const char* ResultName(uint32_t code);

}  // namespace tvhost
