// Every key of every dashboard mode and the command palette; see squad_app.h.
#include "squad_ui/squad_app.h"

#include "base/text.h"
#include "squad/chat_log.h"
#include "squad_ui/squad_ops.h"
#include "squad_ui/theme.h"

namespace squad_tui {

// run_palette_command compares against these names, so a new or renamed entry needs a matching
// branch there, and the array size changes with the count. The order matters too: "group" stands
// before "groups", so typing "group" and Enter picks the former.
const std::array<PaletteCommand, 13> kPaletteCommands = {{
    {"run", "run the focused agent"},
    {"add", "add a new agent to the squad"},
    {"stop", "stop the focused agent"},
    {"diff", "show the focused agent's diff"},
    {"log", "show the focused agent's transcript"},
    {"broadcast", "send one message to every agent"},
    {"group", "show the live group chat board"},
    {"groups", "switch to another squad group"},
    {"safe", "run mode → plan only (agents propose)"},
    {"auto", "run mode → autonomous (agents apply)"},
    {"theme", "apply ~/.cvn/theme.toml (edit that file to customize)"},
    {"refresh", "reload state now"},
    {"quit", "exit the dashboard"},
}};

// A case-sensitive prefix match in table order: an empty query keeps the whole table, "s" keeps
// stop and safe. palette_sel is an index into this list, not into the table.
std::vector<PaletteCommand> palette_matches(std::string_view query) {
  std::vector<PaletteCommand> kept;
  for (const auto& command : kPaletteCommands)
    if (command.name.starts_with(query)) kept.push_back(command);
  return kept;
}

namespace {

// Removes the last whole UTF-8 character.
void pop_character(std::string& text) {
  if (text.empty()) return;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte. For "é", bytes C3 A9, it moves
  // from A9 to C3 and erases both; cutting one byte would leave invalid UTF-8.
  size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.erase(at);
}

void push_character(std::string& text, char32_t ch) { base::append_utf8(text, ch); }

// Home sets scroll to SIZE_MAX; a plain addition on the next Up would wrap to 0 and jump to the
// other end.
std::size_t saturating_add(std::size_t value, std::size_t step) {
  return value > SIZE_MAX - step ? SIZE_MAX : value + step;
}

std::size_t saturating_sub(std::size_t value, std::size_t step) { return value < step ? 0 : value - step; }

}  // namespace

// Wraps from the last agent to the first. The scroll offset belonged to the previous agent's text,
// so it is reset before load_focused reads the new one.
void SquadApp::focus_next() {
  if (agents.empty()) return;
  focus = (focus + 1) % agents.size();
  scroll = 0;
  load_focused();
}

void SquadApp::close_merge() {
  if (merge) merge->drop();
  merge.reset();
  mode = InputMode::Normal;
}

// The current mode decides what a key means; each case returns, so a key that changes the mode is
// not handled a second time in the new one.
void SquadApp::handle_key(const KeyPress& key) {
  const bool is_char = key.key == Key::Char;
  const char32_t ch = is_char ? key.ch : 0;
  switch (mode) {
    case InputMode::Normal: {
      if (is_char && key.ctrl && ch == 'f') {
        mode = InputMode::Search;
        search.clear();
        search_hit = 0;
        // Set although the new term is empty, because the hits of an earlier search are now out of
        // date.
        search_dirty = true;
        return;
      }
      if (is_char && key.ctrl && ch == 'c') {
        quit = true;
        return;
      }
      // Pressing the key of the view already shown goes back to the transcript: g in Tree gives
      // Transcript, G in Tree gives Group.
      auto switch_view = [&](ViewMode target) {
        view = view == target ? ViewMode::Transcript : target;
        scroll = 0;
        load_focused();
      };
      switch (key.key) {
        case Key::Tab: focus_next(); return;
        case Key::BackTab: focus_prev(); return;
        // scroll counts away from the end of the content, so Up adds, End is 0 and Home is the
        // largest value.
        case Key::Up: scroll = saturating_add(scroll, 1); return;
        case Key::Down: scroll = saturating_sub(scroll, 1); return;
        case Key::PageUp: scroll = saturating_add(scroll, 10); return;
        case Key::PageDown: scroll = saturating_sub(scroll, 10); return;
        case Key::Home: scroll = SIZE_MAX; return;
        case Key::End: scroll = 0; return;
        case Key::Enter: mode = InputMode::Prompt; return;
        // Enter in Search mode keeps the term for n and N; Esc here is what finally drops it.
        case Key::Esc:
          if (!search.empty()) {
            search.clear();
            search_hit = 0;
            search_hits = 0;
            search_dirty = false;
          }
          return;
        default: break;
      }
      if (!is_char) return;
      if (ch >= '1' && ch <= '9') {
        std::size_t index = static_cast<std::size_t>(ch - '1');
        if (index < agents.size()) {
          focus = index;
          scroll = 0;
          load_focused();
        }
        return;
      }
      switch (ch) {
        case 'j': focus_next(); return;
        case 'k': focus_prev(); return;
        // Unlike switch_view, d goes to Diff only from the transcript; from Tree or Group it goes
        // back to the transcript.
        case 'd': view = view == ViewMode::Transcript ? ViewMode::Diff : ViewMode::Transcript;
                  scroll = 0;
                  load_focused();
                  return;
        case 'g': switch_view(ViewMode::Tree); return;
        case 'G': switch_view(ViewMode::Group); return;
        case 'P': open_groups(); return;
        case 'b': mode = InputMode::Broadcast; input.clear(); return;
        case 'a': mode = InputMode::NewAgent; input.clear(); return;
        case 'i': mode = InputMode::Prompt; return;
        case '/': mode = InputMode::Palette; palette_query.clear(); palette_sel = 0; return;
        case 'r': run_focused(); return;
        case 's': stop_focused(); return;
        case 'm': open_merge(); return;
        case 'n':
          if (!search.empty() && search_hits > 0) {
            search_hit = (search_hit + 1) % search_hits;
            search_dirty = true;
          }
          return;
        case 'N':
          if (!search.empty() && search_hits > 0) {
            // Adding search_hits - 1 steps back without going below zero: from hit 0 of 5, (0 + 4)
            // % 5 is 4. The test above also keeps the modulo from dividing by zero.
            search_hit = (search_hit + search_hits - 1) % search_hits;
            search_dirty = true;
          }
          return;
        case 'q': quit = true; return;
        default: return;
      }
    }
    case InputMode::Prompt:
    case InputMode::Broadcast:
    case InputMode::NewAgent:
    case InputMode::NewRepo: {
      if (is_char) {
        push_character(input, ch);
      } else if (key.key == Key::Backspace) {
        pop_character(input);
      } else if (key.key == Key::Enter) {
        // mode must still be unchanged here: submit_message reads it to tell a broadcast from a
        // prompt.
        if (mode == InputMode::NewAgent)
          submit_new_agent();
        else if (mode == InputMode::NewRepo)
          init_repo_and_add();
        else
          submit_message();
      } else if (key.key == Key::Esc) {
        if (mode == InputMode::NewRepo) pending_task.reset();
        input.clear();
        mode = InputMode::Normal;
      }
      return;
    }
    case InputMode::Palette: {
      if (is_char) {
        push_character(palette_query, ch);
        // The edited query gives another list, in which the old index could be past the end.
        palette_sel = 0;
      } else if (key.key == Key::Backspace) {
        pop_character(palette_query);
        palette_sel = 0;
      } else if (key.key == Key::Up) {
        palette_sel = saturating_sub(palette_sel, 1);
      } else if (key.key == Key::Down) {
        std::size_t n = palette_matches(palette_query).size();
        // Stops at the last match instead of wrapping; with no match, n - 1 would underflow.
        if (n > 0) palette_sel = std::min(palette_sel + 1, n - 1);
      } else if (key.key == Key::Enter) {
        run_palette_command();
      } else if (key.key == Key::Esc) {
        mode = InputMode::Normal;
        palette_query.clear();
        palette_sel = 0;
      }
      return;
    }
    case InputMode::Search: {
      if (is_char) {
        push_character(search, ch);
        search_hit = 0;
        search_dirty = true;
      } else if (key.key == Key::Backspace) {
        pop_character(search);
        search_hit = 0;
        search_dirty = true;
      } else if (key.key == Key::Down) {
        if (search_hits > 0) {
          search_hit = (search_hit + 1) % search_hits;
          search_dirty = true;
        }
      } else if (key.key == Key::Up) {
        if (search_hits > 0) {
          search_hit = (search_hit + search_hits - 1) % search_hits;
          search_dirty = true;
        }
      } else if (key.key == Key::Enter) {
        mode = InputMode::Normal;
        if (search.empty()) {
          search_hit = 0;
          search_hits = 0;
          search_dirty = false;
        }
      } else if (key.key == Key::Esc) {
        mode = InputMode::Normal;
        search.clear();
        search_hit = 0;
        search_hits = 0;
        search_dirty = false;
      }
      return;
    }
    case InputMode::ThemePicker: {
      const std::size_t n = THEME_NAMES.size();
      // The highlighted theme takes effect at once; Esc undoes that by reloading, and Enter hands
      // over to apply_picked_theme.
      auto preview = [&] {
        Theme::set_current(THEME_NAMES[theme_sel]);
        needs_clear = true;
      };
      if (key.key == Key::Down || (is_char && ch == 'j')) {
        theme_sel = (theme_sel + 1) % n;
        preview();
      } else if (key.key == Key::Up || (is_char && ch == 'k')) {
        theme_sel = (theme_sel + n - 1) % n;
        preview();
      } else if (key.key == Key::Enter) {
        apply_picked_theme();
      } else if (key.key == Key::Esc || (is_char && ch == 'q')) {
        Theme::reload_current();
        mode = InputMode::Normal;
        needs_clear = true;
      }
      return;
    }
    case InputMode::GroupPicker: {
      const std::size_t n = groups.size();
      if (key.key == Key::Down || (is_char && ch == 'j')) {
        if (n > 0) group_sel = (group_sel + 1) % n;
      } else if (key.key == Key::Up || (is_char && ch == 'k')) {
        if (n > 0) group_sel = (group_sel + n - 1) % n;
      } else if (key.key == Key::Enter) {
        switch_group();
      } else if (key.key == Key::Esc || (is_char && ch == 'q')) {
        mode = InputMode::Normal;
      }
      return;
    }
    case InputMode::MergeConfirm: {
      // Once a result is shown, any key closes the dialog. This test comes first since the
      // branches below dereference merge.
      if (!merge || merge->result_lines) {
        close_merge();
        return;
      }
      if (key.key == Key::Enter || (is_char && ch == 'y')) {
        merge_focused();
      } else if (key.key == Key::Left || (is_char && ch == 'h')) {
        merge->set_target(root, 0);
      } else if (key.key == Key::Right || (is_char && ch == 'l')) {
        merge->set_target(root, 1);
      } else if (is_char && ch == 'v') {
        merge->start_check(root);
      } else if ((is_char && ch == 'n') || key.key == Key::Esc) {
        close_merge();
      }
      return;
    }
  }
}

// Logs the text as one chat message from "human", then starts a headless run for each recipient
// and reloads the state. Blank input only closes the box.
void SquadApp::submit_message() {
  std::string text(base::trim_white_space(input));
  const bool broadcast = mode == InputMode::Broadcast;
  if (text.empty()) {
    input.clear();
    mode = InputMode::Normal;
    return;
  }
  // Without a focused agent a prompt goes to "all" too.
  std::string target = broadcast || !has_focus() ? std::string("all") : agents[focus].window;
  auto message = squad::ChatMessage::create("human", target, "message", text);
  [[maybe_unused]] auto appended = squad::append_chat_message(root, message);
  std::vector<std::string> recipients;
  if (target == "all") {
    for (const auto& agent : agents) recipients.push_back(agent.window);
  } else {
    recipients.push_back(target);
  }
  std::size_t started = 0;
  // Runs that failed to start are not counted, so a broadcast to five agents with one failure
  // reports 4.
  for (const auto& recipient : recipients)
    if (squad_ops().run_agent_headless(root, recipient, text)) ++started;
  toast = broadcast ? "broadcast → " + std::to_string(started) + " agent(s)" : "sent → @" + target;
  input.clear();
  mode = InputMode::Normal;
  scroll = 0;
  refresh();
}

void SquadApp::run_palette_command() {
  auto matches = palette_matches(palette_query);
  // Reached when no name matches. The query is left as it is, since "/" clears it on the next
  // opening.
  if (palette_sel >= matches.size()) {
    mode = InputMode::Normal;
    return;
  }
  std::string_view name = matches[palette_sel].name;
  // Set before the branches run, because some of them choose a mode of their own, as add and
  // broadcast do; set afterwards it would undo theirs.
  mode = InputMode::Normal;
  palette_query.clear();
  palette_sel = 0;
  if (name == "run") {
    run_focused();
  } else if (name == "add") {
    mode = InputMode::NewAgent;
    input.clear();
  } else if (name == "stop") {
    stop_focused();
  } else if (name == "diff") {
    // Sets the view outright, where the d key toggles it.
    view = ViewMode::Diff;
    load_focused();
  } else if (name == "log") {
    view = ViewMode::Transcript;
    load_focused();
  } else if (name == "broadcast") {
    mode = InputMode::Broadcast;
    input.clear();
  } else if (name == "group") {
    scroll = 0;
    view = ViewMode::Group;
    load_focused();
  } else if (name == "groups") {
    open_groups();
  } else if (name == "safe" || name == "auto") {
    // The command is called auto but the stored mode is "autonomous", the word refresh also uses
    // when the mode reads back empty. run_mode is set here too, so the header shows it without a
    // refresh.
    std::string written = name == "safe" ? "safe" : "autonomous";
    [[maybe_unused]] auto status = squad_ops().write_run_mode(root, written);
    run_mode = written;
    toast = name == "safe" ? "run mode → safe (plan only)" : "run mode → autonomous";
  } else if (name == "theme") {
    theme_command();
  } else if (name == "refresh") {
    refresh();
  } else if (name == "quit") {
    quit = true;
  }
}

}  // namespace squad_tui
