#pragma once
// No exception crosses a library boundary: an export's body runs inside NoThrow, and anything it
// throws becomes the export's failure result (a code of the result table, or null), never success.

#include <utility>

namespace tvapi {

template <class R, class Fn>
R NoThrow(R failure, Fn&& body) noexcept {
    try {
        return std::forward<Fn>(body)();
    } catch (...) {
        return failure;
    }
}

// For the few calls that return nothing.
template <class Fn>
void NoThrow(Fn&& body) noexcept {
    try {
        std::forward<Fn>(body)();
    } catch (...) {
    }
}

}  // namespace tvapi
