#pragma once
// Fault injection for graph tests: named filters whose n-th load, connect or run fails, or whose
// connects fail until the k-th attempt. Installed as the process's fault hook while it lives.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Faults.h"

namespace testsupport {

class FaultPlan {
  public:
    FaultPlan();
    ~FaultPlan();
    FaultPlan(const FaultPlan&) = delete;
    FaultPlan& operator=(const FaultPlan&) = delete;

    // The n-th attempt (counted from 1) fails with hr.
    void FailNth(media::FaultPoint point, const std::string& filter, int n, media::HRESULT hr);
    // Every attempt before the k-th fails with hr; the k-th and later go on.
    void FailUntil(media::FaultPoint point, const std::string& filter, int k, media::HRESULT hr);
    int Attempts(media::FaultPoint point, const std::string& filter) const;

  private:
    struct Rule {
        media::FaultPoint point;
        std::string filter;
        int from, to;  // failing attempts, inclusive
        media::HRESULT hr;
    };
    media::HRESULT check(media::FaultPoint point, const std::string& filter);

    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::map<std::pair<media::FaultPoint, std::string>, int> attempts_;
    media::FaultHook previous_;
};

}  // namespace testsupport
