// A small indexed project for the navigation tool tests: a few files in
// Python, Rust and JavaScript under a temp root, parsed with the real
// parser and written through the Backend into an in-memory embedded store,
// and a server state holding that Backend with its root set, so tests can
// call the handlers directly.
//
// `write_project_graph` writes the same graph into the project's own
// store (under CVN_CACHE_ROOT) for tests that serve it with `cvn mcp`.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "support/temp_dir.h"
#include "workspace/project_registry_record.h"

namespace nav_testing {

// Root-relative path ("src/payments.py") -> content.
using ProjectFiles = std::map<std::string, std::string>;

// The three-language fixture project.
const ProjectFiles& fixture_files();

// Parses every file (stored as "./" + relative path) and replaces its graph
// in the Backend; fails the calling test on a parse or store error.
void index_files(const backend::Backend& backend, const std::filesystem::path& root, const ProjectFiles& files);

class NavFixture {
 public:
  // `on_disk`: the project's graph file under the test's cache root, as a
  // server opens it, rather than a store in memory.
  explicit NavFixture(const ProjectFiles& files = fixture_files(), bool on_disk = false);

  const std::filesystem::path& root() const { return root_; }
  mcp::McpServerState& state() { return *state_; }
  backend::Backend& backend() { return *state_->backend; }
  // Writes one more file under the root (not indexed).
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

  // Stores hand-made rows (name, kind, file, zero-based rows) as the graph
  // of one file; ids are "row00", "row01", ... in the given order, so the
  // store lists them in that order.
  void add_rows(const std::string& file_path, const std::vector<backend::NodeRow>& rows);

  // Runs a handler with arguments given as JSON text.
  mcp::ToolResult call(const mcp::ToolHandler& handler, const nlohmann::json& arguments);

 private:
  testing_support::TempDir dir_;
  std::filesystem::path root_;
  std::shared_ptr<mcp::McpServerState> state_;
};

// Writes the files under `root` and their graph into the project's own
// embedded store, where `cvn mcp root` opens it; the store lives under
// $CVN_CACHE_ROOT, which the caller points at a temp folder.
void write_project_graph(const std::filesystem::path& root, const ProjectFiles& files);

// A registry entry for the project tools' tests (graph service port 6381).
inline workspace::ProjectEntry project_entry(std::string name, std::filesystem::path path, std::string graph) {
  workspace::ProjectEntry e;
  e.name = std::move(name);
  e.path = std::move(path);
  e.graph_name = std::move(graph);
  e.redis_port = 6381;
  return e;
}

}  // namespace nav_testing
