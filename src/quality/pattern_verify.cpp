// See pattern_verify.h.
#include "quality/pattern_verify.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/output.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "quality/pattern_pass.h"
#include "store/value_decoding.h"

namespace pattern_reasoning {
namespace {

using datalog_store::DatalogStore;

// The words here and the searches in read_reply belong together: that function looks for
// "confirm", "refute" and "confidence" in the lowercased reply, so renaming a label or verdict
// here means changing it there as well.
constexpr std::string_view kSystemText =
    "You verify whether a single code type implements a specific software design pattern. Decide strictly from the "
    "code provided. Reply with exactly:\nVERDICT: confirm|refute\nCONFIDENCE: <0.0-1.0>\nREASON: <one sentence>";

// The result goes into the user prompt right after the pattern's name. Names are matched exactly,
// including case; an unlisted one gets the general last sentence, so the prompt is still complete.
std::string_view description_of(std::string_view pattern) {
  if (pattern == "Builder") return "constructs an object step-by-step via chained setters and a terminal build()/finish().";
  if (pattern == "Factory")
    return "creates objects through an abstraction (returns an interface/trait object), choosing a concrete impl.";
  if (pattern == "Strategy") return "holds a single swappable behaviour behind an interface and delegates to it.";
  if (pattern == "Observer")
    return "maintains a collection of listeners and notifies them on events (subscribe + notify).";
  if (pattern == "Singleton") return "guarantees a single shared instance with global access.";
  if (pattern == "GodObject") return "an anti-pattern: one type with too many responsibilities/dependencies.";
  return "a software design pattern.";
}

// One question for the model. For a stored instance, id, span, source and evidence_json come from
// its row and near stays empty. For a near miss it is the other way round: near holds the signals
// found and those four stay empty.
struct Candidate {
  bool near_miss = false;
  std::string pattern, anchor;
  std::vector<std::string> near;
  std::string type_name, excerpt;
  std::string id, span, source, evidence_json;
};

// The first `count` code points of the text.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; at < text.size() && taken < count; ++taken) {
    std::size_t length = base::utf8_sequence_length(text, at);
    // A sequence length of 0 means the byte starts no valid sequence; it then counts as one
    // character, because without a step of at least 1 the position would stand still.
    at += length == 0 ? 1 : length;
  }
  return text.substr(0, at);
}

// The whole text must be one number without an exponent: "0.85" gives 0.85, while "1.2.3" stops
// after "1.2" and gives nullopt.
std::optional<double> whole_decimal(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Unset gives nullopt, set but empty gives an empty string. The callers' parsing rejects the empty
// string, so both leave the default in place.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string_view ltrim(std::string_view text) { return base::trim_leading_white_space(text); }

base::Result<datalog::QueryResult> read(DatalogStore& store, std::string_view script) {
  return store.run_script(script, datalog::Mode::ReadOnly);
}

}  // namespace

// Starts from the defaults of VerifyLimits and replaces a limit only when its variable parses
// completely. A malformed value is ignored without a message.
VerifyLimits verify_limits() {
  VerifyLimits limits;
  if (auto max = env_text("CV_PATTERNS_VERIFY_MAX")) {
    std::string_view digits = base::trim_white_space(*max);
    // std::from_chars accepts no leading plus, so one is removed first: "+30" reads as 30, while
    // "++30" fails the digit check.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t value = 0;
    bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for 64 bits sets the error code, so it keeps the default rather than
    // wrapping round.
    if (all_digits && error == std::errc() && end == digits.data() + digits.size()) limits.max_candidates = value;
  }
  if (auto refute = env_text("CV_PATTERNS_VERIFY_REFUTE_MAX_CONF")) {
    std::string_view text = base::trim_white_space(*refute);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) limits.refute_max_confidence = value;
  }
  return limits;
}

