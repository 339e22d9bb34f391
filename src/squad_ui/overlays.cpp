// The four overlays: command palette, theme picker, group picker and merge
// dialog, each blanked and boxed in the middle of the frame; see draw.h.
#include <fmt/format.h>

#include "base/text.h"
#include "squad_ui/draw.h"
#include "squad_ui/text_helpers.h"
#include "squad_ui/theme.h"
#include "terminal/widgets.h"

namespace squad_tui {
namespace {

// Drawing order matters: the area is blanked so the dashboard beneath does not show through, then
// the border is drawn, then the text inside what the border leaves free. With wrap on, the caller
// has to size the rect for the wrapped rows, not for the number of lines.
void boxed(terminal::CellBuffer& frame, const terminal::Rect& rect, Colour border_colour, std::string title,
           std::vector<StyledLine> lines, bool wrap) {
  terminal::Blank{}.render(frame, rect);
  terminal::Style border;
  border.foreground = border_colour;
  terminal::Block block;
  block.border_style(border).title(StyledLine(std::move(title)));
  block.render(frame, rect);
  terminal::Paragraph paragraph{terminal::Text(std::move(lines))};
  paragraph.wrap(wrap);
  paragraph.render(frame, block.inner(rect));
}

// The colour goes on the line's own style rather than on a span, so it covers the whole text.
StyledLine coloured_line(std::string text, Colour colour) {
  StyledLine line(std::move(text));
  line.style.foreground = colour;
  return line;
}

// The typed query is shown in the box title with "_" as its cursor, and the rows are the commands
// matching it. A selection index past the last match highlights nothing.
void draw_palette(terminal::CellBuffer& frame, const SquadApp& app) {
  Theme theme = Theme::current();
  auto matches = palette_matches(app.palette_query);
  std::vector<StyledLine> lines;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    terminal::Style name;
    name.foreground = theme.red;
    if (i == app.palette_sel) {
      name.foreground = terminal::colors::white;
      name.background = theme.red;
      name.bold = true;
    }
    lines.push_back(line_of({StyledSpan{" /" + std::string(matches[i].name) + " ", name},
                             colour_span("  " + std::string(matches[i].description), theme.muted)}));
  }
  if (matches.empty()) lines.push_back(line_of({colour_span("  no match", theme.muted)}));
  // Four matches give 5 rows and a box 7 high, with one spare row inside. No match gives 1 row,
  // which the "no match" line fills.
  int rows = static_cast<int>(matches.size()) + 1;  // k = commands + 3 with the border
  auto rect = overlay_rect(frame.area(), 60, rows);
  boxed(frame, rect, theme.red, " /" + app.palette_query + "_ ", std::move(lines), false);
}

// Two separate marks are drawn: ">" and the accent colour follow the moving selection, while
// "(current)" stays on the entry in use. The current list is indexed without a check, so it must
// be at least as long as names.
std::vector<StyledLine> picker_lines(const Theme& theme, std::string_view help, const std::vector<std::string>& names,
                                     std::size_t selected, const std::vector<bool>& current) {
  std::vector<StyledLine> lines = {coloured_line(std::string(help), theme.muted), StyledLine{}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string text = (i == selected ? "> " : "  ") + names[i] + (current[i] ? "  (current)" : "");
    lines.push_back(coloured_line(std::move(text), i == selected ? theme.accent : theme.ink));
  }
  return lines;
}

void draw_theme_picker(terminal::CellBuffer& frame, const SquadApp& app) {
  Theme theme = Theme::current();
  std::vector<std::string> names;
  std::vector<bool> current;
  for (auto name : THEME_NAMES) {
    names.emplace_back(name);
    // Compared with the theme in use when the picker opened, not with the selected one, so the
    // mark stays put while the selection moves through previews.
    current.push_back(name == app.theme_at_open);
  }
  auto lines = picker_lines(theme, "up/down preview · Enter apply · Esc cancel", names, app.theme_sel, current);
  lines.emplace_back();
  lines.push_back(coloured_line("custom colors: edit ~/.cvn/theme.toml", theme.faint));
  // The height is read from lines here, before the next statement moves them away.
  auto rect = overlay_rect(frame.area(), 40, static_cast<int>(lines.size()));
  boxed(frame, rect, theme.accent, " theme ", std::move(lines), false);
}

void draw_group_picker(terminal::CellBuffer& frame, const SquadApp& app) {
  Theme theme = Theme::current();
  std::vector<StyledLine> lines;
  if (app.groups.empty()) {
    lines = {coloured_line("up/down select · Enter switch · Esc cancel", theme.muted), StyledLine{},
             coloured_line("no other squad groups found beside this one", theme.faint)};
  } else {
    std::vector<std::string> names;
    std::vector<bool> current;
    for (const auto& group : app.groups) {
      std::string name = group.filename().string();
      // A path ending in a separator has an empty filename, and a folder name may hold bytes that
      // are not UTF-8. Both are listed as "?", so the entry keeps its place and group_sel still
      // matches the index in app.groups.
      names.push_back(name.empty() || !base::is_valid_utf8(name) ? std::string("?") : name);
      current.push_back(group == app.root);
    }
    lines = picker_lines(theme, "up/down select · Enter switch · Esc cancel", names, app.group_sel, current);
  }
  auto rect = overlay_rect(frame.area(), 40, static_cast<int>(lines.size()));
  boxed(frame, rect, theme.accent, " groups ", std::move(lines), false);
}

// Builds one of two views: once a merge attempt has left a report, its lines replace the preview;
// until then the target, git's findings, the memories, the worktree's fate, the semantic check and
// the key hints are listed from top to bottom.
std::vector<StyledLine> merge_lines(const MergeDialog& dialog, std::uint64_t ticks) {
  Theme theme = Theme::current();
  std::vector<StyledLine> lines;
  if (dialog.result_lines) {
    for (const auto& text : *dialog.result_lines) {
      // A failed switch back is a warning even in a merge that landed.
      bool warning = text.starts_with("⚠");
      lines.push_back(coloured_line(text, dialog.result_ok && !warning ? theme.green : theme.red));
    }
    lines.emplace_back();
    lines.push_back(coloured_line("  [any key] close", theme.muted));
    return lines;
  }
  // Both branch names stay visible and the chosen one is bold in the accent colour. Each is cut to
  // 20 so that a long name does not crowd out the other.
  auto target_span = [&](const std::string& name, bool chosen) {
    return chosen ? bold_span(cut_with_ellipsis(name, 20), theme.accent) : colour_span(cut_with_ellipsis(name, 20), theme.faint);
  };
  StyledSpan first = target_span(dialog.default_branch, !dialog.into_current);
  first.text += " ";
  lines.push_back(line_of({colour_span("into: ", theme.muted), first, colour_span("↔ ", theme.faint),
                           target_span(dialog.current_branch, dialog.into_current), colour_span("   (←→)", theme.faint)}));
  // An engaged conflict_files means a conflict, as its count is at least 1; an empty one means
  // git's trial merge was clean.
  if (dialog.conflict_files)
    lines.push_back(coloured_line(
        fmt::format("⛔ {} commit(s) · textual conflict in {} file(s)", dialog.ahead, *dialog.conflict_files), theme.red));
  else
    lines.push_back(coloured_line(fmt::format("✓ {} commit(s) · git-clean", dialog.ahead), theme.green));
  lines.push_back(coloured_line(fmt::format("⌥ {} memories fold in", dialog.memories), theme.muted));
  lines.push_back(coloured_line(dialog.dirty ? "worktree kept — uncommitted" : "∅ retires worktree + branch", theme.faint));
  // The branch is picked at compile time from the gate's type. The final else takes
  // GateUnavailable and prints a fixed line; the text stored in that state is not printed here.
  std::visit(
      [&](const auto& gate) {
        using G = std::decay_t<decltype(gate)>;
        if constexpr (std::is_same_v<G, GateRunning>)
          lines.push_back(coloured_line(std::string(spinner_frame(ticks)) + " semantic check…", theme.blue));
        else if constexpr (std::is_same_v<G, GateClean>)
          lines.push_back(coloured_line("✓ no semantic conflicts", theme.green));
        else if constexpr (std::is_same_v<G, GateConflicts>)
          lines.push_back(coloured_line(
              fmt::format("⛔ {} semantic conflict(s): {}", gate.count, cut_with_ellipsis(gate.reason, 40)), theme.red));
        else
          lines.push_back(coloured_line("⚠ semantic check unavailable", theme.amber));
      },
      dialog.gate);
  lines.emplace_back();
  // The order follows the checks in SquadApp::merge_focused: a textual conflict rules out merging
  // whatever the semantic check says, and a running check has to finish first. override_armed is
  // tested before GateConflicts because an armed dialog still holds that state, and would
  // otherwise go on showing the first question. An unavailable check ends in the last case, so it
  // does not block the merge.
  std::string action;
  if (dialog.conflict_files)
    action = "  git conflict — [n] cancel";
  else if (std::holds_alternative<GateRunning>(dialog.gate))
    action = "  [n] cancel   [v] re-check   (waiting on gate)";
  else if (dialog.override_armed)
    action = "  [y] confirm override   [n] cancel";
  else if (std::holds_alternative<GateConflicts>(dialog.gate))
    action = "  [y] merge anyway?   [n] cancel   [v] re-check";
  else
    action = "  [y] merge   [n] cancel   [v] re-check";
  lines.push_back(coloured_line(action, theme.muted));
  return lines;
}

}  // namespace

