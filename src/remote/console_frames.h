// The frames of the websocket between the remote console agent and the
// console service: `InboundFrame`, every text message the service sends,
// and `OutboundFrame`, the declared frames the agent sends back.
//
// Both are tagged by their member `type`. An inbound tag that names no known
// frame reads as `Unknown`, so a newer service never breaks an older agent.
// Only the forms live here; what the agent does with a frame is its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace remote {

namespace inbound {
struct Ready {};
struct GraphRequest {
  std::string id;
};
struct SummaryRequest {
  std::string id;
};
struct ProfileSet {
  std::string id;
  nlohmann::json stack;  // the profile layers; null when not sent
  std::optional<std::string> updated_at;
};
struct NotesSave {
  std::string id;
  std::optional<std::string> node_id;
  std::optional<std::string> body;
  std::optional<std::string> author;
};
struct NotesGet {
  std::string id;
  std::optional<std::string> node_id;
};
struct TemplateAnalyze {
  std::string id;
  nlohmann::json spec;  // read later as a template
};
struct TaskRequest {
  std::string id;
  std::string intent;
  std::optional<std::uint64_t> max_steps;
};
struct TaskCancel {
  std::string id;
};
struct ActionsList {
  std::string id;
};
struct ActionRequest {
  std::string id;
  std::string name;
};
struct PlanExecute {
  std::string id;
  std::vector<nlohmann::json> steps;  // passed on as they are
};
struct Unknown {};
}  // namespace inbound

using InboundFrame =
    std::variant<inbound::Ready, inbound::GraphRequest, inbound::SummaryRequest, inbound::ProfileSet,
                 inbound::NotesSave, inbound::NotesGet, inbound::TemplateAnalyze, inbound::TaskRequest,
                 inbound::TaskCancel, inbound::ActionsList, inbound::ActionRequest, inbound::PlanExecute,
                 inbound::Unknown>;

// One whole websocket text message. Errors met while the text is parsed and
// the tag split off carry a position; errors of the frame's own fields do not.
base::Result<InboundFrame> read_inbound_frame(std::string_view text);

namespace outbound {
struct Hello {
  std::string device_fp;
  std::string project_key;
};
struct TaskEvent {
  std::string id;
  std::string kind;
  nlohmann::json data;
};
struct ActionEvent {
  std::string id;
  std::string kind;
  nlohmann::json data;
};
struct ActionsResponse {
  std::string id;
  std::vector<nlohmann::json> actions;
};
struct PlanEvent {
  std::string id;
  std::string kind;
  nlohmann::json data;
};
}  // namespace outbound

using OutboundFrame = std::variant<outbound::Hello, outbound::TaskEvent, outbound::ActionEvent,
                                   outbound::ActionsResponse, outbound::PlanEvent>;

// One compact text message: "type" first, then every field in order; free
// values with their object keys sorted.
std::string outbound_frame_text(const OutboundFrame& frame);

}  // namespace remote

// The variants' names carry the "variant InboundFrame::" prefix so that the
// reader's texts say "struct variant InboundFrame::NotesGet".
#define CVN_REMOTE_VARIANT_SCHEMA(Type, Name, ...)                    \
  template <>                                                         \
  struct records::RecordSchema<remote::Type> {                        \
    static constexpr std::string_view name = Name;                    \
    static auto fields() {                                            \
      using R = remote::Type;                                         \
      return std::make_tuple(__VA_ARGS__);                            \
    }                                                                 \
  };

CVN_REMOTE_VARIANT_SCHEMA(inbound::GraphRequest, "variant InboundFrame::GraphRequest", field("id", &R::id))
CVN_REMOTE_VARIANT_SCHEMA(inbound::SummaryRequest, "variant InboundFrame::SummaryRequest", field("id", &R::id))
CVN_REMOTE_VARIANT_SCHEMA(inbound::ProfileSet, "variant InboundFrame::ProfileSet", field("id", &R::id),
                          field("stack", &R::stack).defaulted(), field("updated_at", &R::updated_at).defaulted())
CVN_REMOTE_VARIANT_SCHEMA(inbound::NotesSave, "variant InboundFrame::NotesSave", field("id", &R::id),
                          field("node_id", &R::node_id).defaulted(), field("body", &R::body).defaulted(),
                          field("author", &R::author).defaulted())
CVN_REMOTE_VARIANT_SCHEMA(inbound::NotesGet, "variant InboundFrame::NotesGet", field("id", &R::id),
                          field("node_id", &R::node_id).defaulted())
CVN_REMOTE_VARIANT_SCHEMA(inbound::TemplateAnalyze, "variant InboundFrame::TemplateAnalyze", field("id", &R::id),
                          field("spec", &R::spec).defaulted())
CVN_REMOTE_VARIANT_SCHEMA(inbound::TaskRequest, "variant InboundFrame::TaskRequest", field("id", &R::id),
                          field("intent", &R::intent).defaulted(), field("max_steps", &R::max_steps).defaulted())
CVN_REMOTE_VARIANT_SCHEMA(inbound::TaskCancel, "variant InboundFrame::TaskCancel", field("id", &R::id))
CVN_REMOTE_VARIANT_SCHEMA(inbound::ActionsList, "variant InboundFrame::ActionsList", field("id", &R::id))
CVN_REMOTE_VARIANT_SCHEMA(inbound::ActionRequest, "variant InboundFrame::ActionRequest", field("id", &R::id),
                          field("name", &R::name).defaulted())
CVN_REMOTE_VARIANT_SCHEMA(inbound::PlanExecute, "variant InboundFrame::PlanExecute", field("id", &R::id),
                          field("steps", &R::steps).defaulted())

CVN_REMOTE_VARIANT_SCHEMA(outbound::Hello, "Hello", field("device_fp", &R::device_fp),
                          field("project_key", &R::project_key))
CVN_REMOTE_VARIANT_SCHEMA(outbound::TaskEvent, "TaskEvent", field("id", &R::id), field("kind", &R::kind),
                          field("data", &R::data))
CVN_REMOTE_VARIANT_SCHEMA(outbound::ActionEvent, "ActionEvent", field("id", &R::id), field("kind", &R::kind),
                          field("data", &R::data))
CVN_REMOTE_VARIANT_SCHEMA(outbound::ActionsResponse, "ActionsResponse", field("id", &R::id),
                          field("actions", &R::actions))
CVN_REMOTE_VARIANT_SCHEMA(outbound::PlanEvent, "PlanEvent", field("id", &R::id), field("kind", &R::kind),
                          field("data", &R::data))

#undef CVN_REMOTE_VARIANT_SCHEMA
