/*
 * Draws each frame into `back_`, writes all of it or its differences from `front_`, and swaps the
 * two, so `front_` is what the next frame is compared with. `whole_` forces full output when the
 * screen may not match `front_`.
 */
#include "terminal/full_screen.h"

#include <utility>

namespace terminal {

Terminal::Terminal(int output_fd) : Terminal(output_fd, terminal_size(output_fd)) {}

Terminal::Terminal(int output_fd, TerminalSize size)
    : fd_(output_fd), front_(size.columns, size.rows), back_(size.columns, size.rows) {}

bool Terminal::autoresize() {
  TerminalSize now = terminal_size(fd_);
  if (now == size()) return false;
  resize(now);
  return true;
}

void Terminal::resize(TerminalSize size) {
  front_.resize(size.columns, size.rows);
  back_.resize(size.columns, size.rows);
  whole_ = true;
}

base::Status Terminal::clear() {
  whole_ = true;
  return write_all(fd_, "\x1b[0m\x1b[2J");
}

base::Status Terminal::draw(const std::function<void(CellBuffer&)>& draw) {
  back_.reset();
  draw(back_);
  std::string out = whole_ ? back_.render() : back_.render_changes(front_);
  std::swap(front_, back_);
  if (out.empty()) return {};
  auto written = write_all(fd_, out);
  // The swap has already happened, so after a failure `front_` is no measure of the screen.
  whole_ = !written.has_value();
  return written;
}

}  // namespace terminal
