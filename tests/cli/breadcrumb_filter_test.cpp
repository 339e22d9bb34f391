// The breadcrumb filter: the query cut of "url" and the secret scrubbing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/breadcrumb_scrubbing.h"
#include "cli/crash_reporting.h"

namespace {

using nlohmann::json;

json crumb_with_data(json data) { return {{"timestamp", "t"}, {"category", "http"}, {"data", std::move(data)}}; }

TEST(StripUrlQuery, CutsOnlyAStringUrlAtItsFirstQuestionMark) {
  struct Case {
    json data;
    json expected;
  };
  const Case cases[] = {
      {{{"url", "https://h/p?a=1&b=2"}, {"method", "GET"}}, {{"url", "https://h/p"}, {"method", "GET"}}},
      {{{"url", "https://h/p?a?b"}}, {{"url", "https://h/p"}}},
      {{{"url", "?only"}}, {{"url", ""}}},
      {{{"url", "https://h/p"}}, {{"url", "https://h/p"}}},
      {{{"url", 42}}, {{"url", 42}}},
      {{{"other", "x?y"}}, {{"other", "x?y"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(main::strip_url_query(crumb_with_data(c.data)), crumb_with_data(c.expected)) << c.data.dump();
  }
  json without_data = {{"message", "a?b"}};
  EXPECT_EQ(main::strip_url_query(without_data), without_data);
}

TEST(BreadcrumbScrubbing, TextLosesCredentials) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"clone https://alice:hunter2@git.example.com/r.git failed",
       "clone https://git.example.com/r.git failed"},
      {"redis://:pw@localhost:6379/0", "redis://localhost:6379/0"},
      {"https://token@h", "https://h"},
      {"GET https://h/p?page=2&access_token=abc&sig=1#top", "GET https://h/p?page=2&access_token=[Filtered]&sig=1#top"},
      {"https://h/p?api_key=k1 then https://u:p@h2/x", "https://h/p?api_key=[Filtered] then https://h2/x"},
      {"Authorization: Bearer sk-123\nAccept: */*", "Authorization: [Filtered]\nAccept: */*"},
      {"  cookie : a=b; c=d\r\n", "  cookie : [Filtered]\r\n"},
      {"X-Api-Key:abc", "X-Api-Key: [Filtered]"},
      {"user@example.com wrote: fine", "user@example.com wrote: fine"},
      {"no secrets here: 3 files", "no secrets here: 3 files"},
  };
  for (const Case& c : cases) EXPECT_EQ(crash_report::scrub_text(c.text), c.expected) << c.text;
}

TEST(BreadcrumbScrubbing, DataMapLosesSensitiveValuesAtAnyDepth) {
  json crumb = {
      {"message", "POST https://bob:pw@h/api"},
      {"data",
       {{"url", "https://u:p@h/x"},
        {"headers", {{"Authorization", "Basic Ym9iOnB3"}, {"Set-Cookie", "sid=1"}, {"Content-Type", "text/plain"}}},
        {"header_list", json::array({json::array({"x-auth-token", "t1"}), json::array({"accept", "*/*"})})},
        {"session_id", 17},
        {"password", nullptr},
        {"status_code", 500}}},
  };
  json expected = {
      {"message", "POST https://h/api"},
      {"data",
       {{"url", "https://h/x"},
        {"headers", {{"Authorization", "[Filtered]"}, {"Set-Cookie", "[Filtered]"}, {"Content-Type", "text/plain"}}},
        {"header_list",
         json::array({json::array({"x-auth-token", "[Filtered]"}), json::array({"accept", "*/*"})})},
        {"session_id", "[Filtered]"},
        {"password", nullptr},
        {"status_code", 500}}},
  };
  EXPECT_EQ(crash_report::scrub_breadcrumb(crumb), expected);
}

TEST(BreadcrumbScrubbing, SensitiveNames) {
  for (std::string_view name : {"Authorization", "proxy-authorization", "Cookie", "set_cookie", "X-Auth-Token",
                                "GITHUB_TOKEN", "client_secret", "Password", "api-key", "APIKEY", "csrf"})
    EXPECT_TRUE(crash_report::is_sensitive_name(name)) << name;
  for (std::string_view name : {"url", "method", "status_code", "accept", "content-type", "key_count"})
    EXPECT_FALSE(crash_report::is_sensitive_name(name)) << name;
}

}  // namespace
