// Values that are costly to build or to find out and never change while
// their owner lives: the compiled patterns of route extraction, the texts of
// numeric option defaults, and three probes of a project folder.
//
// The patterns and default texts are process-wide and built on first use.
// The probes belong to an owner (the MCP server's project state, the marker
// store) that keeps a ProjectProbes; each probe runs once per owner.
//
// Thread-safety: when several threads read an empty value at once, exactly
// one builds it and the others wait for it; later reads take no lock.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/regex.h"

namespace base {

// Each pattern cell holds the compiled pattern, or no pattern when it failed
// to compile; callers treat no pattern as one that matches nothing.

// The HTTP methods list of a route declaration: `methods = [...]`, group 1
// the text between the brackets.
const std::optional<Regex>& route_methods_pattern();
// One method name inside that list.
const std::optional<Regex>& method_name_pattern();
// A route decorator `@app.route("/path", ...)` with the path in double,
// single or back quotes: group 1 the path, group 2 the rest of the arguments
// up to the closing parenthesis.
const std::optional<Regex>& route_decorator_pattern();

// The default texts of the command line's numeric options, each formatted
// from its number (so "0.9" is the shortest text of the 32-bit float 0.9).
struct OptionDefaultTexts {
  std::string zero;         // unsigned 0
  std::string four;         // unsigned 4
  std::string five;         // unsigned 5
  std::string nine_tenths;  // 32-bit float 0.9
};
const OptionDefaultTexts& option_default_texts();

// Facts about a project folder, each found out once by a child process on
// its first read, in the folder passed then; later reads return that first
// answer whatever folder they pass. A folder that later becomes a repository
// or gains TypeScript files is noticed only by a new owner.
class ProjectProbes {
 public:
  ProjectProbes() = default;
  ProjectProbes(const ProjectProbes&) = delete;
  ProjectProbes& operator=(const ProjectProbes&) = delete;

  // `git rev-parse --short HEAD`: its standard output, trimmed, whatever the
  // exit status (empty outside a repository); empty when git cannot run.
  const std::string& head_short_hash(const std::filesystem::path& dir) const;
  // `git rev-parse --git-dir` ends with status 0.
  bool is_git_repository(const std::filesystem::path& dir) const;
  // `rg --files` with the globs of typed_source_globs() lists anything;
  // false when rg cannot run.
  bool has_typed_source_files(const std::filesystem::path& dir) const;

 private:
  mutable std::once_flag head_once_;
  mutable std::string head_short_hash_;
  mutable std::once_flag git_once_;
  mutable bool is_git_repository_ = false;
  mutable std::once_flag typed_once_;
  mutable bool has_typed_source_files_ = false;
};

// The file names (rg globs) of the languages whose written types
// code_type_usages reads from the syntax tree: TypeScript, Python, C, C++.
const std::vector<std::string>& typed_source_globs();

}  // namespace base
