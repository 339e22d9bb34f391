// The merge dialog of one agent branch: its preview (target, commits ahead,
// git's trial merge, memories that would fold in, whether the worktree is
// retired), the semantic pre-merge check running on a thread of its own and
// answering once through a `GateSlot`, and the report of a merge attempt.
// The dashboard holds at most one; the actions that open it and merge are
// `SquadApp` methods (merge_actions.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace squad_tui {

struct GateRunning {};
struct GateClean {};
struct GateConflicts {
  std::uint64_t count = 0;
  std::string reason;
};
struct GateUnavailable {
  std::string text;
};
using MergeGateState = std::variant<GateRunning, GateClean, GateConflicts, GateUnavailable>;

// The check's answer: (conflict count, first reason) or an error text.
using GateAnswer = std::variant<std::pair<std::uint64_t, std::optional<std::string>>, std::string>;

// A one-shot slot shared by the check thread and the dialog. The sending
// end marks the slot closed when it goes away, answered or not, so the
// dialog can tell "still working" from "ended without an answer"; the
// receiving end marks it when the dialog lets go, and a later send is
// dropped.
struct GateSlotState {
  std::mutex lock;
  std::optional<GateAnswer> answer;
  bool sender_closed = false;
  bool receiver_closed = false;
};

class GateSlot {
 public:
  class Sender;
  class Receiver;
  static std::pair<Sender, Receiver> make();

  class Sender {
   public:
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender&&) = delete;
    ~Sender();
    void send(GateAnswer answer);

   private:
    friend class GateSlot;
    explicit Sender(std::shared_ptr<GateSlotState> state) : state_(std::move(state)) {}
    std::shared_ptr<GateSlotState> state_;
  };

  class Receiver {
   public:
    Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
    Receiver& operator=(Receiver&& other) noexcept;
    ~Receiver();
    // The answer when one came (taken out of the slot).
    std::optional<GateAnswer> try_take();
    // The sending end is gone and no answer is waiting.
    bool sender_gone() const;

   private:
    friend class GateSlot;
    explicit Receiver(std::shared_ptr<GateSlotState> state) : state_(std::move(state)) {}
    void close();
    std::shared_ptr<GateSlotState> state_;
  };
};

struct MergeDialog {
  std::string branch;
  std::string worktree;
  std::string title;
  std::string window;
  std::string default_branch;
  std::string current_branch;
  bool into_current = false;
  std::uint64_t ahead = 0;
  std::optional<std::uint64_t> conflict_files;
  std::uint64_t memories = 0;
  bool dirty = false;
  MergeGateState gate = GateRunning{};
  std::optional<GateSlot::Receiver> gate_rx;
  std::uint32_t gate_rounds = 0;
  bool override_armed = false;
  std::optional<std::vector<std::string>> result_lines;
  bool result_ok = false;

  const std::string& target() const { return into_current ? current_branch : default_branch; }
  // Chooses target 0 (the default branch) or 1 (the root's branch), reads
  // the preview figures for it again and restarts the check.
  void set_target(const std::filesystem::path& root, int which);
  // Starts the semantic check anew on a detached thread.
  void start_check(const std::filesystem::path& root);
  // Collects the check's answer, once per loop pass.
  void poll_check();
  // Lets go of the texts and the slot; a check still running then finds
  // nobody to answer to.
  void drop();
};

// Passes without an answer after which the check counts as timed out.
inline constexpr std::uint32_t kGateRoundLimit = 50;

// `git rev-list --count base..head`, 0 on any failure.
std::uint64_t ahead_count(const std::filesystem::path& repo, const std::string& base, const std::string& head);
// Nothing when git's trial merge of head into base is clean, else the
// number of conflicting files (at least 1).
std::optional<std::uint64_t> merge_tree_conflicts(const std::filesystem::path& repo, const std::string& base,
                                                  const std::string& head);
// The branch checked out in `folder` ("HEAD" when detached), or nothing.
std::optional<std::string> current_branch(const std::filesystem::path& folder);

}  // namespace squad_tui
