// /think: a question answered by the chat endpoint from the caller's own
// memories: the best engrams, and the synapses around the identifiers the
// question names, laid out with their engram ids so the answer can cite
// them.
#include <algorithm>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "base/output.h"
#include "base/regex.h"
#include "base/text.h"
#include "memory/ollama_embedder.h"
#include "memory/text_provider.h"
#include "memory_server/routes.h"

namespace memory_server {
namespace {

// The citation form here must match the "[E:id]" heading that think writes above each excerpt.
constexpr std::string_view kSystemPrompt =
    "You answer using only the provided memory excerpts and synapses. Cite supporting engrams with [E:<id>]. If the "
    "excerpts don't answer the question, say so plainly.";

// Compiled on first use and then shared; C++ makes the initialisation of a function's static
// thread-safe, which concurrent requests need.
const base::Regex& identifier_pattern() {
  static const base::Regex pattern = [] {
    auto compiled = base::Regex::compile(R"([A-Za-z_][A-Za-z0-9_]*(?:[.:][A-Za-z_][A-Za-z0-9_]*)*)");
    return std::move(*compiled);
  }();
  return pattern;
}

// Identifiers worth following: 3 bytes or more with "_", "." or ":", or a
// capital after the first character; first occurrences only.
std::vector<std::string> query_identifiers(const std::string& query) {
  // The set only detects repeats while the vector keeps the question's order. "Where does
  // parseFile call read_all" yields parseFile and read_all; "Where" is dropped because its only
  // capital comes first.
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& match : identifier_pattern().find_all(query)) {
    std::string_view word = match.text();
    if (word.size() < 3) continue;
    bool marked = word.find_first_of("_.:") != std::string_view::npos ||
                  std::any_of(word.begin() + 1, word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!marked) continue;
    if (seen.insert(std::string(word)).second) out.emplace_back(word);
  }
  return out;
}

}  // namespace

// The blank-query and configuration checks come first, so a request that cannot be answered costs
// no embedding or search. A failed search ends the request, while a failed neighbour lookup only
// leaves out its synapses.
Reply think(const MemoryServerState& state, const Scope& scope, const memory::ThinkBody& body) {
  if (base::trim_white_space(body.query).empty()) return error_response(400, "query required");
  auto config = llm_provider::LlmConfig::from_env();
  if (!config) return error_response(503, "LLM not configured: " + config.error().message());
  // No user_id is consulted here, so callers without a scope share one nucleus.
  std::string nucleus = scope ? *scope : std::string("anonymous");
  // A depth of 7 becomes 3, and 0 turns the synapse lookup off.
  unsigned depth = std::min<unsigned>(body.depth, 3);
  size_t top_k = std::clamp<std::uint64_t>(body.top_k, 1, 20);

  auto embedding = embed_text(body.query);
  auto hits = state.store->search_engrams(nucleus, body.corvelle, body.query, embedding.vector, top_k);
  if (!hits) return error_response(500, "search: " + hits.error().one_line());

  std::vector<graph_store::Synapse> synapses;
  if (depth > 0) {
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const auto& identifier : query_identifiers(body.query)) {
      auto found = state.store->neighbors(nucleus, identifier, static_cast<std::uint8_t>(depth));
      if (!found) {
        base::write_stderr("think: neighbors(" + identifier + ") failed — continuing\n");
        continue;
      }
      // Neighbourhoods of two identifiers can overlap, so a synapse counts once by subject,
      // predicate and object, and the first one found keeps its source engram and salience. The
      // set copies the strings before the synapse is moved away.
      for (auto& s : *found)
        if (seen.emplace(s.subject, s.predicate, s.object).second) synapses.push_back(std::move(s));
    }
  }

  std::string context;
  for (const auto& hit : *hits)
    context += fmt::format("[E:{}] (score={:.3f}, corvelle={})\n{}\n\n", hit.engram.id, hit.score,
                           hit.engram.corvelle, hit.engram.text);
  if (!synapses.empty()) {
    context += "Synapses:\n";
    for (const auto& s : synapses)
      context += fmt::format("- {} -[{}]-> {} (from E:{}, salience={:.2f})\n", s.subject, s.predicate, s.object,
                             s.from_engram, s.salience);
    context += "\n";
  }
  // With neither hits nor synapses the chat call is still made, and the model is told that nothing
  // was retrieved.
  if (context.empty()) context = "(no engrams retrieved)\n\n";
  std::string user = context + "\nQuestion: " + body.query;
  // A caller's system text replaces the default entirely, including its instruction to cite.
  std::string system = body.system ? *body.system : std::string(kSystemPrompt);

  auto reply = config->chat({{"system", system}, {"user", user}});
  if (!reply) return error_response(502, "LLM call failed: " + reply.error().message());

  nlohmann::json citations = nlohmann::json::array();
  // These are all the retrieved hits, in the search's order, whether or not the answer cites them.
  for (const auto& hit : *hits)
    citations.push_back({{"corvelle", hit.engram.corvelle},
                         {"engram_id", hit.engram.id},
                         {"score", float_json(hit.score)},
                         {"text", hit.engram.text}});
  nlohmann::json used = nlohmann::json::array();
  for (const auto& s : synapses) used.push_back(synapse_json(s));
  // Stays null when the chat reply carries no token counts, so the key is present either way.
  nlohmann::json usage = nullptr;
  if (reply->usage)
    usage = {{"completion_tokens", reply->usage->completion_tokens},
             {"prompt_tokens", reply->usage->prompt_tokens},
             {"total_tokens", reply->usage->total_tokens}};
  return success({{"answer", reply->content},
                  {"citations", std::move(citations)},
                  {"model", reply->model},
                  {"synapses_used", std::move(used)},
                  {"usage", std::move(usage)}});
}

}  // namespace memory_server
