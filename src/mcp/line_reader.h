// Reads newline-delimited messages from a file descriptor through an
// 8192-byte buffer. A "\r" right before the "\n" is removed; a last line
// without a line end still counts. Lines longer than the bound are not
// kept: the reader skips to the next line end and reports the oversize
// line once, so one runaway client line cannot exhaust memory.
//
// Not thread-safe: one reader per descriptor, used by one thread.
#pragma once

#include <cstddef>
#include <string>

namespace mcp {

// Bound on one client line; an oversize line is answered as unreadable.
inline constexpr std::size_t max_client_line_bytes = 64u * 1024u * 1024u;

// `NotText`: a line that is not valid UTF-8. It is no request, but the
// stream goes on: the next line is read as usual.
enum class LineEvent { Line, Oversize, NotText, End, ReadError };

struct ReadLine {
  LineEvent event = LineEvent::End;
  std::string text;   // the line without its terminator (Line only)
  std::string error;  // ReadError and NotText
};

class FdLineReader {
 public:
  FdLineReader(int fd, std::size_t max_line_bytes = max_client_line_bytes)
      : fd_(fd), max_line_bytes_(max_line_bytes) {}

  ReadLine next();

 private:
  bool fill();  // false at end of input or on a read error (error_ set)

  int fd_;
  std::size_t max_line_bytes_;
  char buffer_[8192];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::string error_;
};

}  // namespace mcp
