// The library's own C function, beside the class the core brings.
#include "ExportedWhole.h"

extern "C" int tvsFixtureValue(void) {
    return tvsfixture::ExportedWhole(41).Next();
}
