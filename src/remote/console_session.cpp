// See console_session.h.
#include "remote/console_session.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <system_error>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/state_files.h"
#include "base/text.h"
#include "mcp/project_key.h"
#include "remote/enroll.h"

namespace agent {
namespace {

namespace fs = std::filesystem;

// Process-wide: chooses between the first-time info lines and the debug
// line, across reconnects.
std::atomic<bool> ready_seen{false};

constexpr std::string_view kReadOnlyActionRefusal =
    "blocked: remote console is read-only (actions run shell; re-enroll without --read-only to allow)";

constexpr std::string_view kProfileName = "profile.json";

// A value that cannot be written as text (invalid UTF-8 in a string) is
// dropped: the console would not read it either.
std::optional<std::string> compact(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

void send_now(ConsoleSocket& socket, const nlohmann::json& frame) {
  if (auto text = compact(frame)) (void)socket.send_text(*text);
}

mcp::EventSender sender_of(const std::shared_ptr<OutboundQueue>& queue) {
  return [queue](nlohmann::json value) { queue->push(std::move(value)); };
}

struct FrameArms {
  ConsoleSocket& socket;
  SessionContext& context;

  bool read_only() const { return enroll::is_read_only(context.marker); }
  const fs::path& root() const { return context.state->root; }

  void operator()(const remote::inbound::Ready&) const {
    if (!ready_seen.exchange(true)) {
      spdlog::info("[remote] enrollment confirmed; agent ready");
      spdlog::info(read_only() ? "[remote] console mode: read-only" : "[remote] console mode: full");
    } else {
      spdlog::debug("[remote] ready frame received (already enrolled)");
    }
  }
  void operator()(const remote::inbound::GraphRequest& request) const {
    if (context.services.graph_response) send_now(socket, context.services.graph_response(context.state, request.id));
  }
  void operator()(const remote::inbound::SummaryRequest& request) const {
    if (context.services.summary_response)
      send_now(socket, context.services.summary_response(context.state, request.id));
  }
  void operator()(const remote::inbound::ProfileSet& request) const {
    const bool ok = !read_only() && write_profile(root(), request.stack).has_value();
    send_now(socket, {{"type", "profile_ack"}, {"id", request.id}, {"ok", ok}});
  }
  void operator()(const remote::inbound::NotesSave& request) const {
    send_now(socket, {{"type", "notes_ack"}, {"id", request.id}});
  }
  void operator()(const remote::inbound::NotesGet& request) const {
    send_now(socket, {{"type", "notes_ack"}, {"id", request.id}});
  }
  void operator()(const remote::inbound::TemplateAnalyze& request) const {
    if (context.services.template_analysis)
      send_now(socket, context.services.template_analysis(context.state, request.id, request.spec));
  }
  void operator()(const remote::inbound::TaskRequest& request) const {
    // A read-only machine's tasks call only the read-only tools: the
    // runner needs the decision too.
    if (context.services.run_task)
      context.services.run_task(context.state, sender_of(context.queue), request, read_only());
  }
  void operator()(const remote::inbound::TaskCancel& request) const {
    if (context.services.cancel_task) context.services.cancel_task(request.id);
  }
  void operator()(const remote::inbound::ActionsList& request) const {
    nlohmann::json frame{{"type", "actions_response"}, {"id", request.id}, {"actions", nlohmann::json::array()}};
    if (!read_only()) {
      if (!context.services.load_actions) return;
      auto actions = context.services.load_actions(root());
      if (actions) frame["actions"] = *actions;
      else frame["error"] = actions.error().message();
    }
    send_now(socket, frame);
  }
  void operator()(const remote::inbound::ActionRequest& request) const {
    if (auto refusal = refuse_action_if_read_only(read_only(), request.id)) {
      context.queue->push(std::move(*refusal));
      return;
    }
    if (context.services.run_action)
      context.services.run_action(root(), request.name, request.id, sender_of(context.queue));
  }
  void operator()(const remote::inbound::PlanExecute& request) const {
    if (context.services.run_plan)
      context.services.run_plan(context.state, sender_of(context.queue), request, read_only());
  }
  void operator()(const remote::inbound::Unknown&) const {}
};

}  // namespace

std::optional<nlohmann::json> read_profile(const fs::path& root) {
  auto text = base::read_state_file(root, kProfileName);
  if (!text) return std::nullopt;
  auto value = base::parse_json_or_discarded(*text);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

base::Status write_profile(const fs::path& root, const nlohmann::json& stack) {
  std::string text;
  try {
    text = stack.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return base::fail("serializing the profile: {}", error.what());
  }
  return base::write_state_file(root, kProfileName, text);
}

std::optional<nlohmann::json> refuse_action_if_read_only(bool read_only, const std::string& id) {
  if (!read_only) return std::nullopt;
  return nlohmann::json{
      {"type", "action_event"}, {"id", id}, {"kind", "done"}, {"data", {{"error", std::string(kReadOnlyActionRefusal)}}}};
}

bool greet(ConsoleSocket& socket, const SessionContext& context) {
  const std::string hello = remote::outbound_frame_text(
      remote::OutboundFrame(remote::outbound::Hello{context.marker.device_fp, diagrams::project_key(context.state->root)}));
  if (!socket.send_text(hello)) return false;
  if (auto profile = read_profile(context.state->root))
    send_now(socket, {{"type", "profile_push"}, {"stack", *profile}});
  return true;
}

bool serve(ConsoleSocket& socket, SessionContext& context) {
  for (;;) {
    auto item = context.queue->next();
    if (auto* value = std::get_if<nlohmann::json>(&item)) {
      send_now(socket, *value);
      continue;
    }
    auto& message = std::get<ConsoleMessage>(item);
    switch (message.kind) {
      case ConsoleMessage::Kind::End: return true;
      case ConsoleMessage::Kind::ReadError:
        spdlog::debug("[remote] ws read error: {}", message.payload);
        return true;
      case ConsoleMessage::Kind::Close: return message.close_code != 4401;
      case ConsoleMessage::Kind::Ping: (void)socket.send_pong(message.payload); break;
      case ConsoleMessage::Kind::Text: {
        auto frame = remote::read_inbound_frame(message.payload);
        if (!frame) {
          // The frame is the console's text: the log gets its start, escaped,
          // not megabytes or escape sequences that would restyle a terminal.
          spdlog::debug("[remote] unparseable frame: {} / raw={}", base::reply_excerpt(frame.error().message()),
                        base::reply_excerpt(message.payload));
          break;
        }
        std::visit(FrameArms{socket, context}, *frame);
        break;
      }
      case ConsoleMessage::Kind::Binary:
      case ConsoleMessage::Kind::Pong: break;
    }
  }
}

void reset_ready_seen_for_testing() { ready_seen = false; }

}  // namespace agent
