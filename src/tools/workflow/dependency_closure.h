// `code_closure` and `code_compat_check`: what a symbol needs at run time
// (the symbols it calls, imports, uses as types, extends and implements,
// followed breadth first to a depth), and whether another project already
// has those needs, for porting code between projects.
//
// Both read the embedded store only (the graph service refuses); every
// name from the caller reaches a script through
// `datalog_store::quote_string`. The walk and the check hold the read side
// of the Backend lock while they query.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "store/datalog_store.h"
#include "tools/workflow/dependency_closure_records.h"

namespace closure {

// The language of a path by its extension ("rs" → "rust", …; "unknown"
// for anything else and for no extension).
std::string language_of_path(std::string_view path);

// The language a project file was parsed in: a ".h" header that reads as
// C++ (the parser's own test, on the file under `project`) is "cpp", not
// "c"; every other file is language_of_path's. One closure asks once per
// file.
class FileLanguages {
 public:
  explicit FileLanguages(std::filesystem::path project) : project_(std::move(project)) {}
  const std::string& of(const std::string& path);

 private:
  std::filesystem::path project_;
  std::map<std::string, std::string, std::less<>> known_;
};

// The walk from every node named `root`, at most `depth` edges deep, at
// most `node_cap` nodes listed (0: 200); the store's error ends it.
// `project` is the folder whose files the store's paths name.
base::Result<workflow::DependencyClosure> dependency_closure(datalog_store::DatalogStore& store,
                                                            const std::filesystem::path& project, std::string_view root,
                                                            std::uint64_t depth, std::uint64_t node_cap);
std::string render_closure(const workflow::DependencyClosure& closure);

struct CompatDep {
  std::string name;
  std::string kind;
  std::string language;
  std::optional<std::string> target_kind;  // satisfied entries only
  bool satisfied = false;
};

struct CompatReport {
  std::string root;
  std::string language;
  std::vector<std::string> target_languages;
  std::vector<CompatDep> satisfied;
  std::vector<CompatDep> missing;
  std::string verdict;
  bool language_match = false;
};

base::Result<CompatReport> check_compat(datalog_store::DatalogStore& store, const std::filesystem::path& project,
                                        const workflow::DependencyClosure& closure);
std::string render_compat(const CompatReport& report);

}  // namespace closure

namespace handlers_conductor {

mcp::ToolResult code_closure(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult code_compat_check(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& context);

}  // namespace handlers_conductor
