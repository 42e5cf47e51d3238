// Library load and unload: the top object lives exactly as long as the library is mapped.
#include "api/library.h"
#include "cpu/CpuFeatures.h"

namespace {

__attribute__((constructor)) void quenmarkLoad() {
    quenmarkAttach(platform::cpuFeatures());
}

__attribute__((destructor)) void quenmarkUnload() {
    quenmarkDetach();
}

}  // namespace
