// A stand-in for the def-use analysis in the taint tests: fixed pairs per
// source text, filtered by function name as the real analysis filters, so
// each fixture states exactly the pairs its code has.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "analysis/taint/def_use_input.h"
#include "analysis/taint/taint_analysis.h"

namespace taint_testing {

using taint::DefUseEdge;

class FixedDefUse {
 public:
  void add(std::string source, std::vector<DefUseEdge> edges) { by_source_->emplace(std::move(source), std::move(edges)); }

  // Counts calls, so tests can see one extraction per file.
  std::size_t calls() const { return *calls_; }

  taint::DefUseAnalysis analysis() const {
    return [by_source = by_source_, calls = calls_](std::string_view source, parser::Language,
                                                    std::optional<std::string_view> function) {
      ++*calls;
      auto found = by_source->find(std::string(source));
      if (found == by_source->end()) return std::vector<DefUseEdge>{};
      return function ? taint::edges_of_function(found->second, *function) : found->second;
    };
  }

 private:
  std::shared_ptr<std::map<std::string, std::vector<DefUseEdge>>> by_source_ =
      std::make_shared<std::map<std::string, std::vector<DefUseEdge>>>();
  std::shared_ptr<std::size_t> calls_ = std::make_shared<std::size_t>(0);
};

// "kind variable Lsource -> sink at Lsink in function", one text per lead.
inline std::vector<std::string> lead_rows(const std::vector<taint::TaintFinding>& findings) {
  std::vector<std::string> rows;
  for (const auto& f : findings)
    rows.push_back(fmt::format("{} {} L{} -> {} at L{} in {}", f.kind, f.variable, f.source_line, f.sink,
                               f.sink_line, f.function));
  return rows;
}

}  // namespace taint_testing
