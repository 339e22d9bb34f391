#include "conductor/feature_planning.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode_class.h"
#include "conductor/git_helpers.h"
#include "conductor/worktree_graph.h"
#include "memory/embedder_choice.h"
#include "memory/text_provider.h"
#include "parse/code_records.h"
#include "parse/line_base.h"

namespace conductor {
namespace {

// A suggestion holds a row, as code nodes store it, whatever base its
// node's type keeps (a table or an environment variable its one-based line).
std::int64_t row_of(std::int64_t stored, std::string_view node_type) {
  return graph::stored_row(graph::display_line(stored, node_type));
}

// (No "/target/": the graph holds a target/ folder only when it is source,
// as Linux's drivers/target; the index leaves Cargo's and Maven's out.)
constexpr std::string_view kExcludedParts[] = {"/out/", "/dist/", "/node_modules/", "/.cvn/"};

bool excluded(std::string_view file) {
  return std::any_of(std::begin(kExcludedParts), std::end(kExcludedParts),
                     [&](std::string_view part) { return file.find(part) != std::string_view::npos; });
}

std::uint64_t callers_or_zero(const backend::Backend& graph, std::string_view name) {
  auto count = direct_dependent_count(graph, name);
  return count ? *count : 0;
}

float cosine(const std::vector<float>& query, const std::vector<float>& stored) {
  const std::size_t n = query.size();
  if (n == 0 || stored.size() < n) return 0;
  float dot = 0, nq = 0, ns = 0;
  for (std::size_t i = 0; i < n; ++i) {
    dot += query[i] * stored[i];
    nq += query[i] * query[i];
    ns += stored[i] * stored[i];
  }
  if (nq == 0 || ns == 0) return 0;
  return dot / (std::sqrt(nq) * std::sqrt(ns));
}

std::vector<Suggestion> semantic_phase(const backend::Backend& graph, std::string_view feature, std::size_t limit) {
  auto embedder = embeddings::embedder_from_env();
  if (!embedder || !*embedder) return {};
  std::string model = (*embedder)->model_name();
  auto stored_count = graph.embedding_count(model);
  if (!stored_count || *stored_count <= 0) return {};
  auto query = (*embedder)->embed_batch({std::string(feature)});
  if (!query || query->empty()) return {};
  auto stored = graph.load_embeddings(model);
  if (!stored) return {};
  std::vector<std::pair<float, std::size_t>> scored;
  for (std::size_t i = 0; i < stored->size(); ++i) scored.emplace_back(cosine(query->front(), (*stored)[i].vector), i);
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Suggestion> found;
  for (const auto& [similarity, index] : scored) {
    if (found.size() >= limit) break;
    auto meta = graph.symbol_meta((*stored)[index].symbol_id);
    if (!meta || !*meta || excluded((*meta)->file_path)) continue;
    std::uint64_t callers = callers_or_zero(graph, (*meta)->name);
    found.push_back({(*meta)->name, (*meta)->file_path, row_of((*meta)->start_line, (*meta)->node_type), similarity,
                     fmt::format("semantic match ({:.2f}); {} caller(s)", similarity, callers)});
  }
  return found;
}

std::vector<std::string> feature_tokens(std::string_view feature) {
  std::vector<std::string> tokens;
  std::string lower = base::ascii_lower(feature);
  std::string current;
  auto flush = [&] {
    if (current.size() >= 3) tokens.push_back(current);
    current.clear();
  };
  for (std::size_t at = 0; at < lower.size();) {
    std::size_t length = std::max<std::size_t>(1, base::utf8_sequence_length(lower, at));
    char32_t c = base::decode_utf8(lower, at, length);
    if (base::is_alphanumeric(c)) {
      current.append(lower, at, length);
    } else {
      flush();
    }
    at += length;
  }
  flush();
  return tokens;
}

bool names_no_symbol(std::string_view name) {
  if (name.find_first_of("{;(") != std::string_view::npos) return true;
  // "Heir::extends::Base" records a class's base; the class is its own node.
  if (parser::is_inheritance_marker(name)) return true;
  for (std::size_t at = 0; at < name.size();) {
    std::size_t length = std::max<std::size_t>(1, base::utf8_sequence_length(name, at));
    if (base::is_white_space(base::decode_utf8(name, at, length))) return true;
    at += length;
  }
  return false;
}

// Whether `text` holds `lower` (lower case) once the text's ASCII letters
// are lowered: what ascii_lower(text).find(lower) says, without a copy.
bool holds_lowered(std::string_view text, std::string_view lower) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), lower.begin(), lower.end(),
                     [&](char a, char b) { return fold(a) == b; }) != text.end();
}

