// Compiler and linter output reduced to one entry per diagnostic, each
// tied to the graph symbol that encloses the reported line.
//
// Two formats: "cargo-json" (cargo's --message-format=json lines) and
// "line-based" (file:line:column:message). An entry starts with its icon,
// "❌" for an error, "⚠️" for a warning, "ℹ️" for anything else, and
// carries " in {name} ({KIND})" when a symbol encloses it; the build tool
// reads the broken symbol names back from that suffix.
//
// Compiler lines count from one and compiler paths are whatever the tool
// printed; the graph stores zero-based rows and "./"-rooted paths, so the
// locator converts both before it compares. It works on the server's kept
// node list, narrowed to the matching files first, and answers exactly
// what a scan of every node in list order gives.
//
// A locator reads an immutable node list: safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/graph_snapshot_nodes.h"
#include "mcp/server_state.h"

namespace handlers_build {

class SymbolLocator {
 public:
  SymbolLocator(std::shared_ptr<const mcp::SnapshotNodes> nodes, std::filesystem::path root);

  // "{name} ({kind})" of the innermost symbol whose range holds the
  // one-based `line` of `file`, or none. A node matches when its stored
  // path ends with the given one or the given one ends with it (text, not
  // path components; an empty given path matches every node). FILE nodes
  // and the analysis passes' blocks and variables are never named: they
  // would always win as the innermost. Ties keep the earlier node.
  std::optional<std::string> enclosing(std::string_view file, std::int64_t line) const;
  // The same answer from a scan of every node, the files not narrowed.
  std::optional<std::string> enclosing_by_scan(std::string_view file, std::int64_t line) const;

 private:
  struct Query;
  Query query_for(std::string_view file, std::int64_t line) const;

  std::shared_ptr<const mcp::SnapshotNodes> nodes_;
  std::filesystem::path root_;
};

// The locator of the server's current node list, read on first use and
// kept for the rest of the call; a failed read leaves every suffix off.
class LazySymbols {
 public:
  explicit LazySymbols(mcp::McpServerState& state) : state_(state) {}
  std::optional<std::string> enclosing(std::string_view file, std::int64_t line);

 private:
  mcp::McpServerState& state_;
  bool loaded_ = false;
  std::optional<SymbolLocator> locator_;
};

using SymbolLookup = std::function<std::optional<std::string>(std::string_view file, std::int64_t line)>;

// The entries of an output text in the named format ("cargo-json",
// "tsc" or "line-based"; any other name gives none), in output order.
std::vector<std::string> parse_diagnostics(std::string_view text, std::string_view mode, const SymbolLookup& lookup);

// The symbol name of an entry's " in {name} (" suffix, or none.
std::optional<std::string> broken_symbol_name(std::string_view entry);

// "file:line[:column…]" read as a location (a test's panic line); none
// when the second field is not a line number.
struct SourceLocation {
  std::string file;
  std::int64_t line = 0;
};
std::optional<SourceLocation> parse_location(std::string_view text);

}  // namespace handlers_build
