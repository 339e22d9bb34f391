// A full-screen, double-buffered terminal: each frame is drawn into a back
// buffer, compared with the frame on screen, and only the changed cells are
// written; after a resize or a clear the whole frame is written. The size
// comes from the terminal itself (TIOCGWINSZ); the cursor position is never
// asked for, so no reply can be lost among the keys.
#pragma once

#include <functional>

#include "base/error.h"
#include "terminal/cell_buffer.h"
#include "terminal/screen_session.h"

namespace terminal {

class Terminal {
 public:
  explicit Terminal(int output_fd = STDOUT_FILENO);
  Terminal(int output_fd, TerminalSize size);

  TerminalSize size() const { return {front_.columns(), front_.rows()}; }
  Rect area() const { return front_.area(); }
  // Takes the terminal's size again; a changed size makes the next frame
  // whole. Returns whether it changed.
  bool autoresize();
  void resize(TerminalSize size);
  // Erases the screen now (the cursor stays where it is) and makes the
  // next frame whole.
  base::Status clear();
  // `draw` fills a blank buffer of the current size; what changed is
  // written. A failed write makes the next frame whole again.
  base::Status draw(const std::function<void(CellBuffer&)>& draw);
  // The frame last written (tests).
  const CellBuffer& last_frame() const { return front_; }

 private:
  int fd_;
  CellBuffer front_;
  CellBuffer back_;
  bool whole_ = true;
};

}  // namespace terminal