// True when the text, after leading white space, begins with the word and no letter or digit
// follows directly. With "no", the texts "no" and "no, it only stores data" match, but "not sure"
// and "nobody" don't. The comparison is case-sensitive, so read_reply passes lowercased text.
bool starts_with_word(std::string_view text, std::string_view word) {
  std::string_view rest = ltrim(text);
  if (!rest.starts_with(word)) return false;
  rest.remove_prefix(word.size());
  if (rest.empty()) return true;
  std::size_t length = base::utf8_sequence_length(rest, 0);
  if (length == 0) return true;  // a stray byte is no letter
  // Static, so the pattern is compiled once, on the first call that gets this far.
  static const base::Regex letter_or_digit = *base::Regex::compile("^[\\p{L}\\p{N}]");
  return !letter_or_digit.is_match(rest.substr(0, length));
}

// Searches the entire reply rather than parsing lines, so replies that miss the requested format
// can still count. "yes" and "no" count only in quotes or as the first word, since they turn up
// inside ordinary words and sentences.
ReadReply read_reply(std::string_view reply) {
  const std::string t = base::to_lower_unicode(reply);
  const bool refute = t.find("refute") != std::string::npos || t.find("\"no\"") != std::string::npos ||
                      t.find("not a ") != std::string::npos || starts_with_word(t, "no");
  const bool confirm = t.find("confirm") != std::string::npos || t.find("\"yes\"") != std::string::npos ||
                       starts_with_word(t, "yes");
  ReadReply read;
  // Signs of both verdicts cancel out: a reply that echoes "confirm|refute" is Unclear, as is one
  // with neither.
  read.verdict = confirm && !refute ? Verdict::Confirm : refute && !confirm ? Verdict::Refute : Verdict::Unclear;
  if (auto last = t.rfind("confidence"); last != std::string::npos) {
    // Takes the first run of digits and dots after the last "confidence"; 10 is the length of that
    // word. "confidence: 0.85" gives 0.85, whereas "confidence: 95%" gives 95, which is out of
    // range and leaves the default of ReadReply.
    std::string_view after = std::string_view(t).substr(last + 10);
    auto is_number_char = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    auto first = std::find_if(after.begin(), after.end(), is_number_char);
    auto end = std::find_if_not(first, after.end(), is_number_char);
    if (first != end) {
      auto value = whole_decimal(std::string_view(&*first, static_cast<std::size_t>(end - first)));
      if (value && *value >= 0.0 && *value <= 1.0) read.confidence = *value;
    }
  }
  // Taken from the start of the original reply, with its case kept, and not from the REASON line
  // alone.
  read.reason = std::string(base::trim_white_space(first_characters(reply, 200)));
  return read;
}

// Appends to the existing evidence, so earlier entries survive; text that isn't a JSON array is
// replaced by an empty one. The verdict is fixed because verify_candidates calls this for
// confirmed candidates only.
std::string llm_evidence(std::string_view evidence, const std::vector<std::string>& near, std::string_view reason,
                         double confidence) {
  nlohmann::json array = base::parse_json_or_discarded(evidence);
  if (!array.is_array()) array = nlohmann::json::array();
  if (!near.empty()) array.push_back({{"near", near}});
  nlohmann::json llm = {{"reason", std::string(reason)}, {"verdict", "confirm"}};
  llm["confidence"] = std::isfinite(confidence) ? nlohmann::json(confidence) : nlohmann::json(nullptr);
  array.push_back({{"llm", llm}});
  // The replace handler substitutes invalid UTF-8; the default handler would throw on it, and the
  // reason is free text from a model.
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The result follows the order of names, not that of the set.
std::vector<std::string> present_signals(const std::vector<std::string>& names, const std::set<std::string>& held) {
  std::vector<std::string> present;
  for (const std::string& name : names)
    if (held.contains(name)) present.push_back(name);
  return present;
}

// Returns the type's name and its source text. Without a node both are empty; with a node whose
// file isn't in files, only the excerpt is.
std::pair<std::string, std::string> candidate_source(const std::optional<AnchorNode>& node, const FileTexts& files) {
  if (!node) return {};
  std::string excerpt;
  if (auto file = files.find(node->file_path); file != files.end()) {
    const auto& lines = file->second.lines();
    bool first = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto row = static_cast<std::int64_t>(i);
      // Rows count from 0 and both ends are included: start_line 4 and end_line 6 select the fifth
      // to seventh lines.
      if (row < node->start_line || row > node->end_line) continue;
      if (!first) excerpt += '\n';
      excerpt += lines[i];
      // A flag rather than a test for an empty excerpt, so that a blank first line keeps its line
      // break.
      first = false;
    }
  }
  return {node->name, std::string(first_characters(excerpt, 2000))};
}

