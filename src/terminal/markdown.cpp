/*
 * Turns Markdown text into styled terminal lines. render_markdown scans the raw lines for pipe
 * tables outside code and hands the text between them to Renderer, which walks the cmark tree and
 * builds one line at a time. render_table passes each cell through a Renderer of its own to get
 * its inline styles. Runs and tables append to the same output, so the run before a table has to
 * be flushed before the table is drawn.
 */
#include "terminal/markdown.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include <cmark-gfm.h>
#include <fmt/format.h>

#include "base/text.h"
#include "terminal/cell_width.h"

namespace terminal {
namespace {

// An open block quote or list item. The stack of these, outermost first, decides what each new
// line starts with.
struct Container {
  bool quote = false;
  std::string marker;   // an item's bullet or number, shown on its first line
  bool marker_pending = false;
};

struct ListInfo {
  bool ordered = false;
  // The number the next item gets; it goes up by one as each item is entered.
  int number = 1;
  bool tight = true;
};

// Walks the parsed document with cmark's iterator (no recursion, so the
// depth of the input cannot exhaust the stack).
class Renderer {
 public:
  Renderer(const MarkdownOptions& options, std::vector<Line>& out) : options_(options), out_(out) {}

  void render(std::string_view markdown) {
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT), cmark_node_free);
    if (!document) return render_unparsed(markdown);
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document.get()), cmark_iter_free);
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      // cmark reports leaves such as text, code and breaks with one ENTER event and no EXIT, so
      // visit tests `entering` only for nodes that can have children.
      visit(node, event == CMARK_EVENT_ENTER);
    }
    finish_line();
  }

  // The spans of a one-paragraph text (a table cell), without prefixes.
  static std::vector<Span> inline_spans(std::string_view text, const MarkdownOptions& options) {
    std::vector<Line> lines;
    Renderer r(options, lines);
    r.render(text);
    std::vector<Span> spans;
    for (size_t i = 0; i < lines.size(); ++i) {
      // A table cell has one row, so the lines its text produced are joined by a space.
      if (i > 0) spans.push_back(Span{" ", {}});
      for (auto& span : lines[i].spans) spans.push_back(std::move(span));
    }
    return spans;
  }

 private:
  // Without a parser (libcmark-gfm could not be loaded) the text is shown
  // as it is, line by line, rather than not at all.
  void render_unparsed(std::string_view markdown) {
    for (size_t start = 0; start < markdown.size();) {
      size_t end = markdown.find('\n', start);
      if (end == std::string_view::npos) end = markdown.size();
      out_.push_back(Line(std::string(markdown.substr(start, end - start))));
      // Steps over the newline. After a final newline start equals the size and the loop ends, so
      // "a\n" gives one line, not two.
      start = end + 1;
    }
  }

  const MarkdownStyles& styles() const { return options_.styles; }

  Style inline_style() const {
    Style s;
    if (emphasis_ > 0) s = s.patched(styles().emphasis);
    if (strong_ > 0) s = s.patched(styles().strong);
    if (link_ > 0) s = s.patched(styles().link);
    if (heading_) s = s.patched(styles().heading);
    return s;
  }

  // The marks of the containers around a new line: quote bars and item
  // indents, an item's marker on its first line only. Containers deeper
  // than kMaxNesting add nothing.
  void append_prefix(Line& line, bool consume_markers) {
    size_t shown = std::min(containers_.size(), static_cast<size_t>(kMaxNesting));
    // Each shown container adds exactly one span; prefix_span counts on this to tell the prefix
    // from the text.
    for (size_t i = 0; i < shown; ++i) {
      Container& c = containers_[i];
      if (c.quote) {
        line.spans.push_back(Span{"│ ", styles().quote_bar});
      } else if (c.marker_pending && consume_markers) {
        // Several markers can be pending at once: for "- - a", if both levels are shown, the line
        // becomes "• • a".
        line.spans.push_back(Span{c.marker, {}});
        c.marker_pending = false;
      } else {
        // Measured in cells, not bytes: the bullet takes three bytes in UTF-8, so its byte length
        // would indent too far.
        line.spans.push_back(Span{std::string(static_cast<size_t>(text_width(c.marker)), ' '), {}});
      }
    }
    // Deeper items start on this line too, unmarked.
    if (consume_markers)
      for (size_t i = shown; i < containers_.size(); ++i) containers_[i].marker_pending = false;
  }

  // Puts out any line still open, then opens a new one and uses up the pending item markers.
  void start_line() {
    finish_line();
    current_.emplace();
    append_prefix(*current_, true);
  }

  void finish_line() {
    if (!current_) return;
    out_.push_back(std::move(*current_));
    current_.reset();
  }

  void append(std::string_view text, const Style& style) {
    if (!current_) start_line();
    // Collected so that the end of the link can compare the text shown with the address.
    if (link_ > 0) link_text_ += text;
    // Text of the same style joins the last span, but never a prefix span. The prefix length can
    // be taken from containers_ because containers are pushed and popped only after finish_line,
    // never while a line is open.
    if (!current_->spans.empty() && current_->spans.back().style == style && !prefix_span(current_->spans.size() - 1))
      current_->spans.back().text += text;
    else
      current_->spans.push_back(Span{std::string(text), style});
  }

  // Whether span `i` of the current line is still part of its prefix.
  bool prefix_span(size_t i) const { return i < std::min(containers_.size(), static_cast<size_t>(kMaxNesting)); }

  // Writes the blank line an earlier block asked for through need_gap_. Blocks ask for it instead
  // of writing it themselves, so none is left at the end of the output.
  void gap() {
    if (!need_gap_) return;
    need_gap_ = false;
    finish_line();
    Line blank;
    // Passing false keeps a pending marker for the line that will hold the item's text.
    append_prefix(blank, false);
    // A blank line keeps quote bars but no trailing indent.
    while (!blank.spans.empty() && base::trim(blank.spans.back().text).empty()) blank.spans.pop_back();
    out_.push_back(std::move(blank));
  }

  // Looks at the innermost container, so paragraphs of a quote inside a tight item are still set
  // apart by blank lines.
  bool in_tight_item() const { return !lists_.empty() && lists_.back().tight && !containers_.empty() && !containers_.back().quote; }

  void literal_lines(cmark_node* node, const Style& style, std::string_view indent) {
    gap();
    const char* literal = cmark_node_get_literal(node);
    for (std::string_view line : base::split_lines(literal ? literal : "")) {
      // Each line of the block starts afresh, so code inside a quote or an item gets the bar or
      // indent on all its lines.
      start_line();
      append(std::string(indent) + std::string(line), style);
      finish_line();
    }
    need_gap_ = true;
  }

  void visit(cmark_node* node, bool entering) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE:
        if (entering) {
          // The gap comes before the push, so the blank line carries the bars of the outer quotes
          // but not of the new one.
          gap();
          finish_line();
          containers_.push_back(Container{.quote = true});
        } else {
          finish_line();
          containers_.pop_back();
          need_gap_ = true;
        }
        break;
      case CMARK_NODE_LIST:
        if (entering) {
          gap();
          finish_line();
          lists_.push_back(ListInfo{cmark_node_get_list_type(node) == CMARK_ORDERED_LIST,
                                    std::max(0, cmark_node_get_list_start(node)), cmark_node_get_list_tight(node) != 0});
        } else {
          finish_line();
          lists_.pop_back();
          need_gap_ = true;
        }
        break;
      case CMARK_NODE_ITEM:
        if (entering) {
          if (!lists_.empty() && !lists_.back().tight) gap();
          need_gap_ = false;
          finish_line();
          std::string marker = "• ";
          // The marker uses the current number and then counts up: a list that starts at 3 shows
          // "3. ", "4. " and so on.
          if (!lists_.empty() && lists_.back().ordered) marker = fmt::format("{}. ", lists_.back().number++);
          containers_.push_back(Container{.marker = marker, .marker_pending = true});
        } else {
          if (containers_.back().marker_pending) start_line();  // an empty item still shows its marker
          finish_line();
          containers_.pop_back();
          // Replaces the gap that a nested list or code block has just asked for, so the items of
          // a tight list stay together.
          need_gap_ = !lists_.empty() && !lists_.back().tight;
        }
        break;
      case CMARK_NODE_PARAGRAPH:
        if (entering) {
          gap();
          start_line();
        } else {
          finish_line();
          need_gap_ = !in_tight_item();
        }
        break;
      case CMARK_NODE_HEADING:
        if (entering) {
          gap();
          start_line();
          heading_ = true;
          // The level is shown by its number signs, so a level 2 heading starts with "## ".
          append(std::string(static_cast<size_t>(std::clamp(cmark_node_get_heading_level(node), 1, 6)), '#') + " ",
                 styles().heading);
        } else {
          heading_ = false;
          finish_line();
          need_gap_ = true;
        }
        break;
      case CMARK_NODE_CODE_BLOCK: literal_lines(node, styles().code_block, "  "); break;
      case CMARK_NODE_HTML_BLOCK: literal_lines(node, Style{}, ""); break;
      case CMARK_NODE_THEMATIC_BREAK: {
        gap();
        start_line();
        std::string rule;
        for (int i = 0; i < std::max(1, options_.rule_width); ++i) rule += "─";
        append(rule, styles().rule);
        finish_line();
        need_gap_ = true;
        break;
      }
      case CMARK_NODE_TEXT:
      case CMARK_NODE_HTML_INLINE: {
        const char* literal = cmark_node_get_literal(node);
        append(literal ? literal : "", inline_style());
        break;
      }
      case CMARK_NODE_CODE: {
        const char* literal = cmark_node_get_literal(node);
        append(literal ? literal : "", inline_style().patched(styles().code));
        break;
      }
      case CMARK_NODE_SOFTBREAK: append(" ", inline_style()); break;
      // The prefix is repeated on the new line; an item's marker is already used up, so the text
      // goes on under an indent of the same width.
      case CMARK_NODE_LINEBREAK: start_line(); break;
      case CMARK_NODE_EMPH: emphasis_ += entering ? 1 : -1; break;
      case CMARK_NODE_STRONG: strong_ += entering ? 1 : -1; break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE: {
        if (entering) {
          // Links and images share one depth count, and only the outermost clears the collected
          // text.
          if (link_++ == 0) link_text_.clear();
          break;
        }
        // An image inside a link stops here, so only the outer link's address is shown.
        if (--link_ > 0) break;
        const char* url = cmark_node_get_url(node);
        std::string_view address = url ? url : "";
        std::string_view shown = link_text_;
        if (shown.starts_with("mailto:")) shown.remove_prefix(7);
        std::string_view bare = address.starts_with("mailto:") ? address.substr(7) : address;
        // The address is added only when the reader has not just seen it. An autolink shows its
        // own address and gets nothing more; an e-mail autolink shows the address without
        // "mailto:", hence the comparison with bare. link_ is 0 by now, so this text is not
        // collected.
        if (!address.empty() && shown != address && shown != bare) append(fmt::format(" ({})", address), styles().address);
        break;
      }
      default: break;
    }
  }

  const MarkdownOptions& options_;
  std::vector<Line>& out_;
  std::optional<Line> current_;
  std::vector<Container> containers_;
  std::vector<ListInfo> lists_;
  bool need_gap_ = false;
  bool heading_ = false;
  // Counts, not flags: emphasis can nest, and leaving the inner one must not end the outer.
  int emphasis_ = 0, strong_ = 0, link_ = 0;
  std::string link_text_;
};

