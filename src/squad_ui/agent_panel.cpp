// The focused-agent panel: its two header rows and the bordered view of the
// transcript, diff, tree or group board, with search marks and scrolling;
// see draw.h.
#include <algorithm>
#include <unordered_map>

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

// The background is looked at first: an empty row inside a code block is part of the block, and
// counting it as blank would let transcript_body merge it with its neighbours.
bool is_blank(const StyledLine& line) {
  if (line.style.background) return false;
  return base::trim_white_space(line.plain()).empty();
}

// Cuts at the last separator of either kind: `src/ui/draw.h` gives `draw.h`, and a path without a
// separator comes back whole.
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
    // Serves an agent without recorded stats, so that the rows below can read through `stats`
    // without a null check. It has to live as long as that pointer is used.
    AgentStats empty;
    const AgentStats* stats = &empty;
    if (auto found = app.stats.find(name); found != app.stats.end()) stats = &found->second;
    // A run that failed before its first event leaves no activity in the
    // log: the status still says how it ended.
    const auto agent = std::find_if(app.agents.begin(), app.agents.end(),
                                    [&](const squad::SwarmAgent& a) { return a.window == name; });
    // The loaded agent may be absent from the list; it then counts as Idle, and the text below
    // comes from its stats and the focused status.
    const auto state = agent != app.agents.end() ? app.agent_state(*agent) : AgentState::Idle;
    const bool gone = state == AgentState::Gone;
    // The order decides. Gone overrides whatever the log says last, while Stopped and a failed
    // status speak only when the log has no activity. A run that failed before its first event
    // thus reads `error` and turns red below.
    std::string activity = gone                                       ? std::string("gone")
                           : state == AgentState::Stopped && stats->activity.empty() ? std::string("stopped")
                           : !stats->activity.empty()                ? stats->activity
                           : app.focused_status.starts_with("failed") ? std::string("error")
                                                                      : std::string("idle");
    Colour colour = theme.muted;
    if (activity == "done")
      colour = theme.green;
    else if (activity.starts_with("calling") || activity == "thinking")
      colour = theme.blue;
    else if (activity == "error" || activity == "gone")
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
      // The label ` files: ` takes 8 cells and one more is left free, so a width of 40 leaves room
      // for 31. The comparison comes first because a negative difference would turn into a huge
      // unsigned number.
      std::size_t room = area.width > 9 ? static_cast<std::size_t>(area.width - 9) : 0;
      rows.push_back(line_of({colour_span(" files: ", theme.faint), colour_span(cut_with_ellipsis(names, room), theme.muted)}));
    } else {
      rows.push_back(line_of({colour_span(" files touched: none yet", theme.faint)}));
    }
  }
  terminal::Paragraph(terminal::Text(std::move(rows))).render(frame, area);
}

// The transcript's lines in two parts: everything but a closing activity
// or thinking line (which change with the spinner and the agent's status)
// and those last lines. Neither tail line is blank, so collapsing blank
// runs in the first part alone gives the same lines as over the whole.
// Rendered assistant texts by their text, for one theme: a grown log adds
// events at its end, and the texts before render the same again.
struct RenderedTexts {
  Theme theme;
  // The text is the key, so two events with equal text share one rendering.
  std::unordered_map<std::string, std::vector<StyledLine>> blocks;
};

std::vector<StyledLine> assistant_block(const std::string& text);

