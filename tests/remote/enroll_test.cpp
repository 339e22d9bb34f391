// The enrollment side of the remote console: marker operations under a
// temporary HOME, the API base and read-only settings, the status text and
// the websocket address.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "backend/scoped_env.h"
#include "base/atomic_file.h"
#include "remote/enroll.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using backend_testing::ScopedEnv;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(WsUrl, SchemesBecomeWssAndTrailingSlashesGo) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://localhost:9000/api/", "wss://localhost:9000/api/remote/agent"},
      {"http://localhost:8080///", "wss://localhost:8080/remote/agent"},
      {"localhost:9000", "localhost:9000/remote/agent"},
      {"https://a/x?u=http://b", "wss://a/x?u=wss://b/remote/agent"},
  };
  for (const auto& [base, url] : cases) EXPECT_EQ(agent::ws_url(base), url) << base;
}

TEST(ApiBase, TheVariableWinsUntrimmedAndBlanksCountAsUnset) {
  {
    ScopedEnv env("CV_REMOTE_API_BASE", std::string("   "));
    EXPECT_EQ(enroll::api_base(), std::nullopt);  // this build has no built-in endpoint
  }
  {
    ScopedEnv env("CV_REMOTE_API_BASE", std::string(" https://c.example"));
    EXPECT_EQ(enroll::api_base(), " https://c.example");
  }
  ScopedEnv env("CV_REMOTE_API_BASE", std::nullopt);
  EXPECT_EQ(enroll::api_base(), std::nullopt);
  EXPECT_EQ(enroll::enroll_endpoint("http://h:1"), "http://h:1/remote/enroll");
}

TEST(ReadOnly, TheMarkerFlagOrATruthyVariable) {
  const remote::EnrollmentMarker full{"t", "u@h", "https://x", false};
  const remote::EnrollmentMarker read_only{"t", "u@h", "https://x", true};
  const std::pair<const char*, bool> values[] = {{"1", true},   {" TRUE ", true}, {"On", true},
                                                 {"yes", false}, {"0", false},     {"", false}};
  for (const auto& [value, expected] : values) {
    ScopedEnv env("CV_REMOTE_READONLY", std::string(value));
    EXPECT_EQ(enroll::is_read_only(full), expected) << value;
    EXPECT_TRUE(enroll::is_read_only(read_only)) << value;
  }
  ScopedEnv env("CV_REMOTE_READONLY", std::nullopt);
  EXPECT_FALSE(enroll::is_read_only(full));
}

TEST(Marker, WrittenPrivateReportedAndRemovedTwice) {
  testing_support::TempDir home;
  ScopedEnv env("HOME", home.path().string());
  EXPECT_EQ(enroll::status_text(), "not enrolled\nRun `cvn remote enable` to opt this machine in.\n");

  const remote::EnrollmentMarker marker{"2026-01-02T03:04:05Z", "ann@box", "https://api.example", true};
  ASSERT_TRUE(enroll::write_marker(marker));
  const fs::path file = home.path() / ".cvn/remote/enrolled.json";
  ASSERT_EQ(enroll::marker_path(), file);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(home.path() / ".cvn"), 0700u);
  EXPECT_EQ(mode_of(home.path() / ".cvn/remote"), 0700u);
  EXPECT_EQ(enroll::load_marker(), marker);
  EXPECT_EQ(enroll::status_text(),
            "enrolled\n  device_fp:   ann@box\n  enrolled_at: 2026-01-02T03:04:05Z\n  api_url:     "
            "https://api.example\n  marker:      " +
                file.string() + "\n");

  // A marker without api_url does not read: not enrolled.
  ASSERT_TRUE(base::write_file_atomically(file, R"({"enrolled_at":"t","device_fp":"d"})"));
  EXPECT_EQ(enroll::load_marker(), std::nullopt);
  EXPECT_TRUE(enroll::status_text().starts_with("not enrolled\n"));

  EXPECT_TRUE(enroll::remove_marker());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(enroll::remove_marker());
}

TEST(Marker, AMissingReadOnlyReadsAsFullMode) {
  testing_support::TempDir home;
  ScopedEnv env("HOME", home.path().string());
  home.write(".cvn/remote/enrolled.json", R"({"enrolled_at":"t","device_fp":"d","api_url":"https://a"})");
  auto marker = enroll::load_marker();
  ASSERT_TRUE(marker);
  EXPECT_FALSE(marker->read_only);
}

TEST(Fingerprint, UserAtHostFromTheEnvironmentInOrder) {
  {
    ScopedEnv user("USER", std::string("ann")), host("HOSTNAME", std::string("box"));
    EXPECT_EQ(enroll::device_fingerprint(), "ann@box");
  }
  ScopedEnv user("USER", std::nullopt), username("USERNAME", std::string("bob"));
  ScopedEnv host("HOSTNAME", std::nullopt), computer("COMPUTERNAME", std::string("pc"));
  EXPECT_EQ(enroll::device_fingerprint(), "bob@pc");
}

TEST(Disclosure, NamesBothHostsAndTheMode) {
  EXPECT_EQ(enroll::url_host("https://user@api.example.com:8443/v1"), "api.example.com");
  EXPECT_EQ(enroll::url_host("http://127.0.0.1:5/"), "127.0.0.1");
  EXPECT_EQ(enroll::disclosure(false, "site.example", "api.example"),
            "This will let your site.example dashboard run shell commands on this machine when you start a `cvn` "
            "daemon. This is OFF by default; enabling it sends a single enrollment record to api.example and writes "
            "~/.cvn/remote/enrolled.json. Run `cvn remote disable` to turn it off. Continue? [y/N]");
  EXPECT_EQ(enroll::disclosure(true, "s", "a"),
            "This will let your s dashboard READ your code graph and run read-only analysis on this machine (no "
            "shell, no file edits) when you start a `cvn` daemon. This is OFF by default; enabling it sends a single "
            "enrollment record to a and writes ~/.cvn/remote/enrolled.json. Run `cvn remote disable` to turn it "
            "off. Continue? [y/N]");
}

}  // namespace
