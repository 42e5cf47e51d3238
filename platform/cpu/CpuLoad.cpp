/*
 * Load is the change between two snapshots of running counters. ProcStatMeter reads its file on
 * each Collect(), parses it with ParseProcStat() and keeps the last two good readings, from which
 * Percent() computes through BusyPercent(). OpenCpuLoadMeter() decides once, at creation, between
 * that meter and one with a fixed value from the environment.
 */
#include "cpu/CpuLoad.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace platform {

std::optional<CpuTimes> ParseProcStat(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // The space matters: per-processor lines such as "cpu0 ..." are skipped and only the
        // aggregate one is parsed.
        if (line.size() < 4 || line.substr(0, 4) != "cpu ") continue;
        // user nice system idle iowait irq softirq steal guest guest_nice
        uint64_t field[8] = {};
        const char* p = line.data() + 3;
        const char* const stop = line.data() + line.size();
        int count = 0;
        while (count < 8) {
            while (p < stop && *p == ' ')
                ++p;
            if (p >= stop) break;
            const auto r = std::from_chars(p, stop, field[count]);
            if (r.ec != std::errc()) return std::nullopt;
            p = r.ptr;
            ++count;
        }
        // The fields from user to idle are required; later ones missing from the line stay 0 in
        // the sums.
        if (count < 4) return std::nullopt;
        CpuTimes t;
        t.busy = field[0] + field[1] + field[2] + field[5] + field[6] + field[7];
        t.total = t.busy + field[3] + field[4];
        return t;
    }
    return std::nullopt;
}

double BusyPercent(const CpuTimes& before, const CpuTimes& after) {
    // Counters that stood still or went back would give a division by zero or an unsigned wrap, so
    // they count as no load.
    if (after.total <= before.total || after.busy < before.busy) return 0;
    const double busy = static_cast<double>(after.busy - before.busy);
    // Busy going from 100 to 130 while the total goes from 1000 to 1200 is 30 of 200, or 15
    // percent.
    const double percent = 100.0 * busy / static_cast<double>(after.total - before.total);
    return percent > 100 ? 100 : percent;
}

namespace {

class ProcStatMeter final : public CpuLoadMeter {
  public:
    explicit ProcStatMeter(std::string path) : path_(std::move(path)) {}
    void Collect() override {
        std::ifstream in(path_);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        const std::optional<CpuTimes> now = ParseProcStat(text);
        if (!now) return;  // an unreadable reading leaves the last one standing
        previous_ = current_;
        current_ = now;
    }
    double Percent() const override { return previous_ && current_ ? BusyPercent(*previous_, *current_) : 0; }

  private:
    const std::string path_;
    std::optional<CpuTimes> previous_, current_;
};

class PinnedMeter final : public CpuLoadMeter {
  public:
    explicit PinnedMeter(double percent) : percent_(percent) {}
    void Collect() override {}
    double Percent() const override { return percent_; }

  private:
    const double percent_;
};

}  // namespace

std::unique_ptr<CpuLoadMeter> OpenProcStatMeter(std::string path) {
    return std::make_unique<ProcStatMeter>(std::move(path));
}

std::optional<double> PinnedCpuLoad() {
    const char* v = std::getenv("PELLIX_CPU_LOAD");
    if (!v || !*v) return std::nullopt;
    char* end = nullptr;
    const double percent = std::strtod(v, &end);
    // The whole value must be a number: "50%" leaves `end` at the percent sign and pins nothing.
    if (*end || percent < 0 || percent > 100) return std::nullopt;
    return percent;
}

std::unique_ptr<CpuLoadMeter> OpenCpuLoadMeter() {
    if (const std::optional<double> pinned = PinnedCpuLoad()) return std::make_unique<PinnedMeter>(*pinned);
    return OpenProcStatMeter();
}

}  // namespace platform
