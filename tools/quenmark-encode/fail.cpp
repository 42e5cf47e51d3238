/*
 * Ends the process through std::exit, which destroys no objects on the stack.
 */
#include "fail.h"

#include <cstdio>
#include <cstdlib>

namespace encodeDriver {

void fail(const std::string& message) {
    std::fprintf(stderr, "quenmark-encode: %s\n", message.c_str());
    std::exit(2);
}

}  // namespace encodeDriver
