// The frame's layout, header, input box and key line; see draw.h.
#include "squad_ui/draw.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/text.h"
#include "squad_ui/text_helpers.h"
#include "squad_ui/theme.h"
#include "terminal/cell_width.h"
#include "terminal/widgets.h"

namespace squad_tui {
namespace {

constexpr Colour kWhite = terminal::colors::white;

// An unset name or one with invalid UTF-8 falls through to the next; with neither usable, the
// header leaves the user out.
std::optional<std::string> user_name() {
  for (const char* name : {"USER", "USERNAME"}) {
    const char* value = std::getenv(name);
    if (value && base::is_valid_utf8(value)) return std::string(value);
  }
  return std::nullopt;
}

// A path ending in a slash, such as "/srv/app/", has an empty filename and so shows as "~", like
// "." and "..".
std::string folder_name(const std::filesystem::path& root) {
  std::string name = root.filename().string();
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name)) return "~";
  return name;
}

void draw_header(terminal::CellBuffer& frame, const terminal::Rect& area, const SquadApp& app) {
  // One copy of the theme serves the whole header, so its colours match even if the theme is
  // switched meanwhile.
  Theme theme = Theme::current();
  std::vector<StyledSpan> spans;
  terminal::Style title;
  title.foreground = kWhite;
  title.background = theme.red;
  title.bold = true;
  spans.push_back({" CORVANE SQUAD ", title});
  spans.push_back(colour_span("  " + app.session + "  ", theme.muted));
  std::size_t n = app.agents.size();
  spans.push_back(bold_span(fmt::format("{} member{}  ", n, n == 1 ? "" : "s"), theme.blue));
  spans.push_back(colour_span("run: " + app.run_mode + "  ", theme.ink));
  spans.push_back(colour_span(app.master_mode ? "supervise: master" : "supervise: manual", theme.muted));
  spans.push_back(colour_span("     " + folder_name(app.root), theme.accent));
  if (!app.branch.empty()) spans.push_back(colour_span("  @" + app.branch, theme.green));
  if (auto user = user_name()) spans.push_back(colour_span("  " + *user, theme.muted));
  spans.push_back(colour_span("  theme:" + Theme::current_name(), theme.faint));
  if (app.update_available)
    spans.push_back(bold_span("   ↑ v" + *app.update_available + " available · cvn update", theme.amber));
  terminal::Paragraph(terminal::Text({line_of(std::move(spans))})).render(frame, area);
}

void draw_input_box(terminal::CellBuffer& frame, const terminal::Rect& area, const SquadApp& app) {
  Theme theme = Theme::current();
  // With an empty roster, focus has no agent to point at; the dash stands in for the name.
  std::string name = app.focus < app.agents.size() ? app.agents[app.focus].window : std::string("—");
  StyledSpan label, text;
  // Chooses the border colour: accent while the box takes text, muted when it shows only a
  // placeholder, toast or hint.
  bool active = true;
  auto typed = [&] { return colour_span(app.input + "▏", kWhite); };
  switch (app.mode) {
    case InputMode::Prompt:
      label = bold_span(name + " ▸ ", theme.accent);
      text = typed();
      break;
    case InputMode::Broadcast:
      label = bold_span("broadcast ▸ ", theme.amber);
      text = typed();
      break;
    case InputMode::NewAgent:
      label = bold_span("+ agent ▸ ", theme.green);
      active = !app.input.empty();
      text = active ? typed() : colour_span("new agent task — empty lets master pick one", theme.muted);
      break;
    case InputMode::NewRepo:
      label = bold_span("no git repo · create ▸ ", theme.amber);
      active = !app.input.empty();
      text = active ? typed() : colour_span("name the repo, then Enter to create it (Esc cancels)", theme.muted);
      break;
    case InputMode::Search: {
      label = bold_span("search ▸ ", theme.blue);
      // search_hit counts from 0 and the display from 1: index 2 of 5 hits shows as "3/5", and no
      // hits as "0/0".
      std::size_t shown = app.search_hits > 0 ? app.search_hit + 1 : 0;
      text = colour_span(fmt::format("{}   ({}/{} · n/N next/prev · Esc close)", app.search, shown, app.search_hits),
                         kWhite);
      break;
    }
    // Normal mode and the overlay modes: nothing is typed into this box, so a toast, while one is
    // set, takes the place of the key hints.
    default:
      label = bold_span(name + " ▸ ", theme.accent);
      active = false;
      text = app.toast ? colour_span(*app.toast, theme.muted)
                       : colour_span("Enter to reply · b broadcast · d log/diff · g tree · / commands", theme.faint);
      break;
  }
  terminal::Style border;
  border.foreground = active ? theme.accent : theme.muted;
  terminal::Block block;
  block.border_style(border);
  block.render(frame, area);
  terminal::Paragraph(terminal::Text({line_of({label, text})})).render(frame, block.inner(area));
}

