// The wire form of a crash report: a Sentry event (JSON) wrapped in an
// envelope, which is three lines: the envelope header (event id, DSN, send
// time), the item header (type and length of the payload) and the event.
//
// Pure functions over their inputs, apart from new_event_id (randomness),
// system_contexts (reads uname) and current_thread_name.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/panic.h"
#include "cli/stack_trace.h"

namespace crash_report {

// What every event carries whatever its kind: its id and time, the
// release and environment, the breadcrumbs and the system's contexts.
struct EventStamp {
  std::string event_id;
  std::string timestamp;  // RFC 3339, UTC
  std::string release;
  std::string environment;
  nlohmann::json breadcrumbs = nlohmann::json::array();  // oldest first
  nlohmann::json contexts = nlohmann::json::object();
};

struct PanicEventInput {
  base::PanicInfo fault;
  std::vector<StackFrame> frames;  // innermost first, as captured
  std::string thread_name;
  EventStamp stamp;
};

// A fatal event for an unhandled fault. The fault's text goes through
// scrub_text, like breadcrumbs do.
nlohmann::json build_panic_event(const PanicEventInput& input);

struct MessageEventInput {
  std::string message;
  std::string level = "error";
  std::map<std::string, std::string> tags;
  nlohmann::json extra = nlohmann::json::object();  // text, integer or boolean values
  EventStamp stamp;
};

// A handled message event (no stack trace) carrying tags and extra values.
// The message and every text among the extras go through scrub_text: they
// quote program output, which can hold credentials.
nlohmann::json build_message_event(const MessageEventInput& input);

// The envelope carrying one event; `dsn` is the DSN's public form.
std::string build_envelope(const nlohmann::json& event, std::string_view dsn, std::string_view sent_at);

// 32 lower-case hex digits (a random UUID without dashes).
std::string new_event_id();

// "2024-05-01T12:00:00.123456Z"
std::string rfc3339_utc(std::chrono::system_clock::time_point when);

// Operating system and machine of this process ("os", "device").
nlohmann::json system_contexts();

std::string current_thread_name();

}  // namespace crash_report