// ---- pipe tables, found in the raw text outside code ----

std::vector<std::string> table_cells(std::string_view line) {
  std::string_view t = base::trim(line);
  // The outer pipes are optional: "| a | b |" and "a | b" both give the cells "a" and "b". A last
  // pipe that is escaped belongs to the text and stays.
  if (t.starts_with("|")) t.remove_prefix(1);
  if (t.ends_with("|") && !t.ends_with("\\|")) t.remove_suffix(1);
  std::vector<std::string> cells(1);
  for (size_t i = 0; i < t.size(); ++i) {
    // An escaped pipe is text, not a border: "a \| b" is the single cell "a | b".
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
      cells.back() += '|';
      ++i;
    } else if (t[i] == '|') {
      cells.emplace_back();
    } else {
      cells.back() += t[i];
    }
  }
  for (auto& cell : cells) cell = std::string(base::trim(cell));
  return cells;
}

// The alignment of each column when the line is a delimiter row.
std::optional<std::vector<Alignment>> delimiter_row(std::string_view line) {
  if (line.find('-') == std::string_view::npos) return std::nullopt;
  std::vector<Alignment> alignments;
  for (const std::string& cell : table_cells(line)) {
    std::string_view c = cell;
    bool left = c.starts_with(":"), right = c.ends_with(":");
    if (left) c.remove_prefix(1);
    // For a lone ":" both flags are set and the view is already empty, and remove_suffix on an
    // empty view is undefined. The next test then refuses the cell.
    if (right && !c.empty()) c.remove_suffix(1);
    if (c.empty() || c.find_first_not_of('-') != std::string_view::npos) return std::nullopt;
    // ":-:" is centred, "-:" goes right, and both ":-" and "-" go left.
    alignments.push_back(left && right ? Alignment::Center : right ? Alignment::Right : Alignment::Left);
  }
  return alignments;
}

