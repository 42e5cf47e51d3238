// Linked into every test program: a test process that did not inherit a runtime folder gets a
// fresh one of its own for its life, so tests run in parallel never find each other's windows
// or share a table of registered messages. Child processes a test starts inherit it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TestRuntimeFolder {
    TestRuntimeFolder() {
        if (const char* inherited = std::getenv("PELLIX_RUNTIME_DIR"); inherited && *inherited) return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellix-test-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        path = pattern;
        owner = getpid();
        setenv("PELLIX_RUNTIME_DIR", path.c_str(), 1);
    }
    ~TestRuntimeFolder() {
        if (path.empty() || getpid() != owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    pid_t owner = 0;
};

const TestRuntimeFolder folder;

}  // namespace
