// Turning crash reporting on or off, and reading the DSN.
#include <stdlib.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "cli/crash_reporting.h"
#include "cli/sentry_dsn.h"

namespace {

using crash_report::parse_sentry_dsn;

TEST(CrashReportingSetup, DsnChoiceTurnsReportingOnOrOff) {
  constexpr std::string_view kBuiltIn = "https://k@sentry.example/1";
  struct Case {
    std::optional<std::string_view> env;
    std::string_view built_in;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {std::nullopt, "", std::nullopt},            // unset, empty built-in: off
      {std::nullopt, kBuiltIn, std::string(kBuiltIn)},
      {"", kBuiltIn, std::nullopt},                // set but empty: off, the built-in is not used
      {"  \t", kBuiltIn, std::nullopt},
      {"0", kBuiltIn, std::nullopt},
      {" 0", "", std::string(" 0")},               // not exactly "0": handed on as a DSN
      {"0 ", "", std::string("0 ")},
      {"http://x@h/2", kBuiltIn, std::string("http://x@h/2")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(main::chosen_sentry_dsn(c.env, c.built_in), c.chosen)
        << "env=" << (c.env ? std::string(*c.env) : "<unset>") << " built-in=" << c.built_in;
  }
  EXPECT_EQ(main::built_in_sentry_dsn(), "") << "nothing is sent unless the user names a service";
}

TEST(CrashReportingSetup, OffOrInvalidDsnInstallsNothing) {
  const char* previous = ::getenv("CV_SENTRY_DSN");
  std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>(""),
                                           std::optional<std::string>("   "), std::optional<std::string>("0"),
                                           std::optional<std::string>(" 0"), std::optional<std::string>("nonsense"),
                                           std::optional<std::string>("https://@host/1")}) {
    if (value) ::setenv("CV_SENTRY_DSN", value->c_str(), 1);
    else ::unsetenv("CV_SENTRY_DSN");
    EXPECT_EQ(main::init_crash_reporting(), nullptr) << value.value_or("<unset>");
    base::PanicHook hook = base::take_panic_hook();
    EXPECT_NE(hook.target<void (*)(const base::PanicInfo&)>(), nullptr) << "standard hook left in place";
    base::set_panic_hook(std::move(hook));
  }
  if (saved) ::setenv("CV_SENTRY_DSN", saved->c_str(), 1);
  else ::unsetenv("CV_SENTRY_DSN");
}

TEST(CrashReportingSetup, ValidDsnInstallsTheCaptureUntilTheGuardGoes) {
  ::setenv("CV_SENTRY_DSN", "http://k@127.0.0.1:9/1", 1);
  base::PanicHook standard = base::take_panic_hook();
  base::set_panic_hook(standard);
  {
    auto guard = main::init_crash_reporting();
    ASSERT_NE(guard, nullptr);
    base::PanicHook hook = base::take_panic_hook();
    EXPECT_EQ(hook.target<void (*)(const base::PanicInfo&)>(), nullptr) << "the client's capture is in force";
  }
  base::set_panic_hook(standard);
  ::unsetenv("CV_SENTRY_DSN");
}

TEST(CrashReportingSetup, ClientSettings) {
  auto dsn = parse_sentry_dsn("https://k@h/1");
  ASSERT_TRUE(dsn);
  auto options = main::crash_report_options(*dsn, std::nullopt);
  EXPECT_EQ(options.release, "cvn@0.9.183");
  EXPECT_EQ(options.environment, "production");
  EXPECT_EQ(options.sample_rate, 1.0);
  EXPECT_EQ(options.max_breadcrumbs, 100u);
  EXPECT_EQ(options.shutdown_timeout, std::chrono::seconds(2));
  EXPECT_EQ(main::crash_report_options(*dsn, "staging").environment, "staging");
  EXPECT_EQ(main::crash_report_options(*dsn, "").environment, "") << "set, even empty, replaces the default";
}

TEST(SentryDsn, ParsesTheDsnForms) {
  struct Case {
    std::string_view text;
    std::string_view envelope_url;
    std::string_view public_form;
  };
  const Case cases[] = {
      {"https://abc123@o1.ingest.example.io/4501", "https://o1.ingest.example.io/api/4501/envelope/",
       "https://abc123@o1.ingest.example.io/4501"},
      {"http://pub:sec@127.0.0.1:9000/prefix/sub/7/", "http://127.0.0.1:9000/prefix/sub/api/7/envelope/",
       "http://pub@127.0.0.1:9000/prefix/sub/7"},
      {"  http://k@[::1]:8080/3\n", "http://[::1]:8080/api/3/envelope/", "http://k@[::1]:8080/3"},
      {"http://k@[::1]/3", "http://[::1]/api/3/envelope/", "http://k@[::1]/3"},
  };
  for (const Case& c : cases) {
    auto dsn = parse_sentry_dsn(c.text);
    ASSERT_TRUE(dsn) << c.text << ": " << dsn.error().message();
    EXPECT_EQ(dsn->envelope_url(), c.envelope_url);
    EXPECT_EQ(dsn->public_form(), c.public_form) << "the secret key is never passed on";
  }
  auto dsn = parse_sentry_dsn("https://abc@h/1");
  EXPECT_EQ(dsn->auth_header("cvn/0.9.183"), "Sentry sentry_version=7, sentry_client=cvn/0.9.183, sentry_key=abc");
}

TEST(SentryDsn, RefusesWhatIsNotADsn) {
  for (std::string_view text : {
           "", "0", " 0", "sentry.example/1", "ftp://k@h/1", "file:///etc/passwd", "https://h/1",  // no key
           "https://@h/1", "https://k@/1", "https://k@h", "https://k@h/", "https://k@h:0/1", "https://k@h:99999/1",
           "https://k@h:12ab/1", "https://k@h/1?x=1", "https://k@h/1#f", "https://k\r\nX-Evil: 1@h/1",
           "https://k@exa mple.com/1", "https://k@h//1", "https://k@h/a b/1", "https://k@h/1 2",
       }) {
    EXPECT_FALSE(parse_sentry_dsn(text)) << '"' << text << '"';
  }
}

}  // namespace
