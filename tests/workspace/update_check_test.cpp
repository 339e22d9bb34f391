// The shared update-check pieces: reading version texts, the cached newer
// release and the call point that runs the registered background check.
#include "workspace/update_check.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/check_cache_record.h"

namespace {

using update_check::Version;

// The text is split at dots and a part that is not wholly a number counts as 0, so \"3-beta\"
// gives 0 and not 3. Only lowercase v is stripped in front, hence 0 for \"V1\". A fourth part is
// ignored. The largest 64-bit value still reads, while a larger one becomes 0.
TEST(ParseVersion, ReadsWhatItCanAndCountsTheRestAsZero) {
  const std::pair<const char*, Version> cases[] = {
      {"2.10.7", {2, 10, 7}},
      {" v1.2.3\n", {1, 2, 3}},
      {"vv2.0.1", {2, 0, 1}},
      {"V1.2.3", {0, 2, 3}},
      {"1.2", {1, 2, 0}},
      {"", {0, 0, 0}},
      {"1.2.3.4", {1, 2, 3}},
      {"1.2.3-beta.1", {1, 2, 0}},
      {"1..3", {1, 0, 3}},
      {"+1.2.3", {1, 2, 3}},
      {"-1.2.3", {0, 2, 3}},
      {"+.1.+", {0, 1, 0}},
      {"99999999999999999999.1.2", {0, 1, 2}},
      {"18446744073709551615.0.1", {18446744073709551615ull, 0, 1}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(update_check::parse_version(text), expected) << '"' << text << '"';
  // Numbers, not text: 0.10.0 ranks above 0.9.183.
  EXPECT_GT(update_check::parse_version("0.10.0"), update_check::parse_version("0.9.183"));
}

TEST(CachedNewerVersion, OnlyAReleaseAboveTheRunningOne) {
  testing_support::TempDir home;
  testing_support::ScopedEnv env;
  // The cache is looked up under HOME, so the test sees only its own file.
  env.set("HOME", home.path().string());
  EXPECT_EQ(update_check::cached_newer_version(), std::nullopt);  // no cache file
  // A version equal to or below the running one gives nothing; a newer one comes back as cached,
  // with its v.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"0.10.0", "0.10.0"}, {"v1.0.0", "v1.0.0"}, {"0.9.183", std::nullopt},
      {"0.9.20", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [seen, expected] : cases) {
    ASSERT_TRUE(integration::save_check_cache(integration::check_cache_path(), {42, seen}));
    EXPECT_EQ(update_check::cached_newer_version(), expected) << seen;
  }
  home.write(".cvn/version_check.json", "not json");
  EXPECT_EQ(update_check::cached_newer_version(), std::nullopt);
}

TEST(SpawnUpdateCheck, RunsTheRegisteredCheckOffTheStopSignals) {
  update_check::register_update_check({});
  update_check::spawn_update_check();  // nothing registered: nothing happens

  // Atomic because the check writes them from another thread.
  std::atomic<int> runs = 0;
  std::atomic<bool> term_blocked = false;
  update_check::register_update_check([&] {
    // With a null set, pthread_sigmask only reads the calling thread's mask.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    term_blocked = sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGINT) == 1;
    // Counted last, so once the waiting test sees 1, term_blocked already holds its result.
    ++runs;
  });
  update_check::spawn_update_check();
  ASSERT_TRUE(testing_support::eventually([&] { return runs.load() == 1; }));
  EXPECT_TRUE(term_blocked);
  // The caller's own mask is as it was.
  sigset_t mine;
  pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGTERM), 0);
  // The registered check refers to this test's locals, so it is removed before they go out of
  // scope.
  update_check::register_update_check({});
}

}  // namespace