base::Result<std::vector<Suggestion>> keyword_phase(const backend::Backend& graph, std::string_view feature,
                                                    std::size_t limit) {
  std::vector<std::string> tokens = feature_tokens(feature);
  if (tokens.empty()) return std::vector<Suggestion>{};
  struct Candidate {
    std::string name, file;
    std::int64_t line = 0;
    double score = 0;
  };
  std::vector<Candidate> candidates;
  // One symbol of a file is one location, however many nodes bear its name:
  // the first in id order. Whether a node matches follows from its name
  // and file alone, so only matching ones need remembering. The nodes are
  // scanned, never all held: a large tree's graph has millions (2.1 GB and
  // most of the time when they were listed whole).
  std::set<std::pair<std::string, std::string>, std::less<>> seen;
  auto scanned = graph.scan_all_nodes([&](const backend::NodeView& node) {
    int a = 0, b = 0;
    for (const auto& token : tokens) {
      a += holds_lowered(node.name, token);
      b += holds_lowered(node.file_path, token);
    }
    if (a == 0 && b == 0) return;
    if (names_no_symbol(node.name) || excluded(node.file_path)) return;
    if (!seen.emplace(std::string(node.name), std::string(node.file_path)).second) return;
    candidates.push_back(
        {std::string(node.name), std::string(node.file_path), row_of(node.start_line, node.node_type), 2.0 * a + b});
  });
  if (!scanned) return base::fail(scanned.error());
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& x, const auto& y) { return x.score > y.score; });
  if (candidates.size() > 3 * limit) candidates.resize(3 * limit);
  std::vector<Suggestion> found;
  for (auto& candidate : candidates) {
    std::uint64_t callers = callers_or_zero(graph, candidate.name);
    found.push_back({candidate.name, std::move(candidate.file), candidate.line,
                     candidate.score + 0.3 * static_cast<double>(std::min<std::uint64_t>(callers, 10)),
                     fmt::format("matches the feature; {} caller(s)", callers)});
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.score > y.score; });
  if (found.size() > limit) found.resize(limit);
  return found;
}

// Runs the model off the calling thread and waits for it.
std::optional<std::string> ask_model(const std::shared_ptr<const text_provider::TextProvider>& provider,
                                     std::string system, std::string user) {
  auto reply = std::async(std::launch::async, [provider, system = std::move(system), user = std::move(user)] {
    return provider->generate(system, user);
  });
  auto result = reply.get();
  if (!result) return std::nullopt;
  return *result;
}

}  // namespace

base::Result<std::vector<Suggestion>> suggest_locations(const std::filesystem::path& root, std::string_view feature,
                                                        std::size_t limit) {
  auto head = head_sha(root);
  auto graph = open_worktree_graph({"repo", root, head ? *head : std::string(), false});
  if (!graph) return base::fail(graph.error());
  auto semantic = semantic_phase(graph->backend, feature, limit);
  if (!semantic.empty()) return semantic;
  return keyword_phase(graph->backend, feature, limit);
}

