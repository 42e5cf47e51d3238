#pragma once
// The rule every routed accessor follows: a null handle is answered before anything else, then the
// export's own argument check (made before the lock), then csLock is held until the export returns;
// the handle's mode picks the row's cell, an empty cell (kDash) gives TVAPI_ERR_INVALID_STATE, a
// mode outside 0..4 TVAPI_ERR_INVALID_PARAM. A row marked every-mode looks at no mode at all. The
// target's result is returned unchanged.

#include <cstdint>
#include <type_traits>

#include "HandleLock.h"
#include "NoThrow.h"
#include "TvapiHandle.h"
#include "TvapiResults.h"

namespace gantrel {

inline constexpr int kModeCount = 5;  // idle, capture, surf, time-shift, file play

// A cell's target: a mode library's accessor, or one of the facade's own (mixer lines, handle fields).
template <class... A>
using Target = uint32_t (*)(tvapi::tag_TVAPI_HANDLE*, A...);
// A check of the arguments alone: TVAPI_OK, or the code the export gives before taking the lock.
template <class... A>
using Check = uint32_t (*)(A...);

inline constexpr std::nullptr_t kDash = nullptr;

template <class... A>
struct Row {
    Target<A...> cells[kModeCount];
    Check<A...> before = nullptr;
    bool everyMode = false;  // cells[0] serves every mode, any value of nMode included
};

// One target for every mode, looking at no mode.
template <class... A>
constexpr Row<A...> EveryMode(Target<A...> target, Check<A...> before = nullptr) {
    return Row<A...>{{target, target, target, target, target}, before, true};
}

template <class... A>
uint32_t Route(const Row<A...>& row, tvapi::tag_TVAPI_HANDLE* handle,
               std::type_identity_t<A>... args) noexcept {
    using namespace tvapi;
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&]() -> uint32_t {
        if (handle == nullptr) return TVAPI_ERR_INVALID_HANDLE;
        if (row.before != nullptr)
            if (uint32_t rc = row.before(args...); rc != TVAPI_OK) return rc;
        return WithHandleLock(handle, [&]() -> uint32_t {
            int32_t mode = TVAPI_MODE_IDLE;
            if (!row.everyMode) {
                mode = handle->nMode;
                if (mode < TVAPI_MODE_IDLE || mode >= kModeCount) return TVAPI_ERR_INVALID_PARAM;
            }
            const Target<A...> target = row.cells[mode];
            if (target == nullptr) return TVAPI_ERR_INVALID_STATE;
            return target(handle, args...);
        });
    });
}

}  // namespace gantrel

namespace gantrel {

// The row type of an export, from its signature: Row<int32_t*> for uint32_t (handle, int32_t*).
template <class Export>
struct RowOf;
template <class... A>
struct RowOf<uint32_t(tvapi::tag_TVAPI_HANDLE*, A...) noexcept> {
    using type = Row<A...>;
};
template <class Export>
using RowFor = typename RowOf<Export>::type;

}  // namespace gantrel
