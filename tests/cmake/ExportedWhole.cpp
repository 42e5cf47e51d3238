/*
 * Counts up from a start value; the destructor is defined here, outside the class, which anchors
 * the vtable here.
 */
#include "ExportedWhole.h"

namespace tvsfixture {

ExportedWhole::ExportedWhole(int start) : value_(start) {}
ExportedWhole::~ExportedWhole() = default;
int ExportedWhole::Next() {
    value_ = internalHelper(value_);
    return value_;
}
int ExportedWhole::Value() const {
    return value_;
}

int internalHelper(int v) {
    return v + 1;
}

}  // namespace tvsfixture
