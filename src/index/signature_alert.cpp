// The signature-change alert and its channel; see signature_alert.h.
#include "index/signature_alert.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/output.h"
#include "base/process.h"
#include "base/text.h"
#include "index/walk_filters.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

// The process-wide channel: an unbounded queue that accepts events only
// while its one receiver exists.
struct AlertChannel {
  // Guards the queue and both flags, so a check and the change that rests on it happen in one
  // critical section.
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<SignatureChangeEvent> queue;
  bool receiver_taken = false;
  // Set once by the receiver's destructor and not reset, since the receiver is handed out a single
  // time.
  bool receiver_gone = false;
};

// The function-local static is built on first use, and the language makes that initialisation
// thread-safe.
AlertChannel& channel() {
  static AlertChannel instance;
  return instance;
}

// When each symbol was last let through. The key is the name alone, so same-named functions in
// different files share one repeat window.
struct LastAnnouncements {
  std::mutex mutex;
  std::map<std::string, std::chrono::steady_clock::time_point> at;
};

LastAnnouncements& last_announcements() {
  static LastAnnouncements instance;
  return instance;
}

constexpr std::chrono::seconds kRepeatWindow{30};
constexpr std::string_view kRegexSpecials = "$()*+.?[\\]^{|}";
constexpr std::chrono::seconds kSearchTimeout{60};

// One path may be absolute and the other shorter: "/p/src/a.c" and "src/a.c" match whichever way
// round they are given.
bool suffix_either_way(std::string_view a, std::string_view b) { return a.ends_with(b) || b.ends_with(a); }

bool has_calls_reference(const std::vector<backend::ReferenceSite>& references) {
  for (const auto& reference : references)
    if (reference.relation == "CALLS") return true;
  return false;
}

}  // namespace

