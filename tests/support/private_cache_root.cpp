// Every test process keeps its graphs in a cache folder of its own under
// the shared test cache (a temporary one when the binary is run by hand),
// removed when the process ends. The cache of a
// project is named after the project's path, and tests put their projects
// in fresh temp folders, so a shared cache only ever grew: each run of the
// suite left its graphs behind (gigabytes after a day of runs). cvn
// children inherit the variable and write to the same private folder.
//
// The same start-up closes the npm registry: every `cvn mcp`, `watch` and
// `serve` runs the background update check, and no test may ask the public
// registry. A test process started with its own CVN_NPM_REGISTRY keeps it;
// tests of the update itself point their cvn children at a local fake.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

class PrivateCacheRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* registry = std::getenv("CVN_NPM_REGISTRY");
    if (!registry || !*registry) ::setenv("CVN_NPM_REGISTRY", "http://127.0.0.1:9", 1);
    // A test binary run by hand, outside ctest, has no shared test cache:
    // it gets a temporary one, never the user's own cache.
    const char* shared = std::getenv("CVN_CACHE_ROOT");
    std::error_code ignored;
    const std::filesystem::path parent = shared && *shared ? std::filesystem::path(shared)
                                                           : std::filesystem::temp_directory_path(ignored) / "cvn-test-cache";
    folder_ = parent / ("run-" + std::to_string(::getpid()));
    ::setenv("CVN_CACHE_ROOT", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::filesystem::path folder_;
};

[[maybe_unused]] const ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new PrivateCacheRoot);

}  // namespace