// Builds the lines of the events, leaving a closing activity to transcript_tail. Without
// `rendered` each assistant text is rendered afresh; with it, known texts are copied from the
// cache, so the result stays valid when the cache is emptied later.
std::vector<StyledLine> transcript_body(const SquadApp& app, RenderedTexts* rendered = nullptr) {
  Theme theme = Theme::current();
  // Renderings carry their theme's colours, so a new theme empties the cache. The size is checked
  // on entry only, before any pointer into the map is taken; one call may therefore go past 100000
  // entries, and the next one clears them.
  if (rendered && (!(rendered->theme == theme) || rendered->blocks.size() > 100000)) {
    rendered->blocks.clear();
    rendered->theme = theme;
  }
  using Kind = TranscriptEvent::Kind;
  std::vector<StyledLine> lines;
  std::size_t count = app.transcript.size();
  // A closing activity is shown by transcript_tail with the spinner. Built here as well, it would
  // appear twice, and its kept copy would not follow the agent's status.
  if (count > 0 && app.transcript.back().kind == Kind::Activity) --count;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& event = app.transcript[i];
    switch (event.kind) {
      case Kind::UserText:
        if (!lines.empty()) lines.emplace_back();
        lines.push_back(line_of({bold_span("you ▸ " + event.text, theme.accent)}));
        break;
      case Kind::AssistantText: {
        // An assistant block also ends in an empty line, so two can meet here; the pass at the end
        // reduces them to one.
        if (!lines.empty()) lines.emplace_back();
        const std::vector<StyledLine>* block = nullptr;
        std::vector<StyledLine> fresh;
        if (rendered) {
          auto found = rendered->blocks.find(event.text);
          if (found == rendered->blocks.end())
            found = rendered->blocks.emplace(event.text, assistant_block(event.text)).first;
          block = &found->second;
        } else {
          fresh = assistant_block(event.text);
          block = &fresh;
        }
        lines.insert(lines.end(), block->begin(), block->end());
        break;
      }
      case Kind::Started:
        lines.push_back(line_of({colour_span("• " + event.text, theme.muted)}));
        break;
      case Kind::Activity:
        lines.push_back(line_of({colour_span("· " + event.text, theme.muted)}));
        break;
      case Kind::Result:
        lines.push_back(event.ok ? line_of({colour_span("✓ done", theme.green)})
                                 : line_of({colour_span("✗ error", theme.red)}));
        break;
    }
  }
  // Runs of blank lines become one.
  std::vector<StyledLine> kept;
  // Starts false, so a blank line at the very top is kept. Of three blank lines in a row the first
  // stays and the other two are skipped.
  bool last_blank = false;
  for (auto& line : lines) {
    bool blank = is_blank(line);
    if (blank && last_blank) continue;
    last_blank = blank;
    kept.push_back(std::move(line));
  }
  return kept;
}

