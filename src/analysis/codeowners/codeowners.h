// CODEOWNERS files: their rules (a path pattern and the owners named on its
// line), the owners of one path (the last matching rule wins), and the index
// pass that ties each owned file to `owner` nodes with OWNED_BY edges.
//
// Patterns match as policy patterns do (analysis/policy/path_glob.h),
// compiled once per rule. Pure apart from `load` and `owned_by_pass`, which
// read the file once per root into a process-wide cache. Thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/policy/path_glob.h"
#include "parse/code_records.h"

namespace codeowners {

struct CodeownersRule {
  std::string pattern;
  std::vector<std::string> owners;  // in line order, possibly empty
  policy::PathGlob glob{pattern};
};

// Where a CODEOWNERS file is looked for, in order, relative to the root.
inline constexpr std::string_view kCodeownersCandidates[] = {"CODEOWNERS", ".github/CODEOWNERS", "docs/CODEOWNERS",
                                                            ".gitlab/CODEOWNERS"};

// Each line cut at its first "#" and split at white space: the first token
// is the pattern, the later tokens holding an "@" (handles and e-mail
// addresses) its owners. A pattern alone still makes a rule.
std::vector<CodeownersRule> parse(std::string_view text);

// The owners of the last rule matching the (normalised) path; empty when
// none matches or that rule names nobody.
std::vector<std::string> owners_for(std::string_view path, const std::vector<CodeownersRule>& rules);

// The root's rules, read once per process.
std::vector<CodeownersRule> load(const std::filesystem::path& project_root);

// For the indexing road: one `owner` node and one OWNED_BY edge from the
// file's FILE node per owner of `file_path` (the FILE node's own path).
std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> owned_by_pass(
    std::string_view file_path, const std::filesystem::path& project_root);

}  // namespace codeowners