// Keys come out in insertion order because of ordered_json. The replace handler turns invalid
// UTF-8 into U+FFFD, where the default handler would throw.
std::string signature_event_json(const SignatureChangeEvent& event) {
  nlohmann::ordered_json object;
  object["event"] = event.event;
  object["symbol"] = event.symbol;
  object["file"] = event.file;
  object["callers"] = event.callers;
  object["suggest"] = event.suggest;
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string propagate_suggestion(std::string_view name) { return fmt::format("code_propagate(symbol=\"{}\")", name); }

// Setting the flag and clearing the queue under one lock leaves no gap in which a sender could add
// an event nobody will read.
SignatureAlertReceiver::~SignatureAlertReceiver() {
  AlertChannel& c = channel();
  std::lock_guard lock(c.mutex);
  c.receiver_gone = true;
  c.queue.clear();
}

std::optional<SignatureChangeEvent> SignatureAlertReceiver::receive_for(std::chrono::milliseconds timeout) {
  AlertChannel& c = channel();
  std::unique_lock lock(c.mutex);
  // The predicate is tested before sleeping and after each wake-up, so an event already queued
  // returns at once and a spurious wake-up does not end the wait.
  if (!c.ready.wait_for(lock, timeout, [&] { return !c.queue.empty(); })) return std::nullopt;
  SignatureChangeEvent event = std::move(c.queue.front());
  c.queue.pop_front();
  return event;
}

// A zero timeout still tests the queue once, so a waiting event is returned without blocking.
std::optional<SignatureChangeEvent> SignatureAlertReceiver::try_receive() {
  return receive_for(std::chrono::milliseconds(0));
}

std::unique_ptr<SignatureAlertReceiver> take_signature_alerts() {
  AlertChannel& c = channel();
  std::lock_guard lock(c.mutex);
  if (c.receiver_taken) return nullptr;
  // Stays true after the receiver is destroyed, so a second one cannot be made.
  c.receiver_taken = true;
  return std::unique_ptr<SignatureAlertReceiver>(new SignatureAlertReceiver());
}

void emit_signature_change(const SignatureChangeEvent& event) {
  emit_signature_change(event, std::chrono::steady_clock::now());
}

// The two mutexes are taken one after the other, never nested, so no lock order has to be kept
// between them.
void emit_signature_change(const SignatureChangeEvent& event, std::chrono::steady_clock::time_point now) {
  {
    LastAnnouncements& last = last_announcements();
    std::lock_guard lock(last.mutex);
    auto found = last.at.find(event.symbol);
    // A `now` earlier than the stored time counts as a repeat. A suppressed call leaves the stored
    // time alone: sent at 0 s, one at 20 s is dropped and one at 30 s goes out.
    if (found != last.at.end() && (now < found->second || now - found->second < kRepeatWindow)) return;
    last.at[event.symbol] = now;
  }
  AlertChannel& c = channel();
  {
    std::lock_guard lock(c.mutex);
    // Tests receiver_gone and not receiver_taken, so events sent before the receiver is handed out
    // wait in the queue for it.
    if (c.receiver_gone) return;
    c.queue.push_back(event);
  }
  c.ready.notify_one();
}

std::uint64_t alert_threshold() {
  constexpr std::uint64_t kDefault = 5;
  const char* value = std::getenv("CVN_PROPAGATE_ALERT_THRESHOLD");
  if (value == nullptr || !base::is_valid_utf8(value)) return kDefault;
  return base::parse_unsigned_decimal(value).value_or(kDefault);
}

// For "a.b" the result is \ba\.b\s*\( so the dot matches only a dot, and blanks may stand before
// the parenthesis.
std::string call_site_pattern(std::string_view name) {
  std::string pattern = "\\b";
  for (char c : name) {
    if (kRegexSpecials.find(c) != std::string_view::npos) pattern.push_back('\\');
    pattern.push_back(c);
  }
  pattern += "\\s*\\(";
  return pattern;
}

std::uint64_t count_matches(std::string_view name, const fs::path& file) {
  auto root = find_project_root(file);
  if (!root) return 0;
  // The pattern goes after -e and the folder after --, so neither can be
  // read as an option whatever the symbol's name holds.
  base::ProcessRequest request{
      .argv = {"rg", "--no-heading", "--no-line-number", "--count-matches", "-e", call_site_pattern(name), "--",
               root->string()},
      .timeout = kSearchTimeout};
  auto output = base::run_process(request);
  if (!output) return 0;
  const std::string file_text = base::lossy_utf8(file.string());
  std::uint64_t total = 0;
  std::string_view rest = output->stdout_text;
  // Each output line is "path:count". With `file` /p/a.c, the lines "/p/a.c:2" and "/p/b.c:3" give
  // 3, because the file's own line is left out.
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // The last colon is the separator, as a path may hold colons itself.
    std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) continue;
    std::string_view path = line.substr(0, colon);
    if (suffix_either_way(path, file_text)) continue;
    if (auto count = base::parse_unsigned_decimal(line.substr(colon + 1))) total += *count;
  }
  return total;
}

void propagation_alert(const std::vector<FileSignatureChanges>& changes, const backend::Backend& backend) {
  if (changes.empty()) return;
  const std::uint64_t threshold = alert_threshold();
  for (const auto& file : changes) {
    for (const auto& change : file.changes) {
      // The graph is asked first, so rg is started only for names that have a CALLS reference.
      auto references = backend.references_to(change.name);
      if (!references || !has_calls_reference(*references)) continue;
      const std::uint64_t count = count_matches(change.name, file.path);
      // A count equal to the threshold alerts. With a threshold of 0 nothing is held back here,
      // even when rg finds no call.
      if (count < threshold) continue;
      const std::string suggestion = propagate_suggestion(change.name);
      base::write_stderr_escaped(fmt::format("\U0001F6A8 SIGNATURE CHANGE: {} ({}) \u2014 {} callsites affected \u2192 run {}\n",
                                     change.name, file.path_text, count, suggestion));
      // The repeat window applies to this event only; the warning above is written each time.
      emit_signature_change(SignatureChangeEvent{
          .symbol = change.name, .file = file.path_text, .callers = count, .suggest = suggestion});
    }
  }
}

}  // namespace indexing
