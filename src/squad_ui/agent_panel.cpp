// The focused-agent panel: its two header rows and the bordered view of the
// transcript, diff, tree or group board, with search marks and scrolling;
// see draw.h.
#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"

#include "squad_ui/draw.h"
#include "squad_ui/text_helpers.h"
#include "squad_ui/theme.h"
#include "terminal/markdown.h"
#include "terminal/widgets.h"

namespace squad_tui {
namespace {

constexpr terminal::Rgb kMatchBackground{48, 46, 34};
constexpr terminal::Rgb kCurrentMatchBackground{74, 68, 40};

std::string_view view_label(ViewMode view) {
  switch (view) {
    case ViewMode::Transcript: return "transcript";
    case ViewMode::Diff: return "diff";
    case ViewMode::Tree: return "tree";
    case ViewMode::Group: return "group";
  }
  return "";
}

bool is_blank(const StyledLine& line) {
  if (line.style.background) return false;
  return base::trim_white_space(line.plain()).empty();
}

std::string base_name(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void draw_panel_header(terminal::CellBuffer& frame, const terminal::Rect& area, const SquadApp& app) {
  Theme theme = Theme::current();
  std::vector<StyledLine> rows;
  if (!app.loaded_agent) {
    rows.push_back(line_of({colour_span(" no agent focused", theme.muted)}));
  } else {
    const std::string& name = *app.loaded_agent;
    AgentStats empty;
    const AgentStats* stats = &empty;
    if (auto found = app.stats.find(name); found != app.stats.end()) stats = &found->second;
    std::string activity = stats->activity.empty() ? std::string("idle") : stats->activity;
    Colour colour = theme.muted;
    if (activity == "done")
      colour = theme.green;
    else if (activity.starts_with("calling") || activity == "thinking")
      colour = theme.blue;
    else if (activity == "error")
      colour = theme.red;
    rows.push_back(line_of({
        bold_span(" @" + name + " ", terminal::colors::white),
        colour_span("· ", theme.faint),
        colour_span(activity, colour),
        colour_span(fmt::format(" · {} turns", stats->turns), theme.muted),
        colour_span(" · " + format_compact_count(stats->tokens) + " tokens", theme.muted),
        colour_span(" · $" + dollars(stats->cost_usd), theme.green),
        colour_span(fmt::format(" · {} files", stats->files.size()), theme.muted),
    }));
    if (!stats->files.empty()) {
      std::string names;
      for (const auto& file : stats->files) {
        if (!names.empty()) names += " · ";
        names += base_name(file);
      }
      std::size_t room = area.width > 9 ? static_cast<std::size_t>(area.width - 9) : 0;
      rows.push_back(line_of({colour_span(" files: ", theme.faint), colour_span(cut_with_ellipsis(names, room), theme.muted)}));
    } else {
      rows.push_back(line_of({colour_span(" files touched: none yet", theme.faint)}));
    }
  }
  terminal::Paragraph(terminal::Text(std::move(rows))).render(frame, area);
}

std::vector<StyledLine> transcript_lines(const SquadApp& app) {
  Theme theme = Theme::current();
  using Kind = TranscriptEvent::Kind;
  const bool running = app.focused_status.starts_with("running");
  std::vector<StyledLine> lines;
  for (std::size_t i = 0; i < app.transcript.size(); ++i) {
    const auto& event = app.transcript[i];
    switch (event.kind) {
      case Kind::UserText:
        if (!lines.empty()) lines.emplace_back();
        lines.push_back(line_of({bold_span("you ▸ " + event.text, theme.accent)}));
        break;
      case Kind::AssistantText: {
        if (!lines.empty()) lines.emplace_back();
        std::string markdown;
        bool code = false;
        std::size_t start = 0;
        const std::string& text = event.text;
        while (start <= text.size()) {
          std::size_t end = text.find('\n', start);
          if (end == std::string::npos) end = text.size();
          std::string_view line = std::string_view(text).substr(start, end - start);
          if (line.ends_with('\r')) line.remove_suffix(1);
          std::string_view trimmed = base::trim_white_space(line);
          if (trimmed.starts_with("```")) {
            if (!code) {
              flush_markdown(markdown, lines);
              std::string language(base::trim_white_space(trimmed.substr(3)));
              terminal::Style style;
              style.foreground = theme.faint;
              style.background = theme.code_bg;
              StyledLine fence = line_of({StyledSpan{" " + (language.empty() ? std::string("code") : language), style}});
              fence.style.background = theme.code_bg;
              lines.push_back(std::move(fence));
              code = true;
            } else {
              code = false;
            }
          } else if (code) {
            terminal::Style style;
            style.foreground = theme.code_fg;
            style.background = theme.code_bg;
            StyledLine row = line_of({StyledSpan{"  " + std::string(line), style}});
            row.style.background = theme.code_bg;
            lines.push_back(std::move(row));
          } else {
            markdown.append(line);
            markdown += '\n';
          }
          if (end == text.size()) break;
          start = end + 1;
        }
        flush_markdown(markdown, lines);
        lines.emplace_back();
        break;
      }
      case Kind::Started:
        lines.push_back(line_of({colour_span("• " + event.text, theme.muted)}));
        break;
      case Kind::Activity:
        if (i + 1 == app.transcript.size() && running)
          lines.push_back(line_of({colour_span(
              std::string(spinner_frame(app.ticks)) + " calling " + event.text + "…", theme.blue)}));
        else
          lines.push_back(line_of({colour_span("· " + event.text, theme.muted)}));
        break;
      case Kind::Result:
        lines.push_back(event.ok ? line_of({colour_span("✓ done", theme.green)})
                                 : line_of({colour_span("✗ error", theme.red)}));
        break;
    }
  }
  if (running && (app.transcript.empty() || app.transcript.back().kind != Kind::Activity))
    lines.push_back(line_of({colour_span(std::string(spinner_frame(app.ticks)) + " thinking…", theme.muted)}));
  // Runs of blank lines become one.
  std::vector<StyledLine> kept;
  bool last_blank = false;
  for (auto& line : lines) {
    bool blank = is_blank(line);
    if (blank && last_blank) continue;
    last_blank = blank;
    kept.push_back(std::move(line));
  }
  return kept;
}

std::vector<StyledLine> diff_lines(const std::string& text) {
  Theme theme = Theme::current();
  std::vector<StyledLine> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    Colour colour = theme.muted;
    if (line.starts_with("+") && !line.starts_with("+++"))
      colour = theme.green;
    else if (line.starts_with("-") && !line.starts_with("---"))
      colour = theme.red;
    else if (line.starts_with("@@"))
      colour = theme.blue;
    lines.push_back(line_of({colour_span(std::move(line), colour)}));
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::vector<StyledLine> empty_state(const SquadApp& app) {
  Theme theme = Theme::current();
  if (app.agents.empty()) {
    return {StyledLine{},
            line_of({bold_span("No agents in this squad yet.", theme.ink)}),
            StyledLine{},
            line_of({colour_span("Start a whole squad:", theme.muted)}),
            line_of({colour_span("  cvn squad new \"<feature>\"", theme.accent)}),
            StyledLine{},
            line_of({colour_span("…or add one agent right here:", theme.muted)}),
            line_of({colour_span("  press  a  to add an agent   ·   /  for all commands", theme.accent)})};
  }
  return {line_of({colour_span("  nothing yet — press Enter to send this agent a prompt, or r to run it", theme.muted)})};
}

}  // namespace

void flush_markdown(std::string& buffer, std::vector<StyledLine>& out) {
  if (buffer.empty()) return;
  for (auto& line : terminal::render_markdown(buffer)) out.push_back(std::move(line));
  buffer.clear();
}

std::vector<StyledLine> view_lines(const SquadApp& app) {
  switch (app.view) {
    case ViewMode::Tree: return app.tree_lines;
    case ViewMode::Group: return app.group_lines;
    case ViewMode::Diff: return diff_lines(app.diff_text);
    case ViewMode::Transcript: break;
  }
  return transcript_lines(app);
}

void draw_panel(terminal::CellBuffer& frame, const terminal::Rect& header, const terminal::Rect& view, SquadApp& app) {
  Theme theme = Theme::current();
  draw_panel_header(frame, header, app);

  const int inner_height = std::max(0, view.height - 2);
  const int inner_width = std::max(0, view.width - 2);
  const std::size_t h = static_cast<std::size_t>(inner_height);
  std::vector<StyledLine> content = view_lines(app);

  std::string search_mark;
  if (!app.search.empty()) {
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < content.size(); ++i)
      if (line_matches(app.search, content[i])) matches.push_back(i);
    app.search_hits = matches.size();
    if (app.search_hit >= matches.size()) app.search_hit = matches.empty() ? 0 : matches.size() - 1;
    if (!matches.empty()) {
      std::size_t m = matches[app.search_hit];
      if (app.search_dirty) {
        std::size_t r = wrapped_line_count(content, m + 1, inner_width);
        std::size_t t = wrapped_line_count(content, content.size(), inner_width);
        std::size_t most = t > h ? t - h : 0;
        std::size_t keep = h > 3 ? h - 3 : 0;
        std::size_t above = r > keep ? r - keep : 0;
        app.scroll = most > above ? most - above : 0;
        app.search_dirty = false;
      }
      for (std::size_t index : matches) content[index].style.background = Colour(kMatchBackground);
      content[m].style.background = Colour(kCurrentMatchBackground);
    }
    search_mark = fmt::format(" ⌕{}/{}", matches.empty() ? 0 : app.search_hit + 1, app.search_hits);
  } else {
    app.search_hits = 0;
  }

  std::size_t total = wrapped_line_count(content, content.size(), inner_width);
  std::size_t most = total > h ? total - h : 0;
  app.scroll = std::min(app.scroll, most);
  std::string up_mark = app.scroll > 0 ? fmt::format(" ↑{}", app.scroll) : std::string();
  int offset = static_cast<int>(std::min<std::size_t>(most - app.scroll, 65535));

  std::string title;
  if (!app.loaded_agent) {
    title = fmt::format(" {}{}{} ", view_label(app.view), up_mark, search_mark);
  } else {
    const std::string& name = *app.loaded_agent;
    std::string_view glyph = "○";
    if (app.focused_status.starts_with("running"))
      glyph = "●";
    else if (app.focused_status.starts_with("done"))
      glyph = "✓";
    else if (app.focused_status.starts_with("failed"))
      glyph = "✕";
    std::string branch;
    for (const auto& agent : app.agents)
      if (agent.window == name) {
        branch = cut_with_ellipsis(agent.branch, 24);
        break;
      }
    title = fmt::format(" {} {} · {} · {}{}{} ", glyph, name, branch, view_label(app.view), up_mark, search_mark);
  }

  // The empty states replace what is drawn, never what is counted above.
  bool has_content = !content.empty();
  if (app.agents.empty() || !has_content) content = empty_state(app);

  terminal::Style border;
  border.foreground = theme.red;
  terminal::Block block;
  block.border_style(border).title(StyledLine(title));
  block.render(frame, view);
  terminal::Paragraph paragraph{terminal::Text(std::move(content))};
  paragraph.wrap().scroll(offset).alignment(app.agents.empty() ? terminal::Alignment::Center : terminal::Alignment::Left);
  paragraph.render(frame, block.inner(view));
}

}  // namespace squad_tui
