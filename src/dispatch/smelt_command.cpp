/*
 * Sends prose to a chat service with an instruction to answer in triples, and stores those that
 * reach the confidence threshold in the project's graph. `run_smelt` loads the configuration and
 * opens the graph first, since each mode works on it; `--stats` and `--prune` finish there without
 * asking the model, and stats wins when both are given. Other calls hand the input to
 * `smelt_text`, which checks the reply in stages (transport, HTTP status, JSON, the array inside
 * the answer) before the first triple is stored.
 */
#include "dispatch/smelt_command.h"

#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "dispatch/command_input.h"
#include "mcp/server_settings.h"
#include "mcp/text_functions.h"
#include "memory/http_client.h"
#include "reports/common/project_graph.h"
#include "store/smelt_triple.h"
#include "tools/memory/cloud_client.h"
#include "tools/memory/knowledge_tool.h"
#include "workspace/project_config_record.h"

namespace dispatch {
namespace {

constexpr std::string_view kSystemPrompt =
    "You are a knowledge extraction engine. Output ONLY valid JSON arrays of triples. No explanation, no markdown "
    "fences.";

// An unset variable and one set to nothing look the same to callers. The result is a copy, so a
// later change of the environment does not touch it.
std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The chat address: a self-hosted server when asked for, else the
// deployment's hosted address. The value is lower-cased only to read the
// keywords: an address keeps its spelling (paths are case-sensitive).
std::string base_url() {
  // A non-empty CV_MEMOS_SELF_HOSTED decides the address; CV_MEMOS_ENDPOINT is read only when the
  // first is unset or empty. The result may be empty, which `smelt_text` reports before it sends
  // anything.
  const std::string self_hosted = env_or_empty("CV_MEMOS_SELF_HOSTED");
  if (self_hosted.empty()) return env_or_empty("CV_MEMOS_ENDPOINT");
  return mcp::self_hosted_endpoint(self_hosted);
}

// `CV_MEMOS_KEY`, else the deployment's key; no key is built in.
std::string credential() {
  // Order is priority: a CV_MEMOS_KEY of blanks is passed over for the default key. The value
  // found is returned untrimmed.
  for (const char* name : {"CV_MEMOS_KEY", "CV_MEMOS_DEFAULT_KEY"}) {
    const std::string value = env_or_empty(name);
    if (!base::trim(value).empty()) return value;
  }
  return "";
}

// The result is a view into the caller's text, which must outlive it.
std::string_view strip_fences(std::string_view text) {
  text = base::trim_white_space(text);
  // The longer fence has to be tried first: were the bare one removed before it, the word `json`
  // would stay in front of the array.
  if (text.starts_with("```json")) text.remove_prefix(7);
  if (text.starts_with("```")) text.remove_prefix(3);
  if (text.ends_with("```")) text.remove_suffix(3);
  return base::trim_white_space(text);
}

// Succeeds only if the model gave at least one triple, every store call worked and the totals
// could be read; triples below the threshold and duplicates are no failure. `text` must be valid
// UTF-8, because `dump()` on the request body throws otherwise.
base::Status smelt_text(const backend::Backend& graph, const std::string& text, double min_confidence) {
  if (base::trim_white_space(text).empty()) {
    return base::fail("No input text provided. Use: cvn smelt \"text\" or echo text | cvn smelt");
  }
  base::print("Smelting {} chars of prose...\n", text.size());
  const nlohmann::json body{{"add_message_on_answer", false},
                            {"conversation_id", "cg-smelt-cli"},
                            {"include_preference", false},
                            {"query", fmt::format("Question: {}\n\nCode/Data:\n{}", handlers_memory::kSmeltInstruction, text)},
                            {"stream", false},
                            {"system_prompt", kSystemPrompt},
                            {"user_id", "claude-code"}};
  const std::string base = base_url();
  if (base.empty()) {
    return base::fail("Cloud request failed: no cloud memory address is set (CV_MEMOS_ENDPOINT or CV_MEMOS_SELF_HOSTED)");
  }
  // The body goes in the request, never in a child's arguments (where any
  // user could read it and a long text would not fit).
  http_client::HttpRequest request =
      http_client::json_post(http_client::trim_trailing_slashes(base) + "/chat", body.dump(), std::chrono::seconds(120));
  const std::string key = credential();
  // The key is left out when CV_MEMOS_SELF_HOSTED is exactly `true`, and with an empty key the
  // request has no Authorization header at all.
  if (env_or_empty("CV_MEMOS_SELF_HOSTED") != "true" && !key.empty())
    request.headers.emplace_back("Authorization", fmt::format("Token {}", key));
  auto response = http_client::perform(request);
  if (!response) {
    return base::fail("Cloud request failed: {}", response.error().message());
  }
  // A refusal (a wrong key, a server error) comes with a body of its own and
  // no answer in it: read as a reply, it would be reported as a model that
  // answered no triples.
  if (response->status >= 400)
    return base::fail("Cloud request failed: HTTP status {} from {}: {}", response->status, request.url,
                      util::truncate_at_char_boundary(base::lossy_utf8(response->body), 500));
  const nlohmann::json reply = base::parse_json_or_discarded(response->body);
  if (reply.is_discarded())
    return base::fail("Invalid JSON from MemOS: {} — raw: {}", handlers_memory::json_error_text(response->body),
                      base::lossy_utf8(response->body));
  std::string answer;
  // The first of these members that is present decides, even when it is no string: `{"answer":
  // null, "text": "[]"}` leaves `answer` empty, and the bracket search below then reports it as
  // unparseable. A reply that is no object ends the same way.
  for (const char* member : {"answer", "response", "text"}) {
    if (!reply.is_object() || !reply.contains(member)) continue;
    if (reply[member].is_string()) answer = reply[member].get<std::string>();
    break;
  }
  const std::string_view cleaned = strip_fences(answer);
  // Words around the array are dropped by taking the first `[` to the last `]`: in `Here: [1] ok`
  // they are at 6 and 8, so 8 - 6 + 1 = 3 bytes, `[1]`, are kept. The `close < open` test catches
  // `] [`, where the unsigned length would wrap.
  const std::size_t open = cleaned.find('[');
  const std::size_t close = cleaned.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return base::fail("Failed to parse LLM response as JSON triples\nRaw response: {}",
                      util::truncate_at_char_boundary(answer, 500));
  }
  auto triples = store::read_smelt_triples(cleaned.substr(open, close - open + 1));
  if (!triples || triples->empty()) {
    return base::fail("No triples extracted from input");
  }
  // Taken over the whole input, so all triples of one run carry the same digest.
  const std::string digest = handlers_memory::md5_hex(text);
  std::uint64_t saved = 0, skipped = 0, failed = 0;
  for (const auto& triple : *triples) {
    // A confidence equal to the threshold passes: with a minimum of 0.5, 0.5 is stored and 0.49 is
    // not. Triples left out here enter none of the counters; `skipped` counts duplicates.
    if (triple.confidence < min_confidence) {
      base::print("  SKIP ({}) --[{}]--> ({})  conf={:.2f} [below threshold]\n", triple.subject, triple.predicate,
                  triple.object, triple.confidence);
      continue;
    }
    // Two answers in one: the outer result says whether the store call worked, the inner value
    // whether the triple was new. An error is counted and the loop goes on, so one bad triple does
    // not cost the others.
    auto stored = graph.store_insight(triple, digest);
    if (!stored) {
      base::eprint("  ERROR: {}\n", stored.error().message());
      ++failed;
    } else if (*stored) {
      base::print("  SAVE ({}) --[{}]--> ({})  conf={:.2f}\n", triple.subject, triple.predicate, triple.object,
                  triple.confidence);
      ++saved;
    } else {
      base::print("  DEDUP ({}) --[{}]--> ({})\n", triple.subject, triple.predicate, triple.object);
      ++skipped;
    }
  }
  auto stats = graph.insight_stats();
  if (!stats) return std::unexpected(stats.error());
  base::print("\nSmelted: {} saved, {} skipped\nGraph total: {} tier-1, {} tier-2, {} linked to code\n", saved, skipped,
              stats->tier1, stats->tier2, stats->links);
  // Checked after the totals are printed, so a partly failed run still shows what it saved. The
  // triples already stored are not taken back.
  if (failed > 0) return base::fail("{} of {} insights could not be stored", failed, triples->size());
  return {};
}

}  // namespace

