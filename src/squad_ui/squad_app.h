// The squad dashboard's whole state, `SquadApp`, owned by the dashboard's
// one thread: what it shows (roster, run-log summaries, the focused agent's
// views), which input or overlay has the keys, and the actions the keys
// lead to. Background work (added agents, the merge dialog's check) reaches
// it only through the notice channel and the dialog's slot.
//
// app_state.cpp: create, refresh, loads, states and chat toasts;
// key_handler.cpp: keys and the command palette; actions.cpp: run, stop,
// add, groups; merge_actions.cpp: the merge dialog; theme_actions.cpp: the
// theme commands.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conductor/escalation.h"
#include "conductor/squad_routines.h"
#include "squad_ui/merge_dialog.h"
#include "squad_ui/notice_channel.h"
#include "squad_ui/run_log.h"
#include "squad_ui/styled.h"
#include "terminal/keys.h"

namespace squad_tui {

using KeyPress = terminal::KeyEvent;
using terminal::Key;

enum class ViewMode { Transcript, Diff, Tree, Group };
enum class InputMode {
  Normal, Prompt, Broadcast, Palette, NewAgent, NewRepo, Search, ThemePicker, GroupPicker, MergeConfirm
};
// Gone: the agent's tmux window closed in a live session (its program
// ended or was killed), which `cvn squad ls` calls dead.
enum class AgentState { Running, NeedsYou, Done, Failed, Idle, Gone, Stopped };

struct PaletteCommand {
  std::string_view name;
  std::string_view description;
};
extern const std::array<PaletteCommand, 13> kPaletteCommands;
// The commands whose name starts with the query, byte for byte, in order.
std::vector<PaletteCommand> palette_matches(std::string_view query);

// The text of the line's spans contains `search`, both lower-cased (an
// empty search matches nothing).
bool line_matches(std::string_view search, const StyledLine& line);

// What the panel drawing keeps between frames (agent_panel.cpp).
struct PanelMemo;

struct SquadApp {
  std::filesystem::path root;
  std::optional<MergeDialog> merge;
  NoticeChannel notices;
  std::string session;
  std::vector<squad::SwarmAgent> agents;
  // The live tmux session's windows; none when the session is down or
  // lists none (agents then run headless, or not at all).
  std::optional<std::vector<std::string>> open_windows;
  bool session_live = false;
  std::vector<squad::Escalation> escalations;
  std::string run_mode;
  bool master_mode = false;
  std::string branch;
  std::map<std::string, AgentStats> stats;
  std::size_t focus = 0;
  std::optional<std::string> loaded_agent;
  ViewMode view = ViewMode::Transcript;
  std::vector<TranscriptEvent> transcript;
  std::string diff_text;
  std::vector<StyledLine> tree_lines;
  std::vector<StyledLine> group_lines;
  std::string focused_status;
  // After a failed run: the agent program's last words in its log.
  std::string failure_line;
  std::size_t scroll = 0;
  InputMode mode = InputMode::Normal;
  std::string input;
  std::optional<std::string> pending_task;
  std::string palette_query;
  std::size_t palette_sel = 0;
  std::string search;
  std::size_t search_hit = 0;
  std::size_t search_hits = 0;
  bool search_dirty = false;
  std::size_t theme_sel = 0;
  std::string theme_at_open;
  std::vector<std::filesystem::path> groups;
  std::size_t group_sel = 0;
  std::optional<std::string> toast;
  std::optional<std::string> update_available;
  std::int64_t chat_seen_ts = 0;
  std::uint64_t ticks = 0;
  bool needs_clear = false;
  bool quit = false;
  // Run-log folds kept between refreshes (always equal to fresh parses).
  std::shared_ptr<RunLogCache> logs = std::make_shared<RunLogCache>();
  // Grows whenever a load changes the data of a view, so the drawing can
  // keep the lines it built from them until they change.
  std::uint64_t view_version = 0;
  std::shared_ptr<PanelMemo> panel_memo;

  // State and refresh.
  static SquadApp create(const std::filesystem::path& root);
  void refresh();
  void load_focused();
  AgentState agent_state(const squad::SwarmAgent& agent) const;
  void poll_chat_toast();
  // Every text sent through the notice channel, the last one staying.
  void drain_notices();

  // Keys.
  void handle_key(const KeyPress& key);
  void run_palette_command();

  // Actions.
  void focus_next();
  void focus_prev();
  void run_focused();
  void stop_focused();
  void submit_new_agent();
  void init_repo_and_add();
  void spawn_add_agent(const std::string& task);
  void open_groups();
  void switch_group();

  // Merge dialog.
  void open_merge();
  void merge_focused();
  void poll_merge_check();
  void close_merge();

  // Themes.
  void theme_command();
  void apply_picked_theme();

 private:
  void submit_message();
  bool has_focus() const { return focus < agents.size(); }
};

// The board of the group chat, as the Group view shows it.
std::vector<StyledLine> group_board(const std::filesystem::path& root);

}  // namespace squad_tui
