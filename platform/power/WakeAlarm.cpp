/*
 * Arms, replaces and cancels a timed wake-up by handing the time to one of several interchangeable
 * backends. The constructor copies the installed system calls and settles the chosen backend name;
 * a later set turns that name, or a trial of the candidates, into a backend object that further
 * calls reuse. Each alarm's state sits in a shared Impl under its own mutex, and a process-wide
 * list of weak references lets an exit handler cancel alarms that would outlast the process.
 */
#include "power/WakeAlarm.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "clock/WallClock.h"
#include "power/WakeAlarmBackend.h"

namespace platform_impl {

void alarmLog(const std::string& label, const char* format, ...) {
    // Longer text is cut to 511 characters plus the terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "wake alarm %s: %s\n", label.c_str(), text);
}

namespace {

std::mutex systemMutex;
std::optional<platform::WakeAlarmSystem> installedSystem;

// Returns a copy made under the lock, so an alarm keeps the system it was built with even if
// another is installed later.
platform::WakeAlarmSystem currentSystem() {
    std::lock_guard lock(systemMutex);
    return installedSystem ? *installedSystem : platform::WakeAlarmSystem{};
}

std::unique_ptr<AlarmBackend> makeBackend(const std::string& name, const AlarmContext& context) {
    if (name == "alarmtimer") return makeAlarmTimerBackend(context);
    if (name == "rtc") return makeRtcBackend(context);
    if (name == "command") return makeCommandBackend(context);
    if (name == "fake") return makeFakeBackend(context);
    return nullptr;
}

}  // namespace
}  // namespace platform_impl

namespace platform {

struct WakeAlarm::Impl {
    std::mutex mutex;
    platform_impl::AlarmContext context;
    std::string chosen;  // from the environment or the configuration; empty: the first that works
    std::unique_ptr<platform_impl::AlarmBackend> backend;
    bool noBackend = false;        // "none" or an unknown name was chosen
    bool noneWorked = false;       // the last set found no backend that works
    std::optional<int64_t> alarm;  // what is armed

