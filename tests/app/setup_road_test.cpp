// The set-up road of a new user: `scripts/test` run first on a fresh copy
// of the repository (no build/, the pinned sources already fetched) sets up
// and builds, then runs the tests, and returns; it never ends in the watch
// that a plain `scripts/setup` runs. The build tools are fakes on PATH that
// record their calls, so the road is checked without a second build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"
#include "base/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void add_fake(const fs::path& folder, const std::string& name, const std::string& body) {
  const fs::path path = folder / name;
  ASSERT_TRUE(base::write_file_atomically(path, "#!/bin/sh\necho \"" + name + " $*\" >> \"$FAKE_LOG\"\n" + body));
  fs::permissions(path, fs::perms::owner_all);
}

TEST(SetupRoad, TheTestCommandOnAFreshCloneBuildsAndRunsTheTestsThenReturns) {
  testing_support::TempDir dir;
  const fs::path source = CVN_SOURCE_DIR;
  const fs::path clone = dir.path() / "clone";
  fs::create_directories(clone / "scripts");
  fs::create_directories(clone / "third_party" / "npm");
  for (const char* script : {"setup", "test"})
    fs::copy_file(source / "scripts" / script, clone / "scripts" / script);
  for (const char* file : {"package.json", "package-lock.json"})
    fs::copy_file(source / "third_party" / file, clone / "third_party" / file);
  // The sources are fetched: the marker is newer than the lock file.
  std::ofstream(clone / "third_party" / "npm" / ".installed").put('\n');
  fs::last_write_time(clone / "third_party" / "npm" / ".installed",
                      fs::last_write_time(clone / "third_party" / "package-lock.json") + std::chrono::hours(1));

  const fs::path fakes = dir.path() / "fakes";
  const fs::path log = dir.path() / "calls.log";
  // cmake's configure step makes the build folder, as the real one does.
  add_fake(fakes, "cmake", "case \" $* \" in *\" -B build \"*) mkdir -p build && touch build/build.ninja;; esac\n");
  add_fake(fakes, "ctest", "");
  for (const char* name : {"npm", "apt-get", "sudo"}) add_fake(fakes, name, "");

  base::ProcessRequest request;
  request.argv = {(clone / "scripts" / "test").string()};
  request.cwd = clone;
  request.set_env = {{"PATH", fakes.string() + ":/usr/bin:/bin"}, {"FAKE_LOG", log.string()}};
  request.timeout = std::chrono::seconds(60);
  auto run = base::run_process(request);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->exit_code, 0) << run->stdout_text << run->stderr_text;
  EXPECT_EQ(run->stdout_text.find("watching it for changes"), std::string::npos) << run->stdout_text;

  const std::string calls = base::read_file(log).value_or("");
  EXPECT_NE(calls.find("cmake -S . -B build -G Ninja"), std::string::npos) << calls;
  EXPECT_NE(calls.find("cmake --build build"), std::string::npos) << calls;
  // The tests run last, after the build.
  ASSERT_GE(calls.size(), 2u);
  const size_t last_line = calls.rfind('\n', calls.size() - 2);
  EXPECT_TRUE(calls.substr(last_line + 1).starts_with("ctest --test-dir build --output-on-failure")) << calls;
  EXPECT_LT(calls.find("cmake --build build"), last_line) << calls;
  // The set-up builds the binary alone, so the main job need not wait for
  // the test suite; the test command then builds everything.
  const size_t setup_build = calls.find("cmake --build build");
  const std::string setup_line = calls.substr(setup_build, calls.find('\n', setup_build) - setup_build);
  EXPECT_TRUE(setup_line.ends_with(" --target cvn")) << calls;
  const size_t test_build = calls.find("cmake --build build", setup_build + 1);
  ASSERT_NE(test_build, std::string::npos) << calls;
  const std::string test_line = calls.substr(test_build, calls.find('\n', test_build) - test_build);
  EXPECT_EQ(test_line.find("--target"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("npm "), std::string::npos) << "the fetched sources are not fetched again: " << calls;
}

}  // namespace
