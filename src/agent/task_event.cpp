/*
 * Turns task events into their debug text and picks out the agent an event names. Both functions
 * visit the variant and choose at compile time by the alternative's type; events with fields go
 * through a small builder, events without fields return their bare name.
 */
#include "agent/task_event.h"

#include <string_view>
#include <type_traits>

#include "base/text.h"

namespace agent {
namespace {

// Builds "Name { a: x, b: y }" field by field.
class Fields {
 public:
  explicit Fields(std::string_view name) : text_(name) {}
  Fields& text(std::string_view field, std::string_view value) { return raw(field, base::debug_quoted(value)); }
  // The first field opens the brace and later ones add a comma, so calls set the order of the
  // text. The value goes in unquoted: "can_retry" becomes `can_retry: true`, where text() would
  // put quotes round it.
  Fields& raw(std::string_view field, std::string_view value) {
    text_ += first_ ? " { " : ", ";
    first_ = false;
    text_.append(field).append(": ").append(value);
    return *this;
  }
  // With no field added no brace was opened, so none is closed and the bare name comes back.
  std::string done() { return first_ ? text_ : text_ + " }"; }

 private:
  std::string text_;
  bool first_ = true;
};

// Quotes the text inside Some, so a hash "None" stays distinct from an absent one.
std::string optional_text(const std::optional<std::string>& value) {
  return value ? "Some(" + base::debug_quoted(*value) + ")" : "None";
}

}  // namespace

// An alternative added to TaskEvent needs its own branch here, since the lambda has no return
// after the last one.
std::string debug_text(const TaskEvent& any) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Register>) return "Register";
        if constexpr (std::is_same_v<E, event::DependenciesComplete>) return "DependenciesComplete";
        if constexpr (std::is_same_v<E, event::Claim>)
          return Fields("Claim").text("agent_id", e.agent_id).text("claim_token", e.claim_token).done();
        if constexpr (std::is_same_v<E, event::Start>) return Fields("Start").text("agent_id", e.agent_id).done();
        if constexpr (std::is_same_v<E, event::Heartbeat>)
          return Fields("Heartbeat")
              .text("agent_id", e.agent_id)
              .raw("progress_hash", optional_text(e.progress_hash))
              .done();
        if constexpr (std::is_same_v<E, event::Complete>)
          // nlohmann has no debug form of its own: its compact JSON text.
          return Fields("Complete").text("agent_id", e.agent_id).raw("result", e.result.dump()).done();
        if constexpr (std::is_same_v<E, event::Fail>)
          return Fields("Fail")
              .text("agent_id", e.agent_id)
              .text("error", e.error)
              .raw("can_retry", e.can_retry ? "true" : "false")
              .done();
        if constexpr (std::is_same_v<E, event::Timeout>) return "Timeout";
        if constexpr (std::is_same_v<E, event::Crash>) return Fields("Crash").text("reason", e.reason).done();
        if constexpr (std::is_same_v<E, event::Cancel>) return Fields("Cancel").text("reason", e.reason).done();
        if constexpr (std::is_same_v<E, event::Retry>) return "Retry";
        if constexpr (std::is_same_v<E, event::Recover>) return "Recover";
        if constexpr (std::is_same_v<E, event::Release>) return Fields("Release").text("agent_id", e.agent_id).done();
      },
      any);
}

std::optional<std::string> event_agent(const TaskEvent& any) {
  return std::visit(
      [](const auto& e) -> std::optional<std::string> {
        // Tests for the member itself, not for a list of types: Crash and Cancel carry only a
        // reason and give none, and an event that gains an agent_id is picked up without a change
        // here.
        if constexpr (requires { e.agent_id; })
          return e.agent_id;
        else
          return std::nullopt;
      },
      any);
}

}  // namespace agent
