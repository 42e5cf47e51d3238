#pragma once
// A folder of its own for one test: a fresh name under the system's temporary folder (never a
// fixed one, so runs side by side do not meet), removed with everything in it at the end.
// TVS_KEEP_TEMP=1 keeps it and prints its name, for a look at a failing run's files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
  public:
    // The name starts with the running test's name where there is one.
    TempDir() {
        std::string stem = "tvs";
        if (const auto* info = testing::UnitTest::GetInstance()->current_test_info()) {
            stem = std::string(info->test_suite_name()) + "." + info->name();
            for (char& c : stem)
                if (c == '/') c = '_';
        }
        std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
            return;
        }
        path_ = pattern;
    }
    ~TempDir() {
        if (path_.empty()) return;
        const char* keep = std::getenv("TVS_KEEP_TEMP");
        if (keep && *keep == '1') {
            std::fprintf(stderr, "kept %s\n", path_.c_str());
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

  private:
    std::string path_;
};

}  // namespace testsupport
