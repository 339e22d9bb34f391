// Model-drawn views: the "userflow", "systemdesign" and "aiflow" diagrams
// asked of a language model behind the generate protocol (one POST to
// "/api/generate", reply member "response"). Off unless CV_AI_DIAGRAMS is
// exactly "1", "yes" or "true"; every failure is "nothing", and the diagram
// run falls back to the static generator of the view.
//
// The endpoint sits behind `ModelEndpoint`, so tests and other transports
// can stand in for the HTTP call. Safe from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "reports/common/report_graph.h"
#include "reports/net/http_post.h"

namespace diagrams_ai {

using reports::ReportGraph;

bool enabled();
std::optional<std::string> build_prompt(std::string_view view, const ReportGraph& graph);
bool is_production_node(const mcp::KeptNode& node);
std::optional<std::string> extract_mermaid(std::string_view reply);
std::string sanitize(std::string_view text);

// One POST of a JSON body; the reply or a transport error.
using ModelEndpoint = std::function<base::Result<reports_net::HttpReply>(const reports_net::PostRequest&)>;

struct AiOptions {
  ModelEndpoint endpoint;                           // default: reports_net::post_json
  std::chrono::milliseconds backoff{15000};         // wait after a 429
};

// The diagram, or nothing for every failure and the switched-off case.
std::optional<std::string> ai_diagram(std::string_view view, const ReportGraph& graph, const AiOptions& options = {});

}  // namespace diagrams_ai
