// See provenance_pass.h.
#include "index/provenance_pass.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "index/stored_path.h"
#include "parse/file_graph.h"
#include "snapshot/edit_history_files.h"

namespace provenance {

namespace {

using FileMarks = std::map<std::string, std::set<std::string>>;

// Turns the agent entries of a project's provenance log into author nodes and edges for one file.
// The lookup asks a process-wide cache for the project's map from stored path to agent names, and
// the cache parses the log again when its modification time differs from the one kept. Maps are
// handed out as shared pointers to const, so a caller's map stays valid while another thread
// replaces the entry.
struct CacheEntry {
  std::int64_t modified = 0;
  std::shared_ptr<const FileMarks> marks;
};

class AgentMarkCache {
 public:
  std::shared_ptr<const FileMarks> marks_for(const std::filesystem::path& root) {
    const std::string key = root.string();
    const std::filesystem::path log = snapshot::provenance_file(root);
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(log, ec);
    // An unreadable time counts as 0, so the empty result for a missing log is cached too.
    const std::int64_t modified =
        ec ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    {
      std::shared_lock read(mutex_);
      auto it = entries_.find(key);
      if (it != entries_.end() && it->second.modified == modified) return it->second.marks;
    }
    // Built with no lock held: threads that miss together may each parse the log, and the last
    // store stays.
    auto marks = std::make_shared<FileMarks>();
    if (auto text = base::read_state_file(root, log.filename())) {
      for (const auto& entry : snapshot::read_provenance_log(*text)) {
        if (entry.author_type != "agent" || entry.agent.empty()) continue;
        for (const auto& file : entry.files) (*marks)[indexing::stored_path_form(file, root)].insert(entry.agent);
      }
    }
    std::unique_lock write(mutex_);
    // The time was taken before the text was read, so a log written in between is seen as changed
    // at the next call.
    entries_[key] = {modified, marks};
    return marks;
  }

 private:
  std::shared_mutex mutex_;
  std::map<std::string, CacheEntry> entries_;
};

AgentMarkCache& cache() {
  static AgentMarkCache instance;
  return instance;
}

}  // namespace

std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> read_agent_marks(
    std::string_view file_path, const std::filesystem::path& root) {
  std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> out;
  const auto marks = cache().marks_for(root);
  auto it = marks->find(indexing::stored_path_form(file_path, root));
  if (it == marks->end()) return out;
  const std::string file_id = graph::node_id(file_path, parser::NodeKind::File, file_path);
  for (const std::string& agent : it->second) {
    parser::CodeNode node;
    // The id holds the agent alone, so files by one agent share one author id.
    node.id = fmt::format("author:agent:{}", agent);
    node.name = agent;
    node.node_type = "author";
    node.file_path = std::string(file_path);
    out.first.push_back(std::move(node));
    parser::CodeEdge edge;
    edge.source = file_id;
    edge.target = fmt::format("author:agent:{}", agent);
    edge.target_name = agent;
    edge.relation = parser::EdgeRelation::AuthoredBy;
    out.second.push_back(std::move(edge));
  }
  return out;
}

}  // namespace provenance