base::Status run_smelt(const cli::cmd::Smelt& command, const cli::Args& args) {
  const std::filesystem::path root = ".";
  auto config = workspace::ProjectConfig::load_or_create(root);
  if (!config) return std::unexpected(config.error());
  auto graph = backend::Backend::connect(config->backend, root,
                                         reports::watch_config_of(root, *config, args.flush_interval_ms));
  if (!graph) return std::unexpected(graph.error());
  if (command.stats) {
    auto stats = graph->insight_stats();
    if (!stats) return std::unexpected(stats.error());
    base::print(
        "Smelt Statistics:\n  Tier 1 (high confidence, linked): {}\n  Tier 2 (medium, stored):          {}\n  Linked "
        "to code nodes:             {}\n  Total insights:                   {}\n",
        stats->tier1, stats->tier2, stats->links, stats->tier1 + stats->tier2);
    return {};
  }
  if (command.prune) {
    // `min_confidence` serves two modes: it is the storing threshold of a smelt and is handed to
    // the pruning here.
    auto pruned = graph->prune_insights(command.min_confidence, command.days);
    if (!pruned) return std::unexpected(pruned.error());
    // Read after the pruning, so that the totals describe what remains.
    auto stats = graph->insight_stats();
    if (!stats) return std::unexpected(stats.error());
    base::print("Pruned {} stale insights\nRemaining: {} tier-1, {} tier-2, {} linked\n", *pruned, stats->tier1,
                stats->tier2, stats->links);
    return {};
  }
  // Text that is not UTF-8 is refused here: the request to the model is JSON.
  auto text = main::read_command_input(command.input);
  if (!text) return std::unexpected(text.error());
  return smelt_text(*graph, *text, command.min_confidence);
}

}  // namespace dispatch
