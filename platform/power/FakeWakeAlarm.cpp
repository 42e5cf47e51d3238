/*
 * Stands in for a real alarm with a table of armed times and a log of calls, both in one
 * process-wide state behind one mutex. Each backend enters its time under an id of its own, and
 * its set and cancel calls add records that the free functions copy out or clear. suspendUntilWake
 * reads the same table to choose how far the manual clock jumps.
 */
#include "power/FakeWakeAlarm.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "clock/ManualClock.h"
#include "clock/WallClock.h"
#include "power/WakeAlarmBackend.h"

namespace platform_impl {
namespace {

struct FakeState {
    std::mutex mutex;
    uint64_t nextId = 1;
    std::map<uint64_t, int64_t> armed;  // by backend
    std::vector<platform::WakeAlarmRecord> records;
};
FakeState& fake() {
    // Not destroyed at exit, so a backend in a static object can still lock it in its destructor.
    static FakeState* s = new FakeState;
    return *s;
}

// The caller must hold the state's mutex; it is not recursive, so locking it again here would
// hang.
void record(const std::string& what, const std::string& label, int64_t alarm) {
    platform::WakeAlarmRecord r{what, label, alarm, platform::systemTimeSeconds()};
    // Under the state's lock: lines of alarms of several threads do not mix.
    fake().records.push_back(r);
    const char* path = std::getenv("PELLIX_WAKE_ALARM_RECORD");
    if (!path || !*path) return;
    // Opened and closed for each record, so a finished line is in the file at once; a file that
    // cannot be opened leaves the record in memory only.
    if (FILE* f = std::fopen(path, "ae")) {
        std::fprintf(f, "%s\t%lld\t%lld\t%s\n", what.c_str(), (long long)alarm, (long long)r.atUtc,
                     label.c_str());
        std::fclose(f);
    }
}

class FakeBackend : public AlarmBackend {
  public:
    explicit FakeBackend(const AlarmContext& context) : label_(context.label) {
        std::lock_guard lock(fake().mutex);
        id_ = fake().nextId++;
    }
    const char* name() const override { return "fake"; }
    bool set(int64_t utc, bool) override {
        std::lock_guard lock(fake().mutex);
        // Setting again replaces this backend's time without a "cancel" record.
        fake().armed[id_] = utc;
        record("set", label_, utc);
        return true;
    }
    void cancel() override {
        std::lock_guard lock(fake().mutex);
        auto it = fake().armed.find(id_);
        // With nothing armed there is no record either.
        if (it == fake().armed.end()) return;
        record("cancel", label_, it->second);
        fake().armed.erase(it);
    }
    ~FakeBackend() override {
        std::lock_guard lock(fake().mutex);
        // Disarms silently, so a destroyed backend cannot end a later suspend.
        fake().armed.erase(id_);
    }

  private:
    std::string label_;
    uint64_t id_;
};

}  // namespace

std::unique_ptr<AlarmBackend> makeFakeBackend(const AlarmContext& context) {
    return std::make_unique<FakeBackend>(context);
}

}  // namespace platform_impl

namespace platform {

std::vector<WakeAlarmRecord> fakeWakeAlarmRecords() {
    auto& s = platform_impl::fake();
    std::lock_guard lock(s.mutex);
    return s.records;
}

void clearFakeWakeAlarmRecords() {
    auto& s = platform_impl::fake();
    std::lock_guard lock(s.mutex);
    s.records.clear();
}

bool suspendUntilWake() {
    if (!manualClockInstalled()) return false;
    auto& s = platform_impl::fake();
    std::optional<int64_t> earliest;
    {
        std::lock_guard lock(s.mutex);
        const int64_t now = systemTimeSeconds();
        // Only times after now count. At 1000 with 900, 1500 and 1200 armed, 1200 is chosen; the
        // entry stays, but the next call skips it and finds 1500.
        for (const auto& [id, utc] : s.armed)
            if (utc > now && (!earliest || utc < *earliest)) earliest = utc;
    }
    if (!earliest) return false;
    const auto target = WallClock::time_point(std::chrono::seconds(*earliest));
    // The lock is already released here, so whatever reacts to the new time can set or cancel
    // alarms.
    advanceManualClock(target - WallClock::now());
    return true;
}

}  // namespace platform
