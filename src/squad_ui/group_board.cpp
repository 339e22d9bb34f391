// The Group view: the squad's chat as a board of senders and their lines.
#include <fmt/format.h>

#include "base/text.h"
#include "conductor/squad_routines.h"
#include "squad/chat_log.h"
#include "squad_ui/avatar.h"
#include "squad_ui/squad_app.h"
#include "squad_ui/theme.h"

namespace squad_tui {

// Reads the chat log anew on each call; load_focused compares the result with the lines it holds
// and raises the view version only on a difference.
std::vector<StyledLine> group_board(const std::filesystem::path& root) {
  Theme theme = Theme::current();
  auto messages = squad::read_chat(root);
  std::vector<StyledLine> lines;
  if (messages.empty()) {
    lines.push_back(line_of({colour_span(
        "no group messages yet — broadcast (b) or post to @all to start the thread", theme.muted)}));
    return lines;
  }
  for (const auto& message : messages) {
    bool human = message.from == "human";
    std::string label = human ? std::string("you") : fmt::format("{} {}", avatar_glyph(message.from), message.from);
    Colour sender = human ? theme.accent : avatar_color(message.from);
    std::string to = message.to == "all" ? std::string("→ group") : "→ @" + message.to;
    lines.push_back(line_of({bold_span(label + " ", sender), colour_span(to, theme.faint)}));
    // Trimmed first, so that a trailing newline in the message adds no empty row.
    std::string text = squad::strip_ansi(base::trim_white_space(message.text));
    size_t start = 0;
    // Runs at least once, so an empty message still gets a row. "a\n\nb" gives three rows, the
    // middle one blank, and text with CRLF endings loses its "\r".
    while (true) {
      size_t end = text.find('\n', start);
      std::string_view piece = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (piece.ends_with('\r')) piece.remove_suffix(1);
      lines.push_back(line_of({colour_span("  " + std::string(piece), theme.ink)}));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // An empty line ends each message, the last one included.
    lines.push_back(StyledLine{});
  }
  return lines;
}

}  // namespace squad_tui
