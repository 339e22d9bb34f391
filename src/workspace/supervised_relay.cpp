// The supervisor's account of a client's session; see supervised_relay.h.
#include "workspace/supervised_relay.h"

#include <nlohmann/json.hpp>

#include "workspace/line_split.h"

namespace workspace {
namespace {

// The session's start is the client's first few lines; a client that
// never sends `initialize` is not scanned for it for the whole session.
constexpr std::size_t kLinesScannedForStart = 16;
// The server refuses lines past 64 MiB: an unfinished line past that is
// not kept for the next child, which answers its rest as a bad line.
constexpr std::size_t kLongestKeptLine = 64u * 1024u * 1024u;
// An answer to `initialize` is a few hundred bytes: a held line past this
// is something else, and goes on as it comes.
constexpr std::size_t kLongestHeldLine = 1024u * 1024u;

std::optional<nlohmann::json> object_of(std::string_view line) {
  nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

SupervisedRelay::SupervisedRelay() : account_(std::make_unique<InFlightRequests>()) {}

void SupervisedRelay::client_bytes(std::string_view bytes) {
  account_->client_bytes(bytes);
  for_child_.append(bytes);
  split_lines(bytes, client_partial_, client_partial_overlong_, kLongestKeptLine, [&](std::string_view line) {
    if (lines_scanned_ < kLinesScannedForStart) take_session_start_line(line);
  });
}

void SupervisedRelay::child_took(std::size_t count) {
  written_ += count;
  // Written bytes are let go in large steps, never one copy per write.
  if (written_ == for_child_.size()) {
    for_child_.clear();
    written_ = 0;
  } else if (written_ > 1024u * 1024u && written_ * 2 > for_child_.size()) {
    for_child_.erase(0, written_);
    written_ = 0;
  }
}

void SupervisedRelay::take_session_start_line(std::string_view line) {
  ++lines_scanned_;
  if (line.find("initialize") == std::string_view::npos) return;
  auto message = object_of(line);
  if (!message) return;
  const auto method = message->find("method");
  if (method == message->end() || !method->is_string()) return;
  const auto id = message->find("id");
  const bool request = id != message->end() && !id->is_null();
  if (*method == "initialize" && request && !initialize_line_) {
    (*message)["id"] = kReplayId;
    initialize_line_ = message->dump() + "\n";
  } else if ((*method == "notifications/initialized" || *method == "initialized") && !request && !initialized_line_) {
    initialized_line_ = std::string(line) + "\n";
  }
}

bool SupervisedRelay::is_replay_answer(std::string_view line) const {
  if (line.find(kReplayId) == std::string_view::npos) return false;
  auto message = object_of(line);
  if (!message || message->contains("method")) return false;
  const auto id = message->find("id");
  return id != message->end() && id->is_string() && *id == kReplayId;
}

std::string SupervisedRelay::child_bytes(std::string_view bytes) {
  std::string passed;
  while (awaiting_replay_answer_ && !bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      held_line_.append(bytes);
      if (pass_rest_of_line_ || held_line_.size() > kLongestHeldLine) {
        // Not the answer: it goes on, and so does the rest of its line.
        passed += held_line_;
        held_line_.clear();
        pass_rest_of_line_ = true;
      }
      bytes = {};
      break;
    }
    held_line_.append(bytes.substr(0, end + 1));
    bytes.remove_prefix(end + 1);
    if (pass_rest_of_line_) {
      pass_rest_of_line_ = false;
      passed += held_line_;
    } else if (is_replay_answer(std::string_view(held_line_).substr(0, held_line_.size() - 1))) {
      awaiting_replay_answer_ = false;
    } else {
      passed += held_line_;
    }
    held_line_.clear();
  }
  passed.append(bytes);
  if (!passed.empty()) {
    account_->daemon_bytes(passed);
    client_line_open_ = passed.back() != '\n';
  }
  return passed;
}

std::string SupervisedRelay::child_ended(std::string_view message) {
  std::string closing = client_line_open_ ? "\n" : "";
  closing += account_->error_replies(message);
  client_line_open_ = false;
  account_ = std::make_unique<InFlightRequests>();
  account_->client_bytes(client_partial_);
  for_child_ = client_partial_;
  written_ = 0;
  awaiting_replay_answer_ = false;
  pass_rest_of_line_ = false;
  held_line_.clear();
  return closing;
}

void SupervisedRelay::child_started() {
  if (!initialize_line_) return;
  std::string start = *initialize_line_;
  if (initialized_line_) start += *initialized_line_;
  for_child_.insert(written_, start);
  awaiting_replay_answer_ = true;
}

}  // namespace workspace
