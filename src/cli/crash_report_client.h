// The crash-report client: keeps the most recent breadcrumbs, turns a fault
// into an event, and hands envelopes to a background sender thread.
//
// Thread-safe: breadcrumbs and captures may come from any thread. The
// sender's state is shared with its thread, so a send that is still stuck
// in the network when the client closes cannot touch freed memory; such a
// thread is left to finish on its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/panic.h"
#include "cli/sentry_dsn.h"
#include "cli/sentry_envelope.h"
#include "cli/sentry_transport.h"

namespace crash_report {

using BreadcrumbFilter = std::function<nlohmann::json(nlohmann::json)>;

struct ClientOptions {
  SentryDsn dsn;
  std::string release;
  std::string environment;
  double sample_rate = 1.0;
  std::size_t max_breadcrumbs = 100;
  std::chrono::milliseconds shutdown_timeout{2000};
  BreadcrumbFilter before_breadcrumb;  // runs on every breadcrumb before it is kept
};

class CrashReportClient {
 public:
  CrashReportClient(ClientOptions options, EnvelopeTransport transport);
  ~CrashReportClient();  // stops the sender without waiting for the queue
  CrashReportClient(const CrashReportClient&) = delete;
  CrashReportClient& operator=(const CrashReportClient&) = delete;

  const ClientOptions& options() const { return options_; }

  // Filters the breadcrumb, stamps it with the time when it has none, and
  // keeps it, dropping the oldest beyond max_breadcrumbs.
  void add_breadcrumb(nlohmann::json breadcrumb);
  // Breadcrumbs kept, oldest first.
  nlohmann::json breadcrumbs() const;
  // A new event's id and time with the client's release, environment,
  // breadcrumbs and the system's contexts.
  EventStamp stamp() const;

  // Records a fault (with a stack trace of the calling thread) and queues
  // it; returns the event id, or nothing when the client is closed or the
  // event was sampled out.
  std::optional<std::string> capture_panic(const base::PanicInfo& fault);

  // Queues one error-level message event with tags and extra values;
  // returns the event id, or nothing when closed or sampled out.
  std::optional<std::string> capture_message(std::string_view message, const std::map<std::string, std::string>& tags,
                                             const nlohmann::json& extra);

  // Waits until everything queued so far has been handed over and answered,
  // for at most `timeout`. True when nothing is left.
  bool flush(std::chrono::milliseconds timeout);

  // Sends what is queued within the shutdown time-out and stops the
  // sender; later captures are dropped. Idempotent.
  void close();

 private:
  struct Sender;
  bool sampled_in() const;  // false when sampled out or closed
  void stop(std::chrono::milliseconds patience);

  ClientOptions options_;
  std::shared_ptr<Sender> sender_;
  std::thread sender_thread_;
};

// The client's panic capture: records the fault, waits up to the shutdown
// time-out for it to be sent, then calls `successor`. A fault raised while
// the capture itself runs goes straight to the successor.
base::PanicHook make_panic_capture(std::shared_ptr<CrashReportClient> client, base::PanicHook successor);

}  // namespace crash_report