// Gathers stored instances of low confidence and near misses, asks the model about each up to the
// cap, and writes every answer to the store at once. A failed read counts as no rows. A failed
// write ends the call with its error, and changes made for earlier candidates stay.
base::Result<VerifyStats> verify_candidates(DatalogStore& store, const FileTexts& files,
                                            const text_provider::TextProvider& provider, const VerifyLimits& limits) {
  std::map<std::string, std::set<std::string>> signals_of;
  if (auto rows = read(store, "?[a, s] := *cg_signal{node_id: a, signal: s}"))
    for (const auto& row : rows->rows) {
      auto node = datalog_store::text_cell(row, 0);
      auto signal = datalog_store::text_cell(row, 1);
      if (node && signal) signals_of[*node].insert(*signal);
    }
  std::map<std::string, AnchorNode> nodes;
  if (auto rows = read(store, "?[id, name, fp, sl, el] := *code_node{id, name, file_path: fp, start_line: sl, "
                              "end_line: el}"))
    for (const auto& row : rows->rows)
      if (auto id = datalog_store::text_cell(row, 0))
        nodes[*id] = {datalog_store::text_or_empty(row, 1), datalog_store::text_or_empty(row, 2),
                      datalog_store::int_or_zero(row, 3), datalog_store::int_or_zero(row, 4)};
  // Pairs that already have an instance, whatever its confidence, so that none of them is raised
  // again as a near miss.
  std::set<std::pair<std::string, std::string>> instances;
  if (auto rows = read(store, "?[p, a] := *cg_pattern_instance{pattern: p, anchor_node: a}"))
    for (const auto& row : rows->rows)
      instances.emplace(datalog_store::text_or_empty(row, 0), datalog_store::text_or_empty(row, 1));

  auto source_of = [&](const std::string& anchor) {
    auto found = nodes.find(anchor);
    return candidate_source(found == nodes.end() ? std::nullopt : std::optional<AnchorNode>(found->second), files);
  };

  std::vector<Candidate> work;
  if (auto rows = read(store, fmt::format("?[id, p, a, ev, span, src] := *cg_pattern_instance{{id, pattern: p, "
                                          "anchor_node: a, confidence: c, evidence_json: ev, span, source: src}}, c "
                                          "<= {}",
                                          four_decimals(limits.refute_max_confidence))))
    for (const auto& row : rows->rows) {
      Candidate candidate;
      candidate.id = datalog_store::text_or_empty(row, 0);
      candidate.pattern = datalog_store::text_or_empty(row, 1);
      candidate.anchor = datalog_store::text_or_empty(row, 2);
      candidate.evidence_json = datalog_store::text_or_empty(row, 3);
      candidate.span = datalog_store::text_or_empty(row, 4);
      candidate.source = datalog_store::text_or_empty(row, 5);
      std::tie(candidate.type_name, candidate.excerpt) = source_of(candidate.anchor);
      work.push_back(std::move(candidate));
    }

  std::vector<Candidate> near_misses;
  for (const auto& [node, held] : signals_of) {
    auto near = [&](std::string pattern, std::vector<std::string> names) {
      Candidate candidate;
      candidate.near_miss = true;
      candidate.pattern = std::move(pattern);
      candidate.anchor = node;
      candidate.near = std::move(names);
      near_misses.push_back(std::move(candidate));
    };
    auto observer =
        present_signals({"holds_observer_collection", "has_register_method", "has_notify_method"}, held);
    // Exactly two of the three signals make a near miss; one is too few, and a type with all three
    // isn't asked about here.
    if (observer.size() == 2 && !instances.contains({"Observer", node})) near("Observer", observer);
    if (held.contains("name_ends_builder") && !held.contains("has_build_terminal") &&
        !instances.contains({"Builder", node}))
      near("Builder", {"name_ends_builder"});
    if (held.contains("name_contains_factory") && !instances.contains({"Factory", node}))
      near("Factory", {"name_contains_factory"});
  }
  // Orders by pattern first, so when the cap cuts the list, Builder candidates come before Factory
  // and Observer ones. Stored instances are already in work and go ahead of them all.
  std::sort(near_misses.begin(), near_misses.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.pattern, a.anchor, a.near) < std::tie(b.pattern, b.anchor, b.near);
  });
  for (Candidate& candidate : near_misses) {
    std::tie(candidate.type_name, candidate.excerpt) = source_of(candidate.anchor);
    work.push_back(std::move(candidate));
  }

  VerifyStats stats;
  for (std::size_t i = 0; i < work.size(); ++i) {
    // With 25 candidates and a cap of 20, the loop stops at index 20 and reports 5 skipped. A cap
    // of 0 skips everything without a model call.
    if (i == limits.max_candidates) {
      stats.skipped = work.size() - limits.max_candidates;
      base::eprint("[patterns] verify: {} candidate(s) skipped (cap={})\n", stats.skipped, limits.max_candidates);
      break;
    }
    const Candidate& candidate = work[i];
    const std::string user = fmt::format(
        "Pattern: {} \u2014 {}\nType: {}\n\nSource:\n```\n{}\n```\n\nDoes `{}` implement the {} pattern?",
        candidate.pattern, description_of(candidate.pattern), candidate.type_name, candidate.excerpt,
        candidate.type_name, candidate.pattern);
    auto reply = provider.generate(std::string(kSystemText), user, 200);
    if (!reply) {
      ++stats.errors;
      continue;
    }
    const ReadReply read = read_reply(*reply);
    // An unclear answer is treated like a failed call: it counts as an error and the store is left
    // as it was.
    if (read.verdict == Verdict::Unclear) {
      ++stats.errors;
      continue;
    }
    if (candidate.near_miss) {
      // There is no row to remove for a refuted near miss, so it changes neither the store nor the
      // counters.
      if (read.verdict == Verdict::Refute) continue;
      // The id is built from pattern and anchor, so the same near miss gets the same id in each
      // run. The model's confidence is capped: 0.95 is stored as 0.85, 0.6 stays 0.6.
      InstanceRow row{fmt::format("LlmVerify::{}::{}", candidate.pattern, candidate.anchor), candidate.pattern,
                      candidate.anchor, std::min(read.confidence, 0.85),
                      llm_evidence("[]", candidate.near, read.reason, read.confidence), "", "llm/verify"};
      if (auto put = put_instances(store, {row}); !put) return std::unexpected(put.error());
      ++stats.confirmed;
    } else if (read.verdict == Verdict::Confirm) {
      // Keeps the row's id, span and source. Confidence becomes a fixed 0.9, and the model's own
      // figure is recorded only in the evidence.
      InstanceRow row{candidate.id, candidate.pattern, candidate.anchor, 0.9,
                      llm_evidence(candidate.evidence_json, {}, read.reason, read.confidence), candidate.span,
                      candidate.source};
      if (auto put = put_instances(store, {row}); !put) return std::unexpected(put.error());
      ++stats.kept;
    } else {
      // A refuted stored instance is deleted by its id.
      auto removed = store.execute(
          fmt::format("?[id] <- [[{}]] :rm cg_pattern_instance {{id}}", literal(candidate.id)));
      if (!removed) return std::unexpected(removed.error());
      ++stats.refuted;
    }
  }
  return stats;
}

}  // namespace pattern_reasoning