// One assistant text: Markdown rendered, fenced code on the code colours,
// then an empty line.
std::vector<StyledLine> assistant_block(const std::string& text) {
  Theme theme = Theme::current();
  std::vector<StyledLine> lines;
  std::string markdown;
  bool code = false;
  std::size_t start = 0;
  // The `<=` lets a text that ends in a newline yield its last, empty line: for `a` and a newline,
  // start reaches 2, the size, and one more round runs. The loop ends through the break on `end`,
  // for an empty text too.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string_view trimmed = base::trim_white_space(line);
    if (trimmed.starts_with("```")) {
      if (!code) {
        // Prose gathered so far has to go out before the fence line, or it would end up below the
        // code that follows it.
        flush_markdown(markdown, lines);
        // What follows the three backticks is the label: a fence opened with `cpp` after them
        // shows `cpp`, a bare one shows `code`.
        std::string language(base::trim_white_space(trimmed.substr(3)));
        terminal::Style style;
        style.foreground = theme.faint;
        style.background = theme.code_bg;
        StyledLine fence = line_of({StyledSpan{" " + (language.empty() ? std::string("code") : language), style}});
        fence.style.background = theme.code_bg;
        lines.push_back(std::move(fence));
        code = true;
      } else {
        // The closing fence adds no row. Without one, the rest of the text stays in code colours.
        code = false;
      }
    } else if (code) {
      terminal::Style style;
      style.foreground = theme.code_fg;
      style.background = theme.code_bg;
      StyledLine row = line_of({StyledSpan{"  " + std::string(line), style}});
      // is_blank looks at the line's own style and not at its spans, so without this an empty code
      // row, which holds just two spaces, would count as blank.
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
  return lines;
}

// Gives one line at most. A running agent shows the spinner with `calling` when the log ends in an
// activity and with `thinking…` otherwise; one that is not running shows its closing activity
// plainly, or nothing.
std::vector<StyledLine> transcript_tail(const SquadApp& app) {
  Theme theme = Theme::current();
  using Kind = TranscriptEvent::Kind;
  const bool running = app.focused_status.starts_with("running");
  std::vector<StyledLine> lines;
  bool ends_in_activity = !app.transcript.empty() && app.transcript.back().kind == Kind::Activity;
  if (ends_in_activity) {
    const auto& text = app.transcript.back().text;
    if (running)
      lines.push_back(line_of({colour_span(std::string(spinner_frame(app.ticks)) + " calling " + text + "…", theme.blue)}));
    else
      lines.push_back(line_of({colour_span("· " + text, theme.muted)}));
  }
  if (running && !ends_in_activity)
    lines.push_back(line_of({colour_span(std::string(spinner_frame(app.ticks)) + " thinking…", theme.muted)}));
  return lines;
}

std::vector<StyledLine> diff_lines(const std::string& text) {
  Theme theme = Theme::current();
  std::vector<StyledLine> lines;
  std::size_t start = 0;
  // An empty diff still gives one empty line, so this view does not count as having no content in
  // draw_panel.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    Colour colour = theme.muted;
    // File headers such as `+++ b/x` and `--- a/x` begin with the same signs as changed lines; the
    // second test keeps them muted.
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
  // A run that failed before it wrote any event would otherwise read as one
  // that never ran: say so, with the program's own last words.
  if (app.focused_status.starts_with("failed") && app.focus < app.agents.size()) {
    // `failed` has six characters and one more separates the detail, so `failed 1` gives `1`. A
    // bare `failed` leaves this empty, and the brackets are then left out.
    std::string why = app.focused_status.size() > 7 ? app.focused_status.substr(7) : std::string();
    std::string head = why.empty() ? "  the last run failed" : "  the last run failed (" + why + ")";
    if (!app.failure_line.empty()) head += ": " + app.failure_line;
    return {line_of({colour_span(std::move(head), theme.red)}),
            line_of({colour_span("  its whole output: .conductor/agents/" + app.agents[app.focus].window +
                                     ".log — press Enter to send a prompt, or r to run it again",
                                 theme.muted)})};
  }
  return {line_of({colour_span("  nothing yet — press Enter to send this agent a prompt, or r to run it", theme.muted)})};
}

}  // namespace

// Clearing the buffer makes the next run of prose start afresh. A call with nothing gathered adds
// no line, so callers need not check first.
void flush_markdown(std::string& buffer, std::vector<StyledLine>& out) {
  if (buffer.empty()) return;
  for (auto& line : terminal::render_markdown(buffer)) out.push_back(std::move(line));
  buffer.clear();
}

// Returns the whole current view, tail included, built without the cache. refresh_memo uses it for
// the views other than the transcript, since the transcript's tail must stay out of the kept
// lines.
std::vector<StyledLine> view_lines(const SquadApp& app) {
  switch (app.view) {
    case ViewMode::Tree: return app.tree_lines;
    case ViewMode::Group: return app.group_lines;
    case ViewMode::Diff: return diff_lines(app.diff_text);
    case ViewMode::Transcript: break;
  }
  auto lines = transcript_body(app);
  for (auto& line : transcript_tail(app)) lines.push_back(std::move(line));
  return lines;
}

// The lines of the current view that change only with its data, the theme
// and the width, with the rows each ends at, kept until one of those
// changes; and the matches of the last search over them.
struct PanelMemo {
  bool valid = false;
  ViewMode view = ViewMode::Transcript;
  std::uint64_t version = 0;
  Theme theme;
  int width = 0;
  std::vector<StyledLine> lines;
  // Lines that take 1, 3 and 1 rows give {1, 4, 5}. The values never fall, which the binary search
  // in draw_panel relies on.
  std::vector<std::size_t> ends;  // rows of lines[0..i], wrapped at `width`
  std::string search;
  // No value means the lines have not been searched yet; an empty vector means they were searched
  // and nothing matched, so the search is not repeated each frame.
  std::optional<std::vector<std::size_t>> matches;
  RenderedTexts rendered;  // outlives the rest: see refresh_memo
};

