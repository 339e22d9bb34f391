/*
 * Scores a task's text against fixed keyword tables and reports the domains that come close enough
 * to the strongest one. The constructor turns the tables around into an index from keyword to
 * domains, with a list of the distinct keywords beside it. `analyze` looks each word up in the
 * index, then scans it for every listed keyword, and gathers the scores in a local table. Keywords
 * must be lower case and free of white space, because they are matched against lowered text split
 * at white space.
 */
#include "agent/domain_analyzer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.h"
#include "base/unicode_lower.h"

namespace agent {
namespace {

struct DomainTable {
  std::string_view name;
  std::vector<std::string_view> keywords;
};

// A keyword may stand in several tables: "component" counts for both architecture and uiux. The
// array size is written in the return type and again in the static, and both must follow a change
// in the number of tables.
const std::array<DomainTable, 8>& domain_tables() {
  static const std::array<DomainTable, 8> tables{{
      {"architecture",
       {"architect", "design", "pattern", "structure", "module", "layer", "component", "system", "microservice",
        "monolith"}},
      {"security",
       {"security", "auth", "authentication", "authorization", "encrypt", "password", "token", "jwt", "oauth",
        "vulnerability", "attack", "injection", "xss", "csrf"}},
      {"database",
       {"database", "db", "sql", "query", "table", "schema", "migration", "index", "orm", "postgres", "mysql", "mongo",
        "redis", "join", "transaction"}},
      {"api",
       {"api", "rest", "graphql", "endpoint", "route", "http", "request", "response", "grpc", "websocket", "swagger",
        "openapi"}},
      {"performance",
       {"performance", "optimize", "speed", "slow", "fast", "cache", "memory", "cpu", "latency", "throughput",
        "benchmark", "profile"}},
      {"testing",
       {"test", "testing", "unit", "integration", "e2e", "mock", "stub", "coverage", "assert", "spec", "fixture"}},
      {"devops",
       {"deploy", "deployment", "ci", "cd", "pipeline", "docker", "kubernetes", "k8s", "container", "infrastructure",
        "terraform", "ansible"}},
      {"uiux",
       {"ui", "ux", "frontend", "component", "button", "form", "style", "css", "layout", "responsive", "accessibility",
        "a11y"}},
  }};
  return tables;
}

struct Score {
  std::string domain;
  float score = 0;
  std::vector<std::string> words;
};

// The amount is added on every call but the word is listed once: "cache cache" gives performance
// 2.0 and the single word "cache".
void add_to(std::vector<Score>& table, const std::string& domain, float amount, std::string_view word) {
  auto entry = std::find_if(table.begin(), table.end(), [&](const Score& s) { return s.domain == domain; });
  if (entry == table.end()) entry = table.insert(table.end(), Score{domain, 0, {}});
  entry->score += amount;
  if (std::find(entry->words.begin(), entry->words.end(), word) == entry->words.end())
    entry->words.emplace_back(word);
}

}  // namespace

DomainAnalyzer::DomainAnalyzer() {
  for (const auto& table : domain_tables()) {
    for (std::string_view keyword : table.keywords) {
      // A repeated keyword gains another domain but no second place in `keywords_`; otherwise the
      // scan in `analyze` would count it twice.
      auto [entry, added] = keyword_index_.try_emplace(std::string(keyword));
      if (added) keywords_.emplace_back(keyword);
      entry->second.emplace_back(table.name);
    }
  }
}

std::vector<Domain> DomainAnalyzer::analyze(const AgentTask& task) const {
  // The spaces keep the last word of one part from fusing with the first of the next. The
  // `replace` handler stops `dump` from throwing on invalid UTF-8.
  const std::string text =
      base::to_lower_unicode(task.name) + " " + base::to_lower_unicode(task.description) + " " +
      base::to_lower_unicode(task.input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  std::vector<Score> table;
  for (std::string_view word : base::split_white_space(text)) {
    if (auto exact = keyword_index_.find(std::string(word)); exact != keyword_index_.end())
      for (const auto& domain : exact->second) add_to(table, domain, 1.0f, word);
    // Punctuation stays on the words, so "sql," earns database only 0.5, while "authentication"
    // earns security 1.5: 1.0 for itself and 0.5 for "auth". Compact input such as
    // `{"db":"redis"}` is one word containing two keywords.
    for (const auto& keyword : keywords_) {
      if (word == keyword || word.find(keyword) == std::string_view::npos) continue;
      for (const auto& domain : keyword_index_.at(keyword)) add_to(table, domain, 0.5f, word);
    }
  }
  float top = 0.0f;
  for (const auto& entry : table) top = std::max(top, entry.score);
  std::vector<Domain> domains;
  for (auto& entry : table) {
    // The best domain gets exactly 1. Beside a top score of 6.0, a score of 0.5 gives about 0.083
    // and is dropped, while 1.0 gives about 0.167 and stays.
    float confidence = top > 0.0f ? entry.score / top : 0.0f;
    if (confidence >= min_confidence_) domains.push_back(Domain{entry.domain, confidence, std::move(entry.words)});
  }
  return domains;
}

}  // namespace agent
