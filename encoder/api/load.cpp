// Library load and unload: the top object lives exactly as long as the library is mapped.
#include "api/library.h"
#include "cpu/CpuFeatures.h"

namespace quenmark {

namespace {

__attribute__((constructor)) void quenmarkLoad() {
    // An ELF library cannot refuse to load: after a failed check (its box shown) every export does
    // nothing and returns 0.
    static_cast<void>(quenmarkAttach(platform::cpuFeatures()));
}

__attribute__((destructor)) void quenmarkUnload() {
    quenmarkDetach();
}

}  // namespace

}  // namespace quenmark