void draw_key_line(terminal::CellBuffer& frame, const terminal::Rect& area, const SquadApp& app) {
  Theme theme = Theme::current();
  // agent_state reads the status of each agent that has no escalation, so this loop costs those
  // reads on every frame.
  std::size_t needing = 0;
  for (const auto& agent : app.agents)
    if (app.agent_state(agent) == AgentState::NeedsYou) ++needing;
  const std::string badge = needing > 0 ? fmt::format(" ◆ {} needs you ", needing) : std::string();
  // The hints get what the badge leaves, measured in cells and not bytes, since "◆" takes several
  // bytes. An empty badge leaves them the full width.
  std::vector<StyledSpan> spans = {colour_span(key_hints(area.width - terminal::text_width(badge)), theme.muted)};
  if (needing > 0) spans.push_back(bold_span(badge, theme.amber));
  terminal::Paragraph(terminal::Text({line_of(std::move(spans))})).render(frame, area);
}

}  // namespace

std::string key_hints(int width) {
  struct Hint {
    std::string_view text;
    int drop_order;  // lower goes first; 0 never goes
  };
  static constexpr Hint kHints[] = {
      {"⇥ next", 9},    {"1-9 jump", 4},  {"↑↓ scroll", 5},     {"^F find", 3}, {"d log/diff", 7},
      {"g tree", 6},    {"G group", 2},   {"P switch", 1},      {"b broadcast", 8}, {"a add", 10},
      {"r run", 12},    {"s stop", 13},   {"m merge", 11},      {"/ cmds", 0},  {"q quit", 0},
  };
  // Each pass rebuilds the line with the threshold one higher. The drop orders 1 to 13 are each
  // used once, so a pass loses one hint: first "P switch", then "G group", then "^F find".
  int dropped_below = 1;  // hints with a drop order below this are left out
  while (true) {
    std::string line = " ";
    bool first = true;
    for (const auto& hint : kHints) {
      if (hint.drop_order != 0 && hint.drop_order < dropped_below) continue;
      if (!first) line += " · ";
      line += hint.text;
      first = false;
    }
    line += " ";
    // At 14 just the two hints with order 0 are left, and that line is returned even if it is too
    // wide; this also ends the loop for a zero or negative width. A hint with an order above 13
    // needs this limit raised.
    if (terminal::text_width(line) <= width || dropped_below > 13) return line;
    ++dropped_below;
  }
}

std::string_view spinner_frame(std::uint64_t ticks) {
  static constexpr std::string_view kFrames[] = {"⠇", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
  return kFrames[ticks % 10];
}

std::string dollars(double value) { return fmt::format("{:.2f}", value); }

std::size_t wrapped_line_count(const std::vector<StyledLine>& lines, std::size_t count, int width) {
  std::size_t rows = 0;
  // A count beyond the list is cut to its size, so a caller may pass more than there are lines.
  for (std::size_t i = 0; i < std::min(count, lines.size()); ++i)
    rows += static_cast<std::size_t>(terminal::wrapped_row_count(lines[i], width));
  return rows;
}

// The header, input box and key line take 1 + 3 + 1 rows, so a 24-row frame leaves 19 for the
// body. There the agent list gets 28 columns and the panel the rest.
void draw(terminal::CellBuffer& frame, SquadApp& app) {
  using terminal::Constraint;
  auto rows = terminal::split_rows(frame.area(), {Constraint::length(1), Constraint::min(3), Constraint::length(3),
                                                  Constraint::length(1)});
  auto body = terminal::split_columns(rows[1], {Constraint::length(28), Constraint::min(20)});
  auto panel = terminal::split_rows(body[1], {Constraint::length(2), Constraint::min(3)});
  draw_header(frame, rows[0], app);
  draw_agent_list(frame, body[0], app);
  draw_panel(frame, panel[0], panel[1], app);
  draw_input_box(frame, rows[2], app);
  draw_key_line(frame, rows[3], app);
  // Comes last because all parts share one buffer: anything drawn later could overwrite the
  // overlay.
  draw_overlay(frame, app);
}

}  // namespace squad_tui
