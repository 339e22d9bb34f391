// The dead-code review as the server keeps it: the project's review behind
// one mutex for the server's life, the `code_deadgame` tool that scans,
// shows, dismisses and clears it, and the reminder the tool call pipeline
// appends to other tools' answers.
//
// The review is loaded once when the server state is built; only the tool
// changes it, writing the file after every change. A holder that leaves by
// an exception marks the lock broken: from then on every action answers
// "lock poisoned" and the reminder adds nothing, since the review in memory
// may be half changed. Thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/dead_game_records.h"

namespace mcp {

struct McpServerState;
class ToolTable;

inline constexpr std::string_view kLockPoisonedText = "lock poisoned";

class SharedDeadGame {
 public:
  // Reads `<root>/.cvn/deadgame.json` once (an unreadable file: empty).
  explicit SharedDeadGame(std::filesystem::path root);
  SharedDeadGame(std::filesystem::path root, DeadGame review);

  // Runs `work` on the review under the lock; "lock poisoned" when an
  // earlier holder left by an exception.
  template <typename Work>
  auto with_review(Work&& work) -> std::expected<std::invoke_result_t<Work, DeadGame&>, std::string> {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(std::string(kLockPoisonedText));
    Unwind guard(poisoned_);
    if constexpr (std::is_void_v<std::invoke_result_t<Work, DeadGame&>>) {
      work(review_);
      return {};
    } else {
      return work(review_);
    }
  }

  const std::filesystem::path& root() const { return root_; }

 private:
  class Unwind {
   public:
    explicit Unwind(bool& poisoned) : poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
    ~Unwind() {
      if (std::uncaught_exceptions() > exceptions_) poisoned_ = true;
    }
    Unwind(const Unwind&) = delete;
    Unwind& operator=(const Unwind&) = delete;

   private:
    bool& poisoned_;
    int exceptions_;
  };

  std::filesystem::path root_;
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  DeadGame review_;        // guarded by mutex_
};

// What one scan counted.
struct ScanCounts {
  std::uint64_t dead_code = 0;
  std::uint64_t hotspots = 0;
  std::uint64_t large_functions = 0;
};

// What a scan reads: the graph's functions and methods (in all_nodes'
// order; rows of other types are passed over) and its CALLS edges (other
// relations are passed over), with the ids of functions that run though no
// call edge ends at them (an override, a special method, a framework's
// callback) as the dead-code analysis above this layer judges them. That
// analysis reads these rows anyway, so the scan takes them from it rather
// than reading the whole graph a second time.
struct ScanGraph {
  std::vector<backend::NodeRow> nodes;
  std::vector<backend::EdgeRow> edges;
  std::unordered_set<std::string> runs_without_call;
};
// Reads the scan's graph; the error text of a failed read.
using ReadScanGraph = std::function<std::expected<ScanGraph, std::string>(McpServerState&)>;

// The scan's rules over graph rows: keeps the dismissed findings
// (renumbered from 1), drops the rest, sets scanned_at and adds what the
// three rules find. A function in `runs_without_call` is no dead code.
// Pure apart from the review.
ScanCounts scan_dead_game(DeadGame& review, const std::vector<backend::NodeRow>& nodes,
                          const std::vector<backend::EdgeRow>& edges, std::uint64_t now_secs,
                          const std::unordered_set<std::string>& runs_without_call = {});

// The most findings a scan's answer lists. A large tree's scan finds tens
// of thousands (the full report of one was 1.5 MB): past this the answer
// is the counts and the first page by severity, and says how to read on.
inline constexpr std::uint64_t kScanAnswerFindings = 50;

// The `code_deadgame` tool: text or error text.
std::expected<std::string, std::string> handle_code_deadgame(McpServerState& state, const nlohmann::json& arguments,
                                                             const ReadScanGraph& read_scan_graph = {});

// The tool call pipeline's notice after another tool's answer: the
// unreviewed findings once per server, else the missing-scan hint once;
// "" when there is nothing to say, no review or a broken lock.
std::string dead_code_reminder(McpServerState& state);

// Puts `code_deadgame` in the table.
void register_deadgame_tool(ToolTable& table, ReadScanGraph read_scan_graph = {});

}  // namespace mcp
