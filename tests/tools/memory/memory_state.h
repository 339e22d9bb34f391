// A server state for the memory tools' tests: a project folder and a HOME of
// the test's own, an embedded in-memory graph, and no cloud memory unless
// the test points the state at a fake service.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "mcp/server_state.h"
#include "store/datalog_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace memory_testing {

class MemoryState {
 public:
  MemoryState() {
    std::filesystem::create_directories(root());
    std::filesystem::create_directories(home());
    env_.set("HOME", home().string());
    env_.set("CV_DISABLE_LLM_CLASSIFY", "1");
    env_.set("OLLAMA_URL", "http://127.0.0.1:9");  // a closed port: no model answers
    env_.unset("CVN_MEMORY_SCOPE");
    env_.unset("CVN_GRAPH_SCOPE");
    env_.unset("CV_MEMOS_PREFER");
    env_.unset("CV_SESSION_CAPTURE");
    state_ = std::make_shared<mcp::McpServerState>();
    state_->root = root();
    auto store = datalog_store::DatalogStore::open_in_memory();
    if (store)
      state_->backend =
          std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  }

  std::filesystem::path root() const { return dir_.path() / "project"; }
  std::filesystem::path home() const { return dir_.path() / "home"; }
  mcp::McpServerState& state() { return *state_; }
  testing_support::ScopedEnv& env() { return env_; }

  // Cloud memory at a fake service.
  void hosted_cloud(const std::string& url, const std::string& key = "k-123") {
    state_->memory.endpoint = url;
    state_->memory.key = key;
    state_->memory.self_hosted = false;
  }
  void self_hosted_cloud(const std::string& url) {
    state_->memory.endpoint = url;
    state_->memory.key.reset();
    state_->memory.self_hosted = true;
  }

 private:
  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
  std::shared_ptr<mcp::McpServerState> state_;
};

}  // namespace memory_testing