bool indented_code(std::string_view line) { return line.starts_with("    ") || line.starts_with("\t"); }

// The first row is the header; the delimiter row is not among the rows. Nothing is drawn until
// each cell is rendered, since a column is as wide as its widest cell.
void render_table(const std::vector<std::string_view>& rows, const std::vector<Alignment>& alignments,
                  const MarkdownOptions& options, std::vector<Line>& out) {
  const size_t columns = alignments.size();
  std::vector<std::vector<std::vector<Span>>> cells;
  std::vector<int> widths(columns, 0);
  for (std::string_view row : rows) {
    std::vector<std::string> texts = table_cells(row);
    texts.resize(columns);  // short rows padded, long rows cut, as GitHub does
    auto& spans_row = cells.emplace_back();
    for (size_t c = 0; c < columns; ++c) {
      spans_row.push_back(Renderer::inline_spans(texts[c], options));
      // Measured on the rendered spans, so marks such as "**" do not widen the column.
      widths[c] = std::max(widths[c], Line(spans_row.back()).width());
    }
  }
  const Style& border = options.styles.table_border;
  auto row_line = [&](const std::vector<std::vector<Span>>& row, bool header) {
    Line line;
    for (size_t c = 0; c < columns; ++c) {
      if (c > 0) line.spans.push_back(Span{" │ ", border});
      int pad = widths[c] - Line(row[c]).width();
      // An odd cell goes after centred text: a pad of 5 puts 2 blanks before it and 3 behind.
      int before = alignments[c] == Alignment::Right ? pad : alignments[c] == Alignment::Center ? pad / 2 : 0;
      if (before > 0) line.spans.push_back(Span{std::string(static_cast<size_t>(before), ' '), {}});
      for (const Span& span : row[c])
        line.spans.push_back(Span{span.text, header ? span.style.patched(options.styles.table_header) : span.style});
      if (pad - before > 0) line.spans.push_back(Span{std::string(static_cast<size_t>(pad - before), ' '), {}});
    }
    out.push_back(std::move(line));
  };
  row_line(cells[0], true);
  std::string rule;
  for (size_t c = 0; c < columns; ++c) {
    // Three characters, matching the " │ " between cells, so the crossing stands under the bar.
    if (c > 0) rule += "─┼─";
    for (int i = 0; i < widths[c]; ++i) rule += "─";
  }
  out.push_back(Line(rule, border));
  for (size_t r = 1; r < cells.size(); ++r) row_line(cells[r], false);
}

}  // namespace

