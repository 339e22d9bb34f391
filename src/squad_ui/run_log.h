// Reading an agent's headless run log (`.conductor/agents/<window>.log`,
// one stream-json event per line) three ways: a summary for the agent list
// (`AgentStats`), the transcript of the focused agent and its tree view.
//
// All three are folds over the log's lines, so `RunLogCache` can keep each
// log's fold up to its last complete line and, when the log only grew, feed
// it the new lines alone; what it gives always equals a fresh parse of the
// whole text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "squad_ui/styled.h"

namespace squad_tui {

struct AgentStats {
  std::string activity;  // "done", "error", "calling <category>", "thinking" or empty
  std::uint64_t tokens = 0;
  double cost_usd = 0;
  std::uint64_t turns = 0;
  std::set<std::string> files;  // full paths the editing tools touched
  friend bool operator==(const AgentStats&, const AgentStats&) = default;
};

struct TranscriptEvent {
  enum class Kind { UserText, AssistantText, Started, Activity, Result };
  Kind kind = Kind::Started;
  std::string text;  // empty for Result
  bool ok = true;    // Result only
  friend bool operator==(const TranscriptEvent&, const TranscriptEvent&) = default;
};

AgentStats summarize_run_log(std::string_view log);
std::vector<TranscriptEvent> parse_transcript(std::string_view log);
std::vector<StyledLine> build_tree(std::string_view log);

// The last line near the end of the log that is no event and comes after
// every event: what the agent program wrote besides its event stream, such
// as the reason a run failed before it began ("not logged in"). Empty when
// there is none or the log cannot be read.
std::string last_plain_line(const std::filesystem::path& log);

// Two spaces per depth level, then "<icon> <name>" in the colour.
StyledLine tree_line(int depth, std::string_view icon, std::string_view name, Colour colour);

// The activity word of one "tool_use" content item.
std::string activity_word(const nlohmann::json& item);

// The folds behind the three readings; `feed` takes one raw line.
struct StatsFold {
  AgentStats stats;
  void feed(std::string_view line);
  AgentStats finish() const { return stats; }
};
struct TranscriptFold {
  std::vector<TranscriptEvent> events;
  void feed(std::string_view line);
  std::vector<TranscriptEvent> finish() const { return events; }
};
struct TreeFold {
  // The theme slot of a line, so that kept lines take the theme in force
  // when they are drawn, as a fresh parse would.
  enum class Slot { Red, Green, Blue, Ink, Faint, Muted };
  struct Entry {
    int depth;
    std::string icon;
    std::string text;
    Slot slot;
  };
  // A turn is one reply of the model: its content arrives as several
  // "assistant" lines sharing the message's id.
  std::uint64_t turns = 0, calls = 0;
  std::string last_message_id;
  // The results' own turn counts (what the header shows), and the turns
  // seen since the last result.
  std::uint64_t result_turns = 0, turns_since_result = 0;
  bool counted_by_results = false;
  std::map<std::string, std::uint64_t> categories;
  std::set<std::string> touched;
  std::vector<Entry> events;
  void feed(std::string_view line);
  std::vector<StyledLine> finish() const;
};

// Per-log folds kept between refreshes, keyed by path and checked by size
// and modification time. A log that grew is read from where the last
// reading ended after its last 256 bytes there are found unchanged; any
// other change reads it whole. Thread-safe: each entry has its own lock.
class RunLogCache {
 public:
  AgentStats stats(const std::filesystem::path& log);
  std::vector<TranscriptEvent> transcript(const std::filesystem::path& log);
  std::vector<StyledLine> tree(const std::filesystem::path& log);

 private:
  template <typename Fold>
  struct Entry {
    std::mutex lock;
    bool valid = false;
    std::uintmax_t size = 0;
    std::int64_t mtime = 0;
    std::uintmax_t complete_end = 0;  // bytes up to and including the last "\n"
    std::string check;                // the 256 bytes before complete_end
    std::string tail;                 // the bytes after complete_end
    Fold fold;                        // fed every line before complete_end
  };
  template <typename Fold>
  auto read(std::map<std::string, std::shared_ptr<Entry<Fold>>>& entries, const std::filesystem::path& log);

  std::mutex map_lock_;
  std::map<std::string, std::shared_ptr<Entry<StatsFold>>> stats_;
  std::map<std::string, std::shared_ptr<Entry<TranscriptFold>>> transcripts_;
  std::map<std::string, std::shared_ptr<Entry<TreeFold>>> trees_;
};

}  // namespace squad_tui
