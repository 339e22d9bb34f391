// The account of requests waiting for the daemon; see in_flight_requests.h.
#include "workspace/in_flight_requests.h"

#include <iterator>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json_reader.h"
#include "workspace/line_split.h"

namespace workspace {
namespace {

// The daemon refuses client lines past 64 MiB, so nothing longer is ever
// answered; the daemon's own lines are bounded by its output cap, and a
// line past this is only skipped, not held.
constexpr std::size_t kLongestLine = 256u * 1024u * 1024u;

// The code JSON-RPC gives an internal error, as the server uses it.
constexpr int kInternalErrorCode = -32603;

// What one message says about the conversation.
struct RequestId {
  // One form for both directions: the value re-encoded. The server echoes
  // a number as written on a single line and re-encoded in a batch, and
  // re-encodes a string.
  std::string key;
  std::string as_written;
};

struct MessageFacts {
  std::optional<std::string> method;
  // Absent for null, a missing id or one of another type.
  std::optional<RequestId> id;
  std::optional<RequestId> cancelled_id;  // params.requestId
};

base::Result<std::optional<RequestId>> read_id(records::JsonReader& reader) {
  const records::TokenKind kind = reader.peek();
  if (kind != records::TokenKind::String && kind != records::TokenKind::Number) {
    if (auto skipped = reader.skip_value(); !skipped) return std::unexpected(skipped.error());
    return std::optional<RequestId>();
  }
  auto raw = reader.read_raw_value();
  if (!raw) return std::unexpected(raw.error());
  const nlohmann::json value = nlohmann::json::parse(*raw, nullptr, false);
  if (value.is_discarded()) return std::optional<RequestId>();
  return std::optional<RequestId>(RequestId{value.dump(), std::string(*raw)});
}

base::Status read_params(records::JsonReader& reader, MessageFacts& facts) {
  if (reader.peek() != records::TokenKind::Object) return reader.skip_value();
  if (auto opened = reader.begin_object(); !opened) return opened;
  for (;;) {
    auto key = reader.next_key();
    if (!key) return base::fail(key.error());
    if (!*key) break;
    if (**key == "requestId") {
      auto id = read_id(reader);
      if (!id) return base::fail(id.error());
      facts.cancelled_id = *id;
    } else if (auto skipped = reader.skip_value(); !skipped) {
      return skipped;
    }
  }
  reader.end_container();
  return {};
}

base::Result<MessageFacts> read_message(records::JsonReader& reader) {
  MessageFacts facts;
  if (auto opened = reader.begin_object(); !opened) return std::unexpected(opened.error());
  for (;;) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    base::Status read;
    if (**key == "id") {
      auto id = read_id(reader);
      if (!id) return std::unexpected(id.error());
      facts.id = *id;
    } else if (**key == "method" && reader.peek() == records::TokenKind::String) {
      auto method = reader.read_string();
      if (!method) return std::unexpected(method.error());
      facts.method = *method;
    } else if (**key == "params") {
      read = read_params(reader, facts);
    } else {
      read = reader.skip_value();
    }
    if (!read) return std::unexpected(read.error());
  }
  reader.end_container();
  return facts;
}

// The messages of one line: the object, or the objects of a batch. None
// when the line does not read whole: the server answers such a line as
// one parse error without an id, so none of it waits for an answer.
std::vector<MessageFacts> read_messages(std::string_view line) {
  records::JsonReader reader(line, false);
  std::vector<MessageFacts> messages;
  if (reader.peek() == records::TokenKind::Object) {
    auto message = read_message(reader);
    if (!message) return {};
    messages.push_back(std::move(*message));
  } else if (reader.peek() == records::TokenKind::Array) {
    if (!reader.begin_array()) return {};
    for (;;) {
      auto more = reader.next_element();
      if (!more) return {};
      if (!*more) break;
      if (reader.peek() != records::TokenKind::Object) {
        if (!reader.skip_value()) return {};
        continue;
      }
      auto message = read_message(reader);
      if (!message) return {};
      messages.push_back(std::move(*message));
    }
    reader.end_container();
  } else {
    return {};
  }
  if (!reader.expect_end()) return {};
  return messages;
}

std::string error_reply_line(std::string_view id, std::string_view message) {
  const nlohmann::json error = {{"code", kInternalErrorCode}, {"message", std::string(message)}};
  return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"error":)" + error.dump() + "}\n";
}

}  // namespace

void InFlightRequests::client_bytes(std::string_view bytes) { client_bytes(bytes, Clock::now()); }

void InFlightRequests::client_bytes(std::string_view bytes, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  client_now_ = now;
  split_lines(bytes, client_line_, client_line_overlong_, kLongestLine, [&](std::string_view line) { take_client_line(line); });
}

void InFlightRequests::daemon_bytes(std::string_view bytes) { (void)relay_daemon_bytes(bytes); }