namespace {

// The view's content as body (kept) and tail (built every frame).
void refresh_memo(PanelMemo& memo, const SquadApp& app, int width) {
  Theme theme = Theme::current();
  // The data itself is not compared: whatever changes what a view shows must change
  // app.view_version too, or the old lines stay on screen.
  if (memo.valid && memo.view == app.view && memo.version == app.view_version && memo.theme == theme &&
      memo.width == width)
    return;
  // The rendered texts depend on the theme alone, so they are carried over the reset. The rest
  // goes, including the search matches, whose indices point into the old lines.
  RenderedTexts rendered = std::move(memo.rendered);
  memo = PanelMemo{};
  memo.rendered = std::move(rendered);
  memo.valid = true;
  memo.view = app.view;
  memo.version = app.view_version;
  memo.theme = theme;
  memo.width = width;
  memo.lines = app.view == ViewMode::Transcript ? transcript_body(app, &memo.rendered) : view_lines(app);
  memo.ends.reserve(memo.lines.size());
  std::size_t rows = 0;
  for (const auto& line : memo.lines) {
    rows += static_cast<std::size_t>(terminal::wrapped_row_count(line, width));
    memo.ends.push_back(rows);
  }
}

}  // namespace

void draw_panel(terminal::CellBuffer& frame, const terminal::Rect& header, const terminal::Rect& view, SquadApp& app) {
  Theme theme = Theme::current();
  draw_panel_header(frame, header, app);

  // The border takes a row or column on each side. A rectangle smaller than that gives zero, since
  // a negative height would become a huge unsigned `h`.
  const int inner_height = std::max(0, view.height - 2);
  const int inner_width = std::max(0, view.width - 2);
  const std::size_t h = static_cast<std::size_t>(inner_height);
  if (!app.panel_memo) app.panel_memo = std::make_shared<PanelMemo>();
  PanelMemo& memo = *app.panel_memo;
  // Must come before anything is read from the memo, because it may replace the lines and their
  // row ends.
  refresh_memo(memo, app, inner_width);
  std::vector<StyledLine> tail = app.view == ViewMode::Transcript ? transcript_tail(app) : std::vector<StyledLine>{};
  const std::size_t body_count = memo.lines.size();
  const std::size_t content_count = body_count + tail.size();
  auto line_at = [&](std::size_t i) -> const StyledLine& { return i < body_count ? memo.lines[i] : tail[i - body_count]; };
  const std::size_t body_rows = memo.ends.empty() ? 0 : memo.ends.back();
  std::vector<std::size_t> tail_ends;
  std::size_t total = body_rows;
  // The tail's row ends go on from the body's: after a body of 10 rows, a tail line of one row
  // ends at 11, which is then the total.
  for (const auto& line : tail) {
    total += static_cast<std::size_t>(terminal::wrapped_row_count(line, inner_width));
    tail_ends.push_back(total);
  }
  // Rows of the first n content lines.
  auto rows_through = [&](std::size_t n) -> std::size_t {
    if (n == 0) return 0;
    // With n equal to body_count this is the body's last end; n = body_count + 1 reads
    // tail_ends[0]. Zero is handled above because n - 1 would wrap.
    return n <= body_count ? memo.ends[n - 1] : tail_ends[n - body_count - 1];
  };

  std::string search_mark;
  std::vector<std::size_t> matches;
  if (!app.search.empty()) {
    // The body is searched again only for a new search text or after the memo was rebuilt. The
    // tail is searched each frame, and its indices follow the body's, which keeps `matches` in
    // rising order.
    if (!memo.matches || memo.search != app.search) {
      memo.search = app.search;
      memo.matches.emplace();
      for (std::size_t i = 0; i < body_count; ++i)
        if (line_matches(app.search, memo.lines[i])) memo.matches->push_back(i);
    }
    matches = *memo.matches;
    for (std::size_t i = 0; i < tail.size(); ++i)
      if (line_matches(app.search, tail[i])) matches.push_back(body_count + i);
    app.search_hits = matches.size();
    // The content can shrink between frames, so the chosen hit is held in range: with 3 matches
    // left, hit 5 becomes 2, the last one.
    if (app.search_hit >= matches.size()) app.search_hit = matches.empty() ? 0 : matches.size() - 1;
    // The flag makes the jump happen once, leaving the user free to scroll away afterwards. It
    // stays set while nothing matches, so the jump waits for a first match.
    if (!matches.empty() && app.search_dirty) {
      // Puts the last row of the match three rows above the bottom edge where possible. With 100
      // rows, a height of 20 and a match ending at row 50: most is 80, keep 17, above 33 and
      // scroll 47. The view then starts after row 33, and row 50 is its 17th.
      std::size_t r = rows_through(matches[app.search_hit] + 1);
      std::size_t most = total > h ? total - h : 0;
      std::size_t keep = h > 3 ? h - 3 : 0;
      std::size_t above = r > keep ? r - keep : 0;
      app.scroll = most > above ? most - above : 0;
      app.search_dirty = false;
    }
    search_mark = fmt::format(" ⌕{}/{}", matches.empty() ? 0 : app.search_hit + 1, app.search_hits);
  } else {
    app.search_hits = 0;
  }

  // app.scroll counts rows up from the end, so 0 keeps the newest rows in sight, while `offset`
  // counts from the top. With 100 rows, a height of 20 and a scroll of 5, most is 80 and the
  // offset 75.
  std::size_t most = total > h ? total - h : 0;
  app.scroll = std::min(app.scroll, most);
  std::string up_mark = app.scroll > 0 ? fmt::format(" ↑{}", app.scroll) : std::string();
  std::size_t offset = std::min<std::size_t>(most - app.scroll, 65535);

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

  terminal::Style border;
  border.foreground = theme.red;
  terminal::Block block;
  block.border_style(border).title(StyledLine(title));
  block.render(frame, view);

  // Only the lines that reach into the view are handed to the paragraph,
  // scrolled by what is left of the offset inside the first of them: the
  // same rows as the whole content scrolled by the offset.
  std::vector<StyledLine> shown;
  int skip = static_cast<int>(offset);
  if (!app.agents.empty() && content_count > 0) {
    std::size_t first = static_cast<std::size_t>(
        std::upper_bound(memo.ends.begin(), memo.ends.end(), offset) - memo.ends.begin());
    // The offset lies at or past the end of the body, so the few tail lines are stepped through
    // one by one.
    if (first >= body_count) {
      first = body_count;
      while (first < content_count && rows_through(first + 1) <= offset) ++first;
    }
    skip = static_cast<int>(offset - rows_through(first));
    std::size_t matched = 0;
    while (matched < matches.size() && matches[matched] < first) ++matched;
    // Stops at the first line that would begin below the view. `matched` moves along with `i`,
    // which works because the matches are in rising order.
    for (std::size_t i = first; i < content_count && rows_through(i) < offset + h; ++i) {
      // A copy, because the highlight set below must not remain in the kept lines once the search
      // or the current hit changes.
      StyledLine line = line_at(i);
      if (matched < matches.size() && matches[matched] == i) {
        line.style.background = Colour(i == matches[app.search_hit] ? kCurrentMatchBackground : kMatchBackground);
        ++matched;
      }
      shown.push_back(std::move(line));
    }
  } else {
    // The empty states replace what is drawn, never what is counted above.
    shown = empty_state(app);
  }
  terminal::Paragraph paragraph{terminal::Text(std::move(shown))};
  // The paragraph must wrap lines as wrapped_row_count counted them, or `skip` and the offsets
  // above would point at the wrong rows.
  paragraph.wrap().scroll(skip).alignment(app.agents.empty() ? terminal::Alignment::Center : terminal::Alignment::Left);
  paragraph.render(frame, block.inner(view));
}

}  // namespace squad_tui
