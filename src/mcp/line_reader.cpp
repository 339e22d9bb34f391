// Line framing of client input; see line_reader.h.
#include "mcp/line_reader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "base/text.h"

namespace mcp {

// Splits a descriptor's bytes into lines: next takes what the buffer holds up to a line end and
// calls fill whenever begin_ meets end_, so a line may span many reads. Once fill meets the end or
// an error, eof_ stops further reads.
bool FdLineReader::fill() {
  if (eof_) return false;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = std::strerror(errno);
    eof_ = true;
    return false;
  }
}

ReadLine FdLineReader::next() {
  std::string line;
  bool oversize = false;
  for (;;) {
    if (begin_ == end_ && !fill()) {
      // Tested first, so a partial line cut off by a read error is dropped rather than returned.
      if (!error_.empty()) return {LineEvent::ReadError, {}, error_};
      if (oversize) return {LineEvent::Oversize, {}, {}};
      if (line.empty()) return {LineEvent::End, {}, {}};
      break;  // a last line without its line end
    }
    const char* start = buffer_ + begin_;
    const void* found = std::memchr(start, '\n', end_ - begin_);
    std::size_t take = found ? static_cast<const char*>(found) - start : end_ - begin_;
    if (!oversize) {
      // With a bound of 10 and 8 bytes held, a piece of 3 drops the line; later pieces are only
      // searched for the line end.
      if (line.size() + take > max_line_bytes_) {
        oversize = true;
        line.clear();
        line.shrink_to_fit();
      } else {
        line.append(start, take);
      }
    }
    begin_ += take;
    if (found) {
      ++begin_;  // the "\n"
      if (oversize) return {LineEvent::Oversize, {}, {}};
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!base::is_valid_utf8(line)) return {LineEvent::NotText, {}, "the line is not valid UTF-8"};
  return {LineEvent::Line, std::move(line), {}};
}

}  // namespace mcp
