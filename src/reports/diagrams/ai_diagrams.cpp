// Model-drawn views; see ai_diagrams.h.
#include "reports/diagrams/ai_diagrams.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <iterator>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/text.h"
#include "records/codec.h"
#include "reports/generate_records.h"

namespace diagrams_ai {
namespace {

// These caps bound the prompt whatever the size of the graph: entities are cut after ranking by
// degree, edges are the first in dump order.
constexpr size_t kMaxEntities = 60;
constexpr size_t kMaxEdges = 60;

// A variable set to nothing gives an empty string, not none, so the `value_or` defaults in
// `ai_diagram` apply only to unset variables.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Also decides which views exist: an unknown name gives none, which `build_prompt` and then
// `ai_diagram` pass on. The "empty-template at the bottom" named for aiflow is the one that closes
// the prompt.
std::optional<std::string_view> instruction_of(std::string_view view) {
  if (view == "systemdesign")
    return "Services, datastores, message queues, external APIs, and the runtime data flow between them. Group "
           "related services in subgraphs (e.g. \"API layer\", \"Workers\", \"Datastores\"). Show direction of "
           "data flow with arrows.";
  if (view == "userflow")
    return "User-facing pages and the navigation between them. Each page is a node (use its route or path as the "
           "label), each arrow is a navigation transition (link click, form submit, redirect, route guard). Group "
           "related pages with subgraph blocks when they share a parent route.";
  if (view == "aiflow")
    return "AI / LLM tools, agents, prompts, and the data flow between them. Show how a user request enters, which "
           "agent picks it up, what tools or models the agent calls, and where the response lands. If the codebase "
           "has no LLM / Agent / Tool entities, return the empty-template at the bottom.";
  return std::nullopt;
}

constexpr std::string_view kOntology =
    "- Agent       :: an LLM-driven actor or autonomous loop (prompt + model + tools).\n"
    "- Tool        :: a callable surface an Agent or service invokes (MCP tool, function, RPC).\n"
    "- Page        :: a user-facing route / view / screen that a human navigates to.\n"
    "- Route       :: an HTTP / RPC endpoint that handles requests.\n"
    "- Service     :: a background worker, daemon, queue consumer, or domain module.\n"
    "- Datastore   :: any persistent storage (database, cache, file, search index).\n";

// Keeps the last directory and the file name: "src/reports/common/a.cpp" gives "common/a.cpp". A
// path with fewer than two slashes comes back whole.
std::string short_file(std::string_view path) {
  const size_t last = path.rfind('/');
  // The test for 0 keeps "/a.cpp" whole; without it `last - 1` would wrap around, the search would
  // find the same slash again and the result would lose it.
  if (last == std::string_view::npos || last == 0) return std::string(path);
  const size_t second = path.rfind('/', last - 1);
  if (second == std::string_view::npos) return std::string(path);
  return std::string(path.substr(second + 1));
}

}  // namespace

// Off unless the variable is exactly one of these values; the comparison respects case, so "TRUE"
// leaves it off.
bool enabled() {
  auto value = env("CV_AI_DIAGRAMS");
  return value && (*value == "1" || *value == "yes" || *value == "true");
}

// Path and name are lowercased first, so "src/Tests/a.cpp" is left out. The slashes around a
// directory name make it match whole: "src/contest/a.cpp" stays in.
bool is_production_node(const mcp::KeptNode& node) {
  const std::string path = base::ascii_lower(node.file_path);
  for (std::string_view part :
       {"/test/", "/tests/", ".test.", ".spec.", "/benchmarks/", "/bench/", "/vendor/", "/node_modules/"})
    if (path.find(part) != std::string::npos) return false;
  const std::string name = base::ascii_lower(node.name);
  return !name.starts_with("test_") && !name.ends_with("_test");
}

std::optional<std::string> build_prompt(std::string_view view, const ReportGraph& graph) {
  auto instruction = instruction_of(view);
  if (!instruction) return std::nullopt;
  // Counted per id rather than per node, as edges name ids; nodes sharing an id share its degree.
  // An edge from an id to itself counts twice.
  std::vector<std::uint64_t> degree(graph.endpoint_count(), 0);
  for (std::size_t i = 0; i < graph.edge_count(); ++i) {
    const ReportGraph::Edge edge = graph.edge(i);
    ++degree[edge.source];
    ++degree[edge.target];
  }
  // Filtering comes before the cap, so tests and vendored code take none of the places.
  std::vector<std::uint32_t> kept;
  for (std::size_t node = 0; node < graph.node_count(); ++node)
    if (is_production_node(graph.node(node))) kept.push_back(static_cast<std::uint32_t>(node));
  auto degree_of = [&](std::uint32_t node) { return degree[graph.endpoint_of_node(node)]; };
  // The stable sort leaves nodes of equal degree in dump order, so the same graph gives the same
  // prompt.
  std::stable_sort(kept.begin(), kept.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return degree_of(a) > degree_of(b); });
  if (kept.size() > kMaxEntities) kept.resize(kMaxEntities);

