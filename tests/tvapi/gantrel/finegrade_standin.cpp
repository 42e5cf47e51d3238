// A stand-in for the outside start-up library: its start-up function calls the probe a test set.

extern "C" {

static void (*probe)() = nullptr;

__attribute__((visibility("default"))) void FinegradeSetProbe(void (*p)()) {
    probe = p;
}

__attribute__((visibility("default"))) void FinegradeStartup() {
    if (probe) probe();
}
}
