// The signature-change alert: when re-indexing changed the declaration of a
// function or method that the graph shows as called, and the project's text
// holds at least `CVN_PROPAGATE_ALERT_THRESHOLD` (default 5) call sites of
// it in other files, a warning on standard error names the follow-up tool,
// and one event goes to SIGNATURE_ALERTS, from which a running MCP server
// forwards it to its client.
//
// Threads: `emit_signature_change` and the channel may be used from any
// thread; the de-duplication map is behind its own mutex, held only for the
// look-up and the update.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/backend.h"
#include "index/structure_cache.h"

namespace indexing {

struct SignatureChangeEvent {
  std::string event = "signature_change";
  std::string symbol;
  std::string file;
  std::uint64_t callers = 0;
  std::string suggest;
  friend bool operator==(const SignatureChangeEvent&, const SignatureChangeEvent&) = default;
};

// {"event", "symbol", "file", "callers", "suggest"} in this order, compact.
std::string signature_event_json(const SignatureChangeEvent& event);

// code_propagate(symbol="NAME")
std::string propagate_suggestion(std::string_view name);

// The receiving side of SIGNATURE_ALERTS. While it lives, events queue up
// without bound; once it is destroyed, later events are dropped.
class SignatureAlertReceiver {
 public:
  ~SignatureAlertReceiver();
  // Waits at most `timeout` for the next event.
  std::optional<SignatureChangeEvent> receive_for(std::chrono::milliseconds timeout);
  std::optional<SignatureChangeEvent> try_receive();

 private:
  friend std::unique_ptr<SignatureAlertReceiver> take_signature_alerts();
  SignatureAlertReceiver() = default;
};

// The receiving side, handed out once per process (the MCP server's start
// takes it); nullptr on every later call.
std::unique_ptr<SignatureAlertReceiver> take_signature_alerts();

// Sends the event unless one for the same symbol went out less than 30
// whole seconds ago (monotonic clock). `now` is for tests.
void emit_signature_change(const SignatureChangeEvent& event);
void emit_signature_change(const SignatureChangeEvent& event, std::chrono::steady_clock::time_point now);

// `CVN_PROPAGATE_ALERT_THRESHOLD` as an unsigned decimal (optional "+"),
// else 5.
std::uint64_t alert_threshold();

// The rg pattern of a call of `name`: "\b" + name with the regex
// metacharacters escaped + "\s*\(".
std::string call_site_pattern(std::string_view name);

// Text call sites of `name` in the project holding `file`, leaving out the
// file itself: the sum of `rg --count-matches` over the project root found
// above the file. 0 when no root is found or rg cannot run.
std::uint64_t count_matches(std::string_view name, const std::filesystem::path& file);

// One written file with its changed signatures: `path` is where the file is
// on disk, `path_text` the text shown and sent.
struct FileSignatureChanges {
  std::filesystem::path path;
  std::string path_text;
  std::vector<SignatureChange> changes;
};

// For every change in order: the graph's references to the name; when one
// is a CALLS reference and `count_matches` reaches the threshold, the
// warning line (printed whatever QUIET_INDEX says) and the event. Never
// fails: a failed references query skips the change.
void propagation_alert(const std::vector<FileSignatureChanges>& changes, const backend::Backend& backend);

}  // namespace indexing
