// A project under a temp folder for the refactoring tool tests: files
// written under `root()`, optionally parsed with the real parser into an
// in-memory embedded store, and a server state holding that Backend, so
// tests call the handlers directly and read the files back.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace refactor_testing {

using Files = std::map<std::string, std::string>;

class RefactorFixture {
 public:
  RefactorFixture(std::initializer_list<Files::value_type> files, bool indexed = false)
      : RefactorFixture(Files(files), indexed) {}
  explicit RefactorFixture(const Files& files = {}, bool indexed = false) : root_(dir_.path() / "project") {
    std::filesystem::create_directories(root_);
    for (const auto& [rel, content] : files) write(rel, content);
    state_ = std::make_shared<mcp::McpServerState>();
    state_->root = root_;
    state_->session_id = "test-session";
    auto store = datalog_store::DatalogStore::open_in_memory();
    EXPECT_TRUE(store) << store.error().one_line();
    state_->backend =
        std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
    if (indexed) index(files);
  }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& outside() const { return dir_.path(); }
  mcp::McpServerState& state() { return *state_; }

  void write(const std::string& rel, const std::string& content) const {
    const std::filesystem::path path = root_ / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(root_ / rel); }

  // Parses each source file (stored as "./" + rel) into the store; files
  // the parser does not take (documents) are left out.
  void index(const Files& files) {
    for (const auto& [rel, content] : files) {
      auto parsed = parser::parse_source_file("./" + rel, content);
      if (!parsed) continue;
      auto written = state_->backend->replace_file_graph(graph::build_file_graph(*parsed));
      ASSERT_TRUE(written) << written.error().one_line();
    }
  }

  template <typename Handler>
  mcp::ToolResult call(Handler handler, const nlohmann::json& arguments) {
    return handler(*state_, arguments);
  }

 private:
  testing_support::TempDir dir_;
  std::filesystem::path root_;
  std::shared_ptr<mcp::McpServerState> state_;
};

// The JSON document after the separator line of a report.
inline nlohmann::json report_document(const std::string& text) {
  const std::string rule = "\u2500\u2500\u2500";
  size_t at = text.find(rule);
  if (at == std::string::npos) return nullptr;
  at = text.find('\n', at);
  return nlohmann::json::parse(text.substr(at + 1), nullptr, false);
}

}  // namespace refactor_testing