  std::string prompt = "You are a software architect. You will produce a Mermaid diagram for the \"";
  prompt += view;
  prompt += "\" view of a real codebase.\n\nWHAT THIS VIEW SHOWS:\n";
  prompt += *instruction;
  prompt += "\n\nONTOLOGY (use these categories to decide which entities belong in this view):\n";
  prompt += kOntology;
  prompt += "\nTOP CODE ENTITIES (id | name | kind | file):\n";
  for (std::uint32_t index : kept) {
    const mcp::KeptNode node = graph.node(index);
    fmt::format_to(std::back_inserter(prompt), "- {} | {} | {} | {}\n", node.id, node.name, node.node_type,
                   short_file(node.file_path));
  }
  prompt += "\n\nSAMPLE EDGES (from_id | to_id | relation):\n";
  // Drawn from the whole graph, not from the kept entities, so an edge may name an id that the
  // list above does not show.
  for (size_t i = 0; i < graph.edge_count() && i < kMaxEdges; ++i) {
    const ReportGraph::Edge edge = graph.edge(i);
    fmt::format_to(std::back_inserter(prompt), "- {} | {} | {}\n", graph.id(edge.source), graph.id(edge.target),
                   graph.relation(edge.relation));
  }
  prompt += "\n\nREQUIREMENTS:\n";
  prompt += "- Output ONLY raw Mermaid syntax. NO markdown fences (no ```mermaid). NO commentary.\n";
  prompt += "- Start with `flowchart LR` or `flowchart TB` on the first line.\n";
  prompt += "- Use HUMAN labels inside [brackets] \u2014 not the raw entity id. Quote labels containing spaces or "
            "punctuation.\n";
  prompt += "- Cap at 40 nodes. Pick only nodes that actually fit this view per the ontology.\n";
  prompt += "- Group with `subgraph` blocks when natural.\n";
  // This template has to get through the reply handling: it starts with "flowchart ", which
  // `extract_mermaid` looks for, and its two lines just meet the minimum of two non-blank lines in
  // `ai_diagram`.
  prompt += "- If no entities match this view, emit exactly:\n";
  prompt += "flowchart LR\n";
  prompt += "empty[\"No ";
  prompt += view;
  prompt += " entities detected\"]\n\nMERMAID:\n";
  return prompt;
}

// Takes the diagram out of a reply that may be fenced despite the prompt: "```mermaid\nflowchart
// LR\nA-->B\n```" gives "flowchart LR\nA-->B". A reply without a diagram keyword gives none.
std::optional<std::string> extract_mermaid(std::string_view reply) {
  std::string_view text = base::trim_white_space(reply);
  // The longer opening is tried first, since a plain fence test would match it too and leave the
  // word "mermaid" behind. 10 is the length of this opening.
  if (text.starts_with("```mermaid"))
    text = base::trim_white_space(text.substr(10));
  else if (text.starts_with("```"))
    text = base::trim_white_space(text.substr(3));
  // The opening fence is gone by now, so the next one found closes the block and whatever follows
  // it is dropped.
  if (const size_t fence = text.find("```"); fence != std::string_view::npos) text = text.substr(0, fence);
  text = base::trim_white_space(text);
  // The keywords are tried in list order, not by position in the text, and anything before the
  // match is cut. The space or line feed after the word keeps "flowcharts" from matching.
  for (std::string_view keyword : {"flowchart ", "flowchart\n", "graph ", "graph\n"}) {
    const size_t at = text.find(keyword);
    if (at != std::string_view::npos) return std::string(base::trim_white_space(text.substr(at)));
  }
  return std::nullopt;
}