void InFlightRequests::take_client_line(std::string_view line) {
  for (const MessageFacts& message : read_messages(line)) {
    if (!message.method) continue;
    if (message.id) {
      Waiting& waiting = waiting_[message.id->key];
      waiting.as_written.push_back(message.id->as_written);
      waiting.since.push_back(client_now_);
    } else if (*message.method == "notifications/cancelled" && message.cancelled_id) {
      // The server drops the answer of a cancelled request: one answered
      // here already has no late answer left to drop.
      const std::string& key = message.cancelled_id->key;
      if (waiting_.contains(key)) {
        answered(key);
      } else if (auto gone = abandoned_.find(key); gone != abandoned_.end() && --gone->second == 0) {
        abandoned_.erase(gone);
      }
    }
  }
}

bool InFlightRequests::take_daemon_line(std::string_view line) {
  bool passes = false;
  bool dropped = false;
  for (const MessageFacts& message : read_messages(line)) {
    // A request of the server's own (it asks the client) answers nothing.
    if (message.method || !message.id) {
      passes = true;
      continue;
    }
    if (auto gone = abandoned_.find(message.id->key); gone != abandoned_.end()) {
      if (--gone->second == 0) abandoned_.erase(gone);
      dropped = true;
      continue;
    }
    passes = true;
    answered(message.id->key);
  }
  return passes || !dropped;
}

std::string InFlightRequests::relay_daemon_bytes(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  std::string passed;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (drop_rest_of_line_ || pass_rest_of_line_) {
      if (pass_rest_of_line_) passed.append(bytes.substr(0, end == std::string_view::npos ? end : end + 1));
      if (end == std::string_view::npos) return passed;
      drop_rest_of_line_ = pass_rest_of_line_ = false;
      bytes.remove_prefix(end + 1);
      continue;
    }
    if (abandoned_.empty() && held_line_.empty()) {
      daemon_line_open_ = bytes.back() != '\n';
      split_lines(bytes, daemon_line_, daemon_line_overlong_, kLongestLine, [&](std::string_view line) { take_daemon_line(line); });
      passed.append(bytes);
      return passed;
    }
    if (end == std::string_view::npos) {
      held_line_.append(bytes);
      // Past any answer's length it cannot be one: it goes on as it comes.
      if (held_line_.size() > kLongestLine) {
        passed += held_line_;
        held_line_.clear();
        held_line_.shrink_to_fit();
        pass_rest_of_line_ = true;
      }
      return passed;
    }
    held_line_.append(bytes.substr(0, end + 1));
    bytes.remove_prefix(end + 1);
    if (take_daemon_line(std::string_view(held_line_).substr(0, held_line_.size() - 1))) passed += held_line_;
    held_line_.clear();
  }
  return passed;
}

std::string InFlightRequests::overdue_replies(Clock::time_point now, std::chrono::milliseconds bound,
                                              std::string_view message) {
  std::lock_guard lock(mutex_);
  std::string replies;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    Waiting& waiting = it->second;
    for (std::size_t at = 0; at < waiting.since.size();) {
      if (now - waiting.since[at] < bound) {
        ++at;
        continue;
      }
      replies += error_reply_line(waiting.as_written[at], message);
      ++abandoned_[it->first];
      waiting.as_written.erase(waiting.as_written.begin() + static_cast<std::ptrdiff_t>(at));
      waiting.since.erase(waiting.since.begin() + static_cast<std::ptrdiff_t>(at));
    }
    it = waiting.as_written.empty() ? waiting_.erase(it) : std::next(it);
  }
  if (!replies.empty() && daemon_line_open_) {
    // The daemon stopped mid-line: the replies start on a line of their
    // own, and what it writes of that line later would only join them.
    replies.insert(0, "\n");
    drop_rest_of_line_ = true;
    daemon_line_open_ = false;
    daemon_line_.clear();
    daemon_line_overlong_ = false;
  }
  return replies;
}

std::optional<InFlightRequests::Clock::time_point> InFlightRequests::oldest_arrival() const {
  std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> oldest;
  for (const auto& [key, waiting] : waiting_)
    for (const Clock::time_point since : waiting.since)
      if (!oldest || since < *oldest) oldest = since;
  return oldest;
}

void InFlightRequests::answered(const std::string& key) {
  auto found = waiting_.find(key);
  if (found == waiting_.end()) return;
  found->second.as_written.erase(found->second.as_written.begin());
  found->second.since.erase(found->second.since.begin());
  if (found->second.as_written.empty()) waiting_.erase(found);
}

std::size_t InFlightRequests::count() const {
  std::lock_guard lock(mutex_);
  std::size_t total = 0;
  for (const auto& [key, waiting] : waiting_) total += waiting.as_written.size();
  return total;
}

bool InFlightRequests::daemon_line_open() const {
  std::lock_guard lock(mutex_);
  return daemon_line_open_;
}

std::string InFlightRequests::error_replies(std::string_view message) const {
  std::lock_guard lock(mutex_);
  std::string replies;
  for (const auto& [key, waiting] : waiting_)
    for (const std::string& id : waiting.as_written) replies += error_reply_line(id, message);
  return replies;
}

}  // namespace workspace
