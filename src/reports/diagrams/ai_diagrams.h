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

#include "backend/graph_store.h"
#include "base/error.h"
#include "reports/net/http_post.h"

namespace diagrams_ai {

using backend::EdgeRow;
using backend::NodeRow;

bool enabled();
std::optional<std::string> build_prompt(std::string_view view, const std::vector<NodeRow>& nodes,
                                        const std::vector<EdgeRow>& edges);
bool is_production_node(const NodeRow& node);
std::optional<std::string> extract_mermaid(std::string_view reply);
std::string sanitize(std::string_view text);

// One POST of a JSON body; the reply or a transport error.
using ModelEndpoint = std::function<base::Result<reports_net::HttpReply>(const reports_net::PostRequest&)>;

struct AiOptions {
  ModelEndpoint endpoint;                           // default: reports_net::post_json
  std::chrono::milliseconds backoff{15000};         // wait after a 429
};

// The diagram, or nothing for every failure and the switched-off case.
std::optional<std::string> ai_diagram(std::string_view view, const std::vector<NodeRow>& nodes,
                                      const std::vector<EdgeRow>& edges, const AiOptions& options = {});

}  // namespace diagrams_ai
