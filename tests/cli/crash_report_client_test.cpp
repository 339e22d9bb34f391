// The crash-report client with a stand-in transport: the envelope it
// builds, the breadcrumb trail, and closing.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/crash_report_client.h"
#include "cli/crash_reporting.h"
#include "cli/sentry_envelope.h"

namespace {

using crash_report::CrashReportClient;
using nlohmann::json;

// Records envelopes; can be told to hold every send until released.
struct FakeService {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> envelopes;
  bool hold = false;

  crash_report::EnvelopeTransport transport(std::shared_ptr<FakeService> self) {
    return [self](const crash_report::SentryDsn&, const std::string& envelope, std::chrono::milliseconds) {
      std::unique_lock lock(self->mutex);
      self->envelopes.push_back(envelope);
      self->changed.notify_all();
      self->changed.wait(lock, [&] { return !self->hold; });
      return true;
    };
  }
  void release() {
    std::lock_guard lock(mutex);
    hold = false;
    changed.notify_all();
  }
};

crash_report::ClientOptions test_options() {
  auto dsn = crash_report::parse_sentry_dsn("https://pub:secret@sentry.example/9");
  return main::crash_report_options(*dsn, std::nullopt);
}

std::vector<json> envelope_lines(const std::string& envelope) {
  std::vector<json> lines;
  size_t start = 0;
  for (size_t end; (end = envelope.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(json::parse(envelope.substr(start, end - start)));
  EXPECT_EQ(start, envelope.size()) << "the envelope ends with a line break";
  return lines;
}

TEST(CrashReportClient, PanicBecomesOneEnvelopeWithTheTrail) {
  auto service = std::make_shared<FakeService>();
  CrashReportClient client(test_options(), service->transport(service));
  client.add_breadcrumb({{"category", "http"}, {"data", {{"url", "https://h/x?token=1"}}}});
  client.add_breadcrumb({{"message", "indexing"}, {"timestamp", "2024-01-01T00:00:00.000000Z"}});

  auto id = client.capture_panic({"bad state: \xff", "src/x.cpp", 12});
  ASSERT_TRUE(id);
  ASSERT_TRUE(client.flush(std::chrono::seconds(10)));
  ASSERT_EQ(service->envelopes.size(), 1u);

  std::string envelope = service->envelopes[0];
  auto lines = envelope_lines(envelope);
  ASSERT_EQ(lines.size(), 3u);
  const json& header = lines[0];
  EXPECT_EQ(header["event_id"], *id);
  EXPECT_EQ(header["dsn"], "https://pub@sentry.example/9");
  EXPECT_TRUE(header["sent_at"].get<std::string>().ends_with("Z"));
  EXPECT_EQ(envelope.find("secret"), std::string::npos);
  EXPECT_EQ(lines[1]["type"], "event");
  EXPECT_EQ(lines[1]["content_type"], "application/json");
  EXPECT_EQ(lines[1]["length"], lines[2].dump().size());

  const json& event = lines[2];
  EXPECT_EQ(id->size(), 32u);
  EXPECT_EQ(event["event_id"], *id);
  EXPECT_EQ(event["release"], "cvn@0.9.183");
  EXPECT_EQ(event["environment"], "production");
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["message"]["formatted"], "bad state: \xEF\xBF\xBD") << "invalid UTF-8 is replaced, not fatal";
  EXPECT_EQ(event["exception"]["values"][0]["mechanism"]["handled"], false);
  EXPECT_EQ(event["exception"]["values"][0]["stacktrace"]["frames"].back(),
            json({{"filename", "src/x.cpp"}, {"lineno", 12}, {"in_app", true}}));
  EXPECT_EQ(event["contexts"]["os"]["name"], "Linux");

  json trail = event["breadcrumbs"]["values"];
  ASSERT_EQ(trail.size(), 2u);
  EXPECT_EQ(trail[0]["data"]["url"], "https://h/x") << "the breadcrumb filter ran";
  EXPECT_TRUE(trail[0].contains("timestamp"));
  EXPECT_EQ(trail[1]["timestamp"], "2024-01-01T00:00:00.000000Z");
}

TEST(CrashReportClient, AMessageCarriesItsTagsAndScrubbedExtras) {
  auto service = std::make_shared<FakeService>();
  CrashReportClient client(test_options(), service->transport(service));
  auto id = client.capture_message("run failed at https://u:pw@h/x", {{"component", "squad_agent"}},
                                   {{"exit_code", 3}, {"flag", true}, {"log_tail", "Authorization: Bearer abc123"}});
  ASSERT_TRUE(id);
  ASSERT_TRUE(client.flush(std::chrono::seconds(10)));
  ASSERT_EQ(service->envelopes.size(), 1u);
  const json event = envelope_lines(service->envelopes[0])[2];
  EXPECT_EQ(event["level"], "error");
  EXPECT_FALSE(event.contains("exception"));
  EXPECT_EQ(event["tags"], json({{"component", "squad_agent"}}));
  EXPECT_EQ(event["extra"]["exit_code"], 3);
  EXPECT_EQ(event["extra"]["flag"], true);
  EXPECT_EQ(service->envelopes[0].find("pw@"), std::string::npos);
  EXPECT_EQ(service->envelopes[0].find("abc123"), std::string::npos);
  client.close();
  EXPECT_FALSE(client.capture_message("late", {}, json::object())) << "a closed client drops messages";
}

TEST(CrashReportClient, KeepsTheLatestHundredBreadcrumbs) {
  auto service = std::make_shared<FakeService>();
  CrashReportClient client(test_options(), service->transport(service));
  for (int i = 0; i < 150; ++i) client.add_breadcrumb({{"message", std::to_string(i)}});
  client.add_breadcrumb("not an object");
  json trail = client.breadcrumbs();
  ASSERT_EQ(trail.size(), 100u);
  EXPECT_EQ(trail.front()["message"], "50");
  EXPECT_EQ(trail.back()["message"], "149");
}

TEST(CrashReportClient, ClosingStopsCapturesAndDoesNotWaitOnAHangingSend) {
  auto service = std::make_shared<FakeService>();
  service->hold = true;
  auto options = test_options();
  options.shutdown_timeout = std::chrono::milliseconds(50);
  auto client = std::make_unique<CrashReportClient>(std::move(options), service->transport(service));
  ASSERT_TRUE(client->capture_panic({"first", "", 0}));
  EXPECT_FALSE(client->flush(std::chrono::milliseconds(10)));

  client->close();  // returns while the send still hangs
  EXPECT_FALSE(client->capture_panic({"after close", "", 0}));
  client.reset();
  service->release();
  std::lock_guard lock(service->mutex);
  EXPECT_EQ(service->envelopes.size(), 1u);
}

TEST(CrashReportClient, PanicCaptureSendsThenHandsOn) {
  auto service = std::make_shared<FakeService>();
  auto client = std::make_shared<CrashReportClient>(test_options(), service->transport(service));
  std::vector<std::string> handed_on;
  auto capture = crash_report::make_panic_capture(client, [&](const base::PanicInfo& info) {
    std::lock_guard lock(service->mutex);
    EXPECT_EQ(service->envelopes.size(), 1u) << "sent before the successor runs";
    handed_on.push_back(info.message);
  });
  capture({"boom", "f.cpp", 1});
  EXPECT_EQ(handed_on, std::vector<std::string>{"boom"});

  client->close();
  capture({"after close", "f.cpp", 2});
  EXPECT_EQ(handed_on.size(), 2u) << "a closed client still hands faults on";
  EXPECT_EQ(service->envelopes.size(), 1u);
}

TEST(SentryEnvelope, TimestampsAndIds) {
  using namespace std::chrono;
  EXPECT_EQ(crash_report::rfc3339_utc(system_clock::time_point(microseconds(1'700'000'000'123'456))),
            "2023-11-14T22:13:20.123456Z");
  EXPECT_EQ(crash_report::rfc3339_utc(system_clock::time_point()), "1970-01-01T00:00:00.000000Z");
  std::string a = crash_report::new_event_id(), b = crash_report::new_event_id();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(a[12], '4');
}

}  // namespace