base::Result<std::string> plan_feature(const std::filesystem::path& root, std::string_view feature) {
  auto suggestions = suggest_locations(root, feature, 8);
  if (!suggestions) return base::fail(suggestions.error());
  std::string context;
  for (std::size_t i = 0; i < suggestions->size(); ++i) {
    const Suggestion& s = (*suggestions)[i];
    // People read "file:line" one-based; the graph stores rows.
    std::int64_t shown = graph::display_line(s.line);
    std::optional<std::string> excerpt;
    if (i <= 3) excerpt = read_file_lines(root, s.file, s.line, 25);
    if (excerpt) {
      context += fmt::format("\n### `{}` \u2014 {}:{}\n```\n{}\n```\n", s.symbol, s.file, shown, *excerpt);
    } else {
      context += fmt::format("- `{}`  ({}:{})\n", s.symbol, s.file, shown);
    }
  }
  if (base::trim_white_space(context).empty()) context = "(no closely-related code found)";
  auto provider = text_provider::from_env();
  if (!provider) {
    return fmt::format(
        "# Plan: {}\n\n_No LLM provider configured (set CV_TEXT_PROVIDER). Here is the relevant existing code, "
        "ranked:_\n\n{}\n",
        feature, context);
  }
  std::string system =
      "You are a senior engineer planning a change in an EXISTING codebase. Use ONLY the real code locations "
      "provided as context \u2014 do not invent files or symbols. Output a concise, concrete implementation plan in "
      "markdown: numbered steps, each naming the exact file/symbol to change or add and what to reuse. End with "
      "risks to watch.";
  std::string user = fmt::format(
      "Feature request: {}\n\nRelevant existing code (ranked by relevance):\n{}\n\nWrite the implementation plan.",
      feature, context);
  auto reply = ask_model(provider, system, user);
  if (!reply) {
    return fmt::format("# Plan: {}\n\n_LLM unavailable \u2014 relevant existing code, ranked:_\n\n{}\n", feature,
                       context);
  }
  return fmt::format("# Plan: {}\n\n{}", feature, base::trim_white_space(*reply));
}

Subtask default_subtask(std::string_view feature) {
  return Subtask{std::string(feature), fmt::format("Implement: {}", feature), {}, {}};
}

std::vector<Subtask> subtasks_from_reply(std::string_view reply, std::size_t maximum) {
  std::size_t open = reply.find('[');
  std::size_t close = reply.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || open >= close) return {};
  auto parsed = read_subtasks(reply.substr(open, close - open + 1));
  if (!parsed) return {};
  std::vector<Subtask> kept;
  for (auto& subtask : *parsed) {
    if (base::trim_white_space(subtask.title).empty()) continue;
    if (kept.size() >= maximum) break;
    kept.push_back(std::move(subtask));
  }
  return kept;
}

base::Result<std::vector<Subtask>> decompose_feature(const std::filesystem::path& root, std::string_view feature,
                                                     std::size_t maximum) {
  auto suggestions = suggest_locations(root, feature, 14);
  if (!suggestions) return base::fail(suggestions.error());
  std::string context;
  for (const auto& s : *suggestions) {
    if (!context.empty()) context += '\n';
    context += fmt::format("- `{}` ({})", s.symbol, s.file);
  }
  auto fallback = std::vector<Subtask>{default_subtask(feature)};
  auto provider = text_provider::from_env();
  if (!provider) return fallback;
  std::string system = fmt::format(
      "You split a software feature into at most {} INDEPENDENT subtasks that separate agents can do in parallel "
      "WITHOUT editing the same symbols (so they never collide). Use ONLY the provided real files/symbols. Each "
      "subtask's `symbols` MUST be disjoint from the others'. Reply with ONLY a JSON array, no prose, no code "
      "fences: [{{\"title\":\"...\",\"description\":\"...\",\"files\":[\"...\"],\"symbols\":[\"...\"]}}]",
      maximum);
  std::string user = fmt::format(
      "Feature: {}\n\nRelevant existing code:\n{}\n\nReturn the JSON array of independent subtasks.", feature, context);
  auto reply = ask_model(provider, system, user);
  if (!reply) return fallback;
  auto subtasks = subtasks_from_reply(*reply, maximum);
  if (subtasks.empty()) return fallback;
  return subtasks;
}

}  // namespace conductor