std::vector<Line> render_markdown(std::string_view markdown, const MarkdownOptions& options) {
  std::vector<Line> out;
  std::vector<std::string_view> lines = base::split_lines(markdown);
  // Cut the text into runs of ordinary Markdown and pipe tables.
  size_t run_start = 0;  // byte offset of the ordinary run
  std::optional<std::string> fence;  // the fence of the code block we are in
  auto flush_run = [&](size_t end) {
    std::string_view run = markdown.substr(run_start, end - run_start);
    // A blank run, such as the empty line between two tables, adds nothing, so the tables stay one
    // blank line apart.
    if (base::trim(run).empty()) return;
    // Renderer leaves no blank line at its end, so the one between two pieces is added here.
    if (!out.empty()) out.emplace_back();
    Renderer(options, out).render(run);
  };
  std::vector<size_t> starts;
  for (std::string_view line : lines) {
    // The subtraction needs split_lines to return views into markdown itself, not into a copy.
    starts.push_back(static_cast<size_t>(line.data() - markdown.data()));
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view trimmed = base::trim(line);
    // Pipes in a fenced block are code. Its lines stay in the current run and reach the parser
    // with it; an unclosed fence lasts to the end of the text.
    if (fence) {
      if (trimmed.starts_with(*fence)) fence.reset();
      continue;
    }
    if (!indented_code(line) && (trimmed.starts_with("```") || trimmed.starts_with("~~~"))) {
      fence = std::string(trimmed.substr(0, 3));
      continue;
    }
    // A table needs a pipe in its header line and a line after it to hold the delimiter row.
    if (indented_code(line) || line.find('|') == std::string_view::npos || i + 1 >= lines.size()) continue;
    auto alignments = delimiter_row(lines[i + 1]);
    // The header must have as many cells as the delimiter row, or the line stays ordinary text.
    if (!alignments || table_cells(line).size() != alignments->size()) continue;
    std::vector<std::string_view> rows{line};
    // Rows start after the header and the delimiter row, and go on until a line is blank or has no
    // pipe.
    size_t j = i + 2;
    while (j < lines.size() && !base::trim(lines[j]).empty() && lines[j].find('|') != std::string_view::npos) rows.push_back(lines[j++]);
    flush_run(starts[i]);
    if (!out.empty()) out.emplace_back();
    render_table(rows, *alignments, options, out);
    // The next run starts at the first line after the table. When the table ends the text, the run
    // is empty and the last flush adds nothing.
    run_start = j < lines.size() ? starts[j] : markdown.size();
    // The loop's own step then lands on line j, which may open a fence or another table.
    i = j - 1;
  }
  flush_run(markdown.size());
  return out;
}

}  // namespace terminal