// Drops a whole line when it holds a marker, rather than cutting the marker out. Matching is done
// on a lowercase copy, while kept lines are written in their own case, each ending in a line feed.
std::string sanitize(std::string_view text) {
  std::string out;
  for (std::string_view line : base::split_lines(text)) {
    const std::string lower = base::ascii_lower(line);
    bool dangerous = false;
    for (std::string_view marker :
         {"<script", "</script", "javascript:", "data:text/html", "onerror=", "onclick="})
      if (lower.find(marker) != std::string::npos) dangerous = true;
    // A click directive binds a node to a link or a callback of the page
    // that shows the diagram, whatever its target: never from a model.
    const std::string_view first_word = base::trim_white_space(lower);
    // Only the whole word counts: "click A callback" is dropped, a node named "clickhouse" stays.
    // The size test comes first so that index 5 is read only when it exists.
    if (first_word.starts_with("click") &&
        (first_word.size() == 5 || first_word[5] == ' ' || first_word[5] == '\t'))
      dangerous = true;
    if (dangerous) continue;
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

// Builds the prompt, posts it, then extracts, cleans and checks the reply. Each failure on the way
// gives none instead of an error, so a caller needs a course of its own for a view without a
// diagram.
std::optional<std::string> ai_diagram(std::string_view view, const ReportGraph& graph, const AiOptions& options) {
  if (!enabled() || graph.node_count() == 0) return std::nullopt;
  const std::string base_url = env("CV_AI_DIAGRAMS_URL").value_or("http://127.0.0.1:11435");
  const std::string model = env("CV_AI_DIAGRAMS_MODEL").value_or("qwen2.5-72b-instruct");
  auto prompt = build_prompt(view, graph);
  if (!prompt) return std::nullopt;
  spdlog::debug("generating {}: prompt={} chars, model={}", view, prompt->size(), model);

  // Trailing slashes are taken off so that the joined URL has a single one before "api". The view
  // points into `base_url`, which must outlive it.
  std::string_view trimmed = base_url;
  while (trimmed.ends_with("/")) trimmed.remove_suffix(1);
  reports_net::PostRequest request;
  request.url = std::string(trimmed) + "/api/generate";
  request.body = records::to_compact(reports::GenerateRequest{model, *prompt, false, {}});
  request.timeout = std::chrono::seconds(90);
  request.user_agent = "cvn/0.9.183";
  // The conditional yields a temporary, and binding it to a const reference keeps it alive to the
  // end of the function, through the retry as well.
  const ModelEndpoint& endpoint = options.endpoint ? options.endpoint : ModelEndpoint(reports_net::post_json);

  auto reply = endpoint(request);
  if (!reply) return std::nullopt;
  // Only this status is retried, and only once; a second 429 falls through to the check below and
  // gives none. The wait blocks the calling thread for `options.backoff`.
  if (reply->status == 429) {
    spdlog::debug("{}: 429, backing off 15s then retrying", view);
    std::this_thread::sleep_for(options.backoff);
    reply = endpoint(request);
    if (!reply) return std::nullopt;
  }
  if (reply->status < 200 || reply->status > 299) {
    spdlog::debug("non-2xx from {}: {}", request.url, reply->status_text);
    return std::nullopt;
  }
  auto response = records::from_text<reports::GenerateResponse>(reply->body);
  if (!response) return std::nullopt;
  auto diagram = extract_mermaid(response->response);
  if (!diagram) return std::nullopt;
  std::string cleaned = sanitize(*diagram);
  // Counted after `sanitize`, since dropped lines may leave only the header: "flowchart LR" alone
  // counts 1 and gives none, while a header with one node counts 2 and is returned.
  size_t non_blank = 0;
  for (std::string_view line : base::split_lines(cleaned))
    if (!base::trim_white_space(line).empty()) ++non_blank;
  if (non_blank < 2) return std::nullopt;
  return cleaned;
}

}  // namespace diagrams_ai
