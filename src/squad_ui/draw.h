// Drawing one whole dashboard frame from the state into a cell buffer:
// header, agent list, focused-agent panel, input box, key line and at most
// one overlay (draw.cpp, agent_list.cpp, agent_panel.cpp, overlays.cpp).
// Only the panel writes back, and only its scroll and search bookkeeping.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "squad_ui/squad_app.h"
#include "squad_ui/styled.h"
#include "terminal/cell_buffer.h"
#include "terminal/rect.h"

namespace squad_tui {

void draw(terminal::CellBuffer& frame, SquadApp& app);

// The key line's hints for `width` columns: all of them when they fit,
// else without the least needed ones (never "/ cmds", which reaches every
// action, nor "q quit"), so that the line is never cut mid-word.
std::string key_hints(int width);

// The agent list's items, two rows per agent, in roster order.
std::vector<std::vector<StyledLine>> agent_rows(const SquadApp& app);
Colour state_color(AgentState state);

// Rows the first `count` lines take in a paragraph wrapping at `width`:
// the toolkit's own wrapper, so counts equal the rows drawn.
std::size_t wrapped_line_count(const std::vector<StyledLine>& lines, std::size_t count, int width);

// Renders the Markdown buffer (when not empty) into `out` and empties it.
void flush_markdown(std::string& buffer, std::vector<StyledLine>& out);

// The panel's content lines for the current view (before search marks).
std::vector<StyledLine> view_lines(const SquadApp& app);

void draw_agent_list(terminal::CellBuffer& frame, const terminal::Rect& area, const SquadApp& app);
void draw_panel(terminal::CellBuffer& frame, const terminal::Rect& header, const terminal::Rect& view, SquadApp& app);
void draw_overlay(terminal::CellBuffer& frame, const SquadApp& app);

// The rectangle of an overlay P percent of the frame wide with `content`
// lines inside its border.
terminal::Rect overlay_rect(const terminal::Rect& frame, unsigned percent, int content_rows);

// The ten spinner frames.
std::string_view spinner_frame(std::uint64_t ticks);

// Exactly two decimals.
std::string dollars(double value);

}  // namespace squad_tui
