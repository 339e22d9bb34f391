// The squad's three JSON records: a line of the group chat (`ChatMessage`),
// an event an agent's hook relays to the master (`HookEvent`), and a question
// waiting for the human (`Escalation`, kept with the conductor's supervisor in
// conductor/escalation.h). The files that hold them are in chat_log.h and
// conductor/escalation_file.h.
//
// Their optional values default to none when absent, in the array form too:
// an array may stop before them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "conductor/escalation.h"
#include "records/codec.h"

namespace squad {

struct ChatMessage {
  std::uint32_t schema_version = 1;
  std::string id;  // version-4 UUID, lower-case hyphenated
  std::int64_t ts = 0;  // whole seconds since the Unix epoch
  std::string from;
  std::string to;
  std::string kind;  // "message", "mention", "broadcast", "system", "conflict"
  std::string text;
  std::vector<std::string> mentions;
  std::optional<std::string> thread;  // written as null when absent

  // A new message: version 1, a fresh id, the current time and the
  // @mentions of `text`.
  static ChatMessage create(std::string from, std::string to, std::string kind, std::string text,
                            std::optional<std::string> thread = std::nullopt);

  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

struct HookEvent {
  std::string agent;
  std::string kind;
  std::optional<std::vector<std::string>> todo;  // left out when absent
  friend bool operator==(const HookEvent&, const HookEvent&) = default;
};

// The @mention names of a text, in order of first appearance: words that
// start with "@", each name being the run of ASCII letters, digits, "_" and
// "-" after it; empty and repeated names are dropped.
std::vector<std::string> parse_mentions(std::string_view text);

// One line received on the master's event socket (line end removed).
base::Result<HookEvent> read_hook_event(std::string_view line);
// The line an agent's hook sends: {"agent":..,"kind":..} and a line feed.
std::string hook_event_line(const HookEvent& event);

}  // namespace squad

template <>
struct records::RecordSchema<squad::ChatMessage> {
  static constexpr std::string_view name = "ChatMessage";
  static auto fields() {
    using R = squad::ChatMessage;
    return std::make_tuple(field("schema_version", &R::schema_version).with_default(1), field("id", &R::id),
                           field("ts", &R::ts), field("from", &R::from), field("to", &R::to),
                           field("kind", &R::kind), field("text", &R::text),
                           field("mentions", &R::mentions).defaulted(), field("thread", &R::thread).with_default(std::nullopt));
  }
};

template <>
struct records::RecordSchema<squad::HookEvent> {
  static constexpr std::string_view name = "HookEvent";
  static auto fields() {
    using R = squad::HookEvent;
    return std::make_tuple(field("agent", &R::agent), field("kind", &R::kind).defaulted(),
                           field("todo", &R::todo).with_default(std::nullopt).skip_when_absent());
  }
};