// Centres a box of the given width percentage, with two rows added for the border. A 100 by 30
// frame with 60 percent and 5 content rows gives width 60, height 7, x offset 20 and y offset 11
// (23 / 2 rounded down).
terminal::Rect overlay_rect(const terminal::Rect& frame, unsigned percent, int content_rows) {
  // The width in 16-bit arithmetic, as the frame's size is held.
  auto product = static_cast<std::uint16_t>(static_cast<unsigned>(frame.width) * percent);
  std::uint16_t width = static_cast<std::uint16_t>(product / 100);
  int k = content_rows + 2;
  // A box too tall for the frame is cut to leave a row free above and below: 10 content rows in a
  // frame 6 high give min(4, 12) = 4. The inner max keeps the height from going negative in a
  // frame under 2 rows.
  int height = std::min(std::max(frame.height - 2, 0), k);
  int w = width;
  int x = frame.x + std::max(frame.width - w, 0) / 2;
  int y = frame.y + std::max(frame.height - height, 0) / 2;
  return terminal::Rect{x, y, w, height};
}

// Draws at most one overlay, chosen by the input mode. Modes without one draw nothing, and neither
// does MergeConfirm when no dialog is held.
void draw_overlay(terminal::CellBuffer& frame, const SquadApp& app) {
  switch (app.mode) {
    case InputMode::Palette: draw_palette(frame, app); return;
    case InputMode::ThemePicker: draw_theme_picker(frame, app); return;
    case InputMode::GroupPicker: draw_group_picker(frame, app); return;
    case InputMode::MergeConfirm:
      if (app.merge) {
        auto lines = merge_lines(*app.merge, app.ticks);
        Theme theme = Theme::current();
        // The dialog wraps its lines: its height counts the wrapped rows, so
        // on a narrow screen a long reason does not push the action line out
        // of the box.
        auto width = overlay_rect(frame.area(), 60, 0).width;
        // Takes a copy of the lines, since boxed still needs them. The 2 columns taken off are the
        // side borders, so the rows are counted at the width the text is wrapped to; the first
        // overlay_rect call can pass 0 rows because the width does not depend on them.
        int rows = terminal::wrapped_row_count(terminal::Text(lines), std::max(0, width - 2));
        auto rect = overlay_rect(frame.area(), 60, rows);
        boxed(frame, rect, theme.accent, " merge @" + app.merge->window + " ", std::move(lines), true);
      }
      return;
    default: return;
  }
}

}  // namespace squad_tui