    // The caller holds `mutex`. The backend object stays for the next set; only the armed time
    // goes, so a second call does nothing.
    void cancelLocked() {
        if (backend && alarm) backend->cancel();
        alarm.reset();
    }
};

namespace {

using platform_impl::alarmLog;

// Every alarm object alive, so that those whose alarm outlives the process are cancelled at exit.
std::mutex liveMutex;
// Allocated once and never freed, so the list still exists when the exit handler runs, whatever
// the order in which static objects are destroyed.
std::vector<std::weak_ptr<WakeAlarm::Impl>>* live = new std::vector<std::weak_ptr<WakeAlarm::Impl>>;

void cancelAtExit() {
    std::vector<std::shared_ptr<WakeAlarm::Impl>> alarms;
    {
        // References are gathered under liveMutex and the alarms locked only after its release:
        // set holds an alarm's mutex while sayNone takes liveMutex, so nesting them the other way
        // round here could deadlock.
        std::lock_guard lock(liveMutex);
        for (auto& weak : *live)
            if (auto impl = weak.lock()) alarms.push_back(impl);
    }
    for (auto& impl : alarms) {
        std::lock_guard lock(impl->mutex);
        if (impl->backend && impl->alarm && impl->backend->outlivesProcess()) impl->cancelLocked();
    }
}

void enter(const std::shared_ptr<WakeAlarm::Impl>& impl) {
    // The local static registers the handler once, with the first alarm, even when several threads
    // create alarms together.
    static const bool registered = std::atexit(cancelAtExit) == 0;
    (void)registered;
    std::lock_guard lock(liveMutex);
    // Dropping the entries of destroyed alarms here keeps the list from growing with each alarm
    // made and gone.
    live->erase(std::remove_if(live->begin(), live->end(), [](auto& w) { return w.expired(); }), live->end());
    live->push_back(impl);
}

bool noneSaid = false;  // under liveMutex

void sayNone(const std::string& label) {
    std::lock_guard lock(liveMutex);
    if (noneSaid) return;
    noneSaid = true;
    alarmLog(label, "no way to wake the machine here; reservations run only while it is awake");
}

}  // namespace

WakeAlarmSystem::WakeAlarmSystem() {
    writeFile = [](const std::string& path, const std::string& text) {
        // Without O_CREAT a missing path fails instead of becoming a new plain file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
        const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        // close may change errno, so the value left by write is put back for the caller's message.
        const int error = errno;
        ::close(fd);
        errno = error;
        return ok;
    };
    readFile = [](const std::string& path) -> std::optional<std::string> {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
            text.append(buffer, size_t(n));
        const int error = errno;
        ::close(fd);
        if (n < 0) {
            errno = error;
            return std::nullopt;
        }
        return text;
    };
}

void setWakeAlarmSystem(std::optional<WakeAlarmSystem> system) {
    std::lock_guard lock(platform_impl::systemMutex);
    platform_impl::installedSystem = std::move(system);
}

WakeAlarm::WakeAlarm(std::string label) : impl_(std::make_shared<Impl>()) {
    impl_->context.label = std::move(label);
    impl_->context.system = platform_impl::currentSystem();
    const char* env = std::getenv("PELLIX_WAKE_ALARM");
    // A non-empty variable wins and the configuration file is then not read; an empty one counts
    // as unset.
    if (env && *env) {
        impl_->chosen = env;
    } else {
        impl_->context.config = platform_impl::readWakeAlarmConfig(impl_->context.system);
        impl_->chosen = impl_->context.config.backend;
    }
    if (!impl_->context.config.rtcPath.empty()) impl_->context.system.rtcPath = impl_->context.config.rtcPath;
    enter(impl_);
}

WakeAlarm::~WakeAlarm() {
    std::lock_guard lock(impl_->mutex);
    impl_->cancelLocked();
}

bool WakeAlarm::set(int64_t utcSeconds) {
    Impl& a = *impl_;
    std::lock_guard lock(a.mutex);
    const std::string& label = a.context.label;
    // The old alarm goes first, so a set that fails leaves nothing armed rather than the earlier
    // time.
    a.cancelLocked();
    if (a.backend) {
        if (!a.backend->set(utcSeconds, false)) return false;
        a.alarm = utcSeconds;
        return true;
    }
    if (a.noBackend) return false;
    if (!a.chosen.empty()) {
        if (a.chosen == "none") {
            a.noBackend = true;
            sayNone(label);
            return false;
        }
        a.backend = platform_impl::makeBackend(a.chosen, a.context);
        if (!a.backend) {
            alarmLog(label, "unknown backend \"%s\"", a.chosen.c_str());
            a.noBackend = true;
            return false;
        }
        // The backend is kept even when this fails, so the next set asks it again and no other is
        // tried.
        if (!a.backend->set(utcSeconds, false)) return false;
        a.alarm = utcSeconds;
        return true;
    }
    // The first that works is kept; while none does, each set tries them again.
    for (const char* name : {"alarmtimer", "rtc", "command"}) {
        auto backend = platform_impl::makeBackend(name, a.context);
        if (!backend->set(utcSeconds, true)) continue;
        a.backend = std::move(backend);
        a.alarm = utcSeconds;
        a.noneWorked = false;
        return true;
    }
    a.noneWorked = true;
    sayNone(label);
    return false;
}

bool WakeAlarm::cancel() {
    std::lock_guard lock(impl_->mutex);
    const bool had = impl_->alarm.has_value();
    impl_->cancelLocked();
    return had;
}

bool WakeAlarm::armed() const {
    std::lock_guard lock(impl_->mutex);
    // The comparison is strict: an alarm for 1000 is no longer armed when the clock reads 1000,
    // yet cancel still returns true for it, since the stored time stays until a cancel or a new
    // set.
    return impl_->alarm && *impl_->alarm > systemTimeSeconds();
}

const std::string& WakeAlarm::label() const {
    return impl_->context.label;
}

std::string WakeAlarm::backend() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->backend) return impl_->backend->name();
    return impl_->noBackend || impl_->noneWorked ? "none" : "";
}

}  // namespace platform
