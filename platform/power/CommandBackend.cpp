// A command of the configuration arms the alarm (and another one takes it back): run without a
// shell, each argument with %t (epoch seconds, UTC), %T (local "YYYY-MM-DD HH:MM:SS") and %%
// expanded, bounded in time, its exit status checked.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "clock/WallClock.h"
#include "power/WakeAlarmBackend.h"
#include "process/CommandLine.h"
#include "process/StartProgram.h"
#include "waits/Wait.h"

namespace platform_impl {
namespace {

// Splits first and expands afterwards, so the space in the %T text does not cut an argument in
// two. Expanded text is not read again: with utc 1700000000, "--at=%t" becomes "--at=1700000000"
// and "%%t" becomes "%t".
std::vector<std::string> expanded(const std::string& commandLine, int64_t utc) {
    char local[32] = "";
    std::tm tm{};
    // When the time cannot be converted, local stays empty and %T expands to nothing.
    if (platform::localTimeOf(utc, &tm)) std::strftime(local, sizeof local, "%Y-%m-%d %H:%M:%S", &tm);
    std::vector<std::string> arguments = platform::splitCommandLine(commandLine);
    for (auto& argument : arguments) {
        std::string out;
        for (size_t i = 0; i < argument.size(); ++i) {
            // A % at the very end has no letter after it and is kept as it is, which also keeps
            // argument[++i] below in range.
            if (argument[i] != '%' || i + 1 == argument.size()) {
                out += argument[i];
                continue;
            }
            const char c = argument[++i];
            if (c == 't')
                out += std::to_string(utc);
            else if (c == 'T')
                out += local;
            else if (c == '%')
                out += '%';
            else
                out += {'%', c};
        }
        argument = std::move(out);
    }
    return arguments;
}

class CommandBackend : public AlarmBackend {
  public:
    explicit CommandBackend(const AlarmContext& context) : context_(context) {}
    ~CommandBackend() override { cancel(); }
    const char* name() const override { return "command"; }
    bool outlivesProcess() const override { return true; }

    bool set(int64_t utc, bool quiet) override {
        // Takes back an earlier alarm with its own time before the new one is armed, so one object
        // has at most one alarm to cancel.
        cancel();
        if (context_.config.command.empty()) {
            if (!quiet) alarmLog(context_.label, "no command configured");
            return false;
        }
        // After a failed run armed_ stays empty, so neither cancel() nor the destructor runs the
        // cancel command for it.
        if (!run(context_.config.command, utc, "set")) return false;
        armed_ = utc;
        return true;
    }

    void cancel() override {
        if (!armed_) return;
        const int64_t utc = *armed_;
        // Cleared before the run: the cancel command runs once for an armed alarm, even when it
        // fails.
        armed_.reset();
        if (!context_.config.cancelCommand.empty()) run(context_.config.cancelCommand, utc, "cancel");
    }

  private:
    // True only when the program started, ended within the bound and gave status 0. Each other
    // outcome is logged here, and both callers wait until it is known.
    bool run(const std::string& commandLine, int64_t utc, const char* what) {
        std::vector<std::string> arguments = expanded(commandLine, utc);
        if (arguments.empty()) {
            alarmLog(context_.label, "the %s command is empty", what);
            return false;
        }
        // A copy, because the erase below destroys the first element; the program receives only
        // the arguments after it.
        const std::string program = arguments.front();
        arguments.erase(arguments.begin());
        platform::StartOptions options;
        options.keepHandle = true;
        auto started = platform::startProgram(program, arguments, options);
        if (!started) {
            alarmLog(context_.label, "cannot start %s (%s)", program.c_str(), std::strerror(started.error));
            return false;
        }
        const uint32_t bound = context_.system.commandTimeoutMs;
        // Any result but WAIT_OBJECT_0 counts as not ended. The signal goes through the pidfd,
        // which names this very process, so a reused process number cannot be hit.
        if (started.process.wait(bound) != platform::WAIT_OBJECT_0) {
            if (started.process.pidfd() >= 0)
                ::syscall(SYS_pidfd_send_signal, started.process.pidfd(), SIGKILL, nullptr, 0);
            alarmLog(context_.label, "%s did not end within %u ms: stopped, the alarm counts as not %s",
                     program.c_str(), bound, what == std::string("set") ? "set" : "cancelled");
            return false;
        }
        const uint32_t status = started.process.exitCode();
        if (status != 0) {
            alarmLog(context_.label, "%s (%s %lld) ended with status %u", program.c_str(), what,
                     (long long)utc, status);
            return false;
        }
        alarmLog(context_.label, "%s ran for the %s of %lld UTC", program.c_str(), what, (long long)utc);
        return true;
    }

    AlarmContext context_;
    std::optional<int64_t> armed_;
};

}  // namespace

std::unique_ptr<AlarmBackend> makeCommandBackend(const AlarmContext& context) {
    return std::make_unique<CommandBackend>(context);
}

}  // namespace platform_impl
