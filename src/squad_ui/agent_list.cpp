// The agent list: two rows per agent in the left column; see draw.h.
#include <fmt/format.h>

#include "base/unicode_lower.h"
#include "squad_ui/avatar.h"
#include "squad_ui/draw.h"
#include "squad_ui/text_helpers.h"
#include "squad_ui/theme.h"
#include "terminal/widgets.h"

namespace squad_tui {
namespace {

constexpr terminal::Rgb kBadgeText{20, 20, 22};
constexpr terminal::Rgb kMatchBackground{48, 46, 34};

struct StateLook {
  std::string_view glyph;
  std::string_view word;
};

// Idle leaves the switch for the last return, which also gives a value outside the enum a defined
// look. Gone shares its glyph with Failed, and Stopped with Idle, so the word is what tells them
// apart.
StateLook state_look(AgentState state) {
  switch (state) {
    case AgentState::Running: return {"●", "working"};
    case AgentState::NeedsYou: return {"◆", "needs you"};
    case AgentState::Done: return {"✓", "done"};
    case AgentState::Failed: return {"✕", "failed"};
    case AgentState::Gone: return {"✕", "gone"};
    case AgentState::Stopped: return {"○", "stopped"};
    case AgentState::Idle: break;
  }
  return {"○", "idle"};
}

}  // namespace

Colour state_color(AgentState state) {
  Theme theme = Theme::current();
  switch (state) {
    case AgentState::Running: return theme.blue;
    case AgentState::NeedsYou: return theme.amber;
    case AgentState::Done: return theme.green;
    case AgentState::Failed:
    case AgentState::Gone: return theme.red;
    case AgentState::Stopped:
    case AgentState::Idle: break;
  }
  return theme.faint;
}

// Gives one item of two rows per agent, in the order of app.agents, so an item's index can be
// compared with app.focus.
std::vector<std::vector<StyledLine>> agent_rows(const SquadApp& app) {
  Theme theme = Theme::current();
  std::string needle = base::to_lower_unicode(app.search);
  std::vector<std::vector<StyledLine>> items;
  for (std::size_t i = 0; i < app.agents.size(); ++i) {
    const auto& agent = app.agents[i];
    AgentState state = app.agent_state(agent);
    auto look = state_look(state);
    // Stays null for an agent without recorded stats; its second row then shows the state's word
    // with zero tokens and zero cost.
    const AgentStats* stats = nullptr;
    if (auto found = app.stats.find(agent.window); found != app.stats.end()) stats = &found->second;

    bool focused = i == app.focus;
    // The test for an empty search is needed because an empty needle is found in any string and
    // would mark the whole list. Both sides are lowercased, so case does not matter.
    bool match = !app.search.empty() && base::to_lower_unicode(agent.window).find(needle) != std::string::npos;
    // The search mark wins over the focus bar; a focused match can still be told by its bold white
    // name.
    std::string marker = match ? "⌕" : focused ? "▎" : " ";
    // The first nine agents are numbered from 1. Later ones get two spaces of the same width, so
    // the columns after them stay aligned.
    std::string number = i < 9 ? fmt::format("{} ", i + 1) : std::string("  ");
    std::string activity = stats && !stats->activity.empty() ? stats->activity : std::string(look.word);
    std::string second = cut_with_ellipsis(
        fmt::format("   {} · {} tok · ${}", activity, format_compact_count(stats ? stats->tokens : 0),
                    dollars(stats ? stats->cost_usd : 0.0)),
        26);

    // Without colours the badge is set apart by bold type alone.
    terminal::Style badge;
    badge.bold = true;
    if (colors_enabled()) {
      badge.foreground = Colour(kBadgeText);
      badge.background = avatar_color(agent.window);
    }
    terminal::Style name_style;
    name_style.foreground = focused ? terminal::colors::white : theme.ink;
    name_style.bold = focused;
    if (match) name_style.background = Colour(kMatchBackground);

    StyledLine first = line_of({
        colour_span(marker, theme.accent),
        colour_span(number, theme.faint),
        colour_span(std::string(look.glyph) + " ", state_color(state)),
        StyledSpan{" " + std::string(avatar_glyph(agent.window)) + " ", badge},
        plain_span(" "),
        StyledSpan{cut_with_ellipsis(agent.window, 13), name_style},
    });
    items.push_back({std::move(first), line_of({colour_span(second, theme.faint)})});
  }
  return items;
}

void draw_agent_list(terminal::CellBuffer& frame, const terminal::Rect& area, const SquadApp& app) {
  Theme theme = Theme::current();
  terminal::Style border;
  border.foreground = theme.red;
  terminal::Block block;
  block.border_style(border).title(StyledLine(fmt::format(" Agents ({}) ", app.agents.size())));
  block.render(frame, area);
  auto inner = block.inner(area);
  std::vector<StyledLine> lines;
  if (app.agents.empty()) {
    lines.push_back(line_of({colour_span("  no agents — `cvn squad add`", theme.muted)}));
  } else {
    // The list does not scroll: an agent whose two rows do not fit below
    // the ones before is not shown, even when it is focused.
    for (auto& item : agent_rows(app)) {
      // An item is taken whole or not at all: with 5 rows of height, two agents fill 4, and a
      // third would need 6, so the fifth row stays empty.
      if (static_cast<int>(lines.size() + item.size()) > inner.height) break;
      for (auto& row : item) lines.push_back(std::move(row));
    }
  }
  terminal::Paragraph(terminal::Text(std::move(lines))).render(frame, inner);
}

}  // namespace squad_tui
