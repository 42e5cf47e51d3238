/*
 * A list of failing attempt ranges is checked against a counter for each pair of fault point and
 * filter. The hook counts every call, even without a rule.
 */
#include "FaultPlan.h"

namespace testsupport {

FaultPlan::FaultPlan() {
    previous_ =
        media::SetFaultHook([this](media::FaultPoint p, const std::string& f) { return check(p, f); });
}

FaultPlan::~FaultPlan() {
    // Plans that overlap must end in reverse order, or an ended plan's hook is put back.
    media::SetFaultHook(previous_);
}

void FaultPlan::FailNth(media::FaultPoint point, const std::string& filter, int n, media::HRESULT hr) {
    std::lock_guard lock(mutex_);
    rules_.push_back({point, filter, n, n, hr});
}

void FaultPlan::FailUntil(media::FaultPoint point, const std::string& filter, int k, media::HRESULT hr) {
    std::lock_guard lock(mutex_);
    // k = 3 fails attempts 1 and 2; k = 1 gives the empty range 1 to 0.
    rules_.push_back({point, filter, 1, k - 1, hr});
}

int FaultPlan::Attempts(media::FaultPoint point, const std::string& filter) const {
    std::lock_guard lock(mutex_);
    auto it = attempts_.find({point, filter});
    return it == attempts_.end() ? 0 : it->second;
}

media::HRESULT FaultPlan::check(media::FaultPoint point, const std::string& filter) {
    std::lock_guard lock(mutex_);
    const int attempt = ++attempts_[{point, filter}];
    // The earliest added matching rule decides.
    for (auto& r : rules_)
        if (r.point == point && r.filter == filter && attempt >= r.from && attempt <= r.to) return r.hr;
    return media::S_OK;
}

}  // namespace testsupport
