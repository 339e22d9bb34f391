/*
 * Turns a fault or a message into a Sentry event and frames that event as newline-separated text
 * ready to post. Both builders scrub their message first, take the shared keys from stamped_event
 * and then add what their kind needs; only a panic gets an exception with a stack trace.
 * build_envelope serialises whichever event it is given. The remaining functions produce ids,
 * times, system contexts and thread names in the forms that the input structs hold.
 */
#include "cli/sentry_envelope.h"

#include <pthread.h>
#include <sys/utsname.h>
#include <time.h>

#include <random>

#include <fmt/format.h>

#include "cli/breadcrumb_scrubbing.h"

namespace crash_report {
namespace {

// Fault texts are not necessarily valid UTF-8; a report must still go out.
std::string dump(const nlohmann::json& value) {
  // An indent of -1 puts the whole value on one line, and line breaks inside strings are escaped,
  // so plain newlines can separate the envelope's parts. The replace handler substitutes invalid
  // bytes where the default would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json stacktrace_of(const PanicEventInput& input) {
  // Sentry lists frames outermost first, the faulting frame last.
  nlohmann::json frames = nlohmann::json::array();
  for (auto frame = input.frames.rbegin(); frame != input.frames.rend(); ++frame) {
    nlohmann::json entry = {{"instruction_addr", frame->instruction_addr}};
    if (!frame->function.empty()) entry["function"] = frame->function;
    if (!frame->module.empty()) entry["package"] = frame->module;
    frames.push_back(std::move(entry));
  }
  // The fault's source position goes last, as the faulting frame, and carries no address. Without
  // a file name the innermost captured frame keeps that place.
  if (!input.fault.file.empty()) {
    frames.push_back({{"filename", input.fault.file}, {"lineno", input.fault.line}, {"in_app", true}});
  }
  return {{"frames", std::move(frames)}};
}

// The keys every event has; the builders add their kind's own.
nlohmann::json stamped_event(const EventStamp& stamp, std::string_view level, std::string_view logger,
                             const std::string& message) {
  return {
      {"event_id", stamp.event_id},
      {"timestamp", stamp.timestamp},
      {"platform", "native"},
      {"level", level},
      {"logger", logger},
      {"release", stamp.release},
      {"environment", stamp.environment},
      {"message", {{"formatted", message}}},
      {"breadcrumbs", {{"values", stamp.breadcrumbs}}},
      {"contexts", stamp.contexts},
      {"sdk", {{"name", "cvn.crash-report"}, {"version", stamp.release.substr(stamp.release.find('@') + 1)}}},
  };
}

}  // namespace

nlohmann::json build_panic_event(const PanicEventInput& input) {
  std::string message = scrub_text(input.fault.message);
  std::string location =
      input.fault.file.empty() ? std::string("<unknown>") : fmt::format("{}:{}", input.fault.file, input.fault.line);
  nlohmann::json exception = {
      {"type", "panic"},
      {"value", message},
      {"mechanism", {{"type", "panic"}, {"handled", false}}},
      {"stacktrace", stacktrace_of(input)},
  };
  nlohmann::json event = stamped_event(input.stamp, "fatal", "panic", message);
  event["culprit"] = location;
  event["exception"] = {{"values", nlohmann::json::array({std::move(exception)})}};
  event["extra"] = {{"thread", input.thread_name}, {"location", location}};
  return event;
}

nlohmann::json build_message_event(const MessageEventInput& input) {
  std::string message = scrub_text(input.message);
  nlohmann::json extra = nlohmann::json::object();
  if (input.extra.is_object()) {
    for (const auto& [key, value] : input.extra.items()) {
      extra[key] = value.is_string() ? nlohmann::json(scrub_text(value.get_ref<const std::string&>())) : value;
    }
  }
  nlohmann::json tags = nlohmann::json::object();
  for (const auto& [key, value] : input.tags) tags[key] = value;
  nlohmann::json event = stamped_event(input.stamp, input.level, "message", message);
  event["tags"] = std::move(tags);
  event["extra"] = std::move(extra);
  return event;
}

std::string build_envelope(const nlohmann::json& event, std::string_view dsn, std::string_view sent_at) {
  nlohmann::json header = {
      {"event_id", event.value("event_id", "")},
      {"dsn", std::string(dsn)},
      {"sent_at", std::string(sent_at)},
  };
  // Serialised before the item header because length must be the byte count of exactly this text,
  // after any invalid bytes were replaced.
  std::string payload = dump(event);
  nlohmann::json item = {{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return dump(header) + "\n" + dump(item) + "\n" + payload + "\n";
}

std::string new_event_id() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uint64_t high = generator();
  std::uint64_t low = generator();
  // One hex digit changes here: a lowest half-word of 0xABCD becomes 0x4BCD.
  high = (high & ~0xF000ull) | 0x4000ull;                      // version 4
  low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 1
  return fmt::format("{:016x}{:016x}", high, low);
}

std::string rfc3339_utc(std::chrono::system_clock::time_point when) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  time_t seconds = static_cast<time_t>(micros / 1'000'000);
  long fraction = static_cast<long>(micros % 1'000'000);
  // Division and remainder round toward zero, so a time before 1970 can leave a negative fraction:
  // -1 microsecond gives 0 s and -1, corrected here to -1 s and 999999.
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  struct tm parts {};
  ::gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
}

nlohmann::json system_contexts() {
  struct utsname names {};
  if (::uname(&names) != 0) return nlohmann::json::object();
  return {
      {"os", {{"type", "os"}, {"name", names.sysname}, {"kernel_version", names.release}}},
      {"device", {{"type", "device"}, {"arch", names.machine}}},
  };
}

std::string current_thread_name() {
  // The call's result is ignored; if it fails without writing, this initial text is the name
  // returned.
  char name[64] = "unnamed";
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  return name;
}

}  // namespace crash_report
