// The progress clause; see index_progress.h.
#include "index/index_progress.h"

#include <fmt/format.h>

namespace indexing {

std::string progress_clause(const IndexProgress::Reading& reading) {
  switch (reading.phase) {
    case IndexProgress::Phase::Starting:
    case IndexProgress::Phase::Detecting: return "looking for changed files";
    // begin_writing stores the total before it releases this phase, so read(), loading the phase
    // first, pairs Writing with a total already set: 3 written of 10 gives "3 of 10 files
    // indexed".
    case IndexProgress::Phase::Writing: return fmt::format("{} of {} files indexed", reading.written, reading.total);
    case IndexProgress::Phase::Linking:
      return fmt::format("{} of {} files indexed, linking calls across files", reading.written, reading.total);
    case IndexProgress::Phase::Done: return "done";
  }
  // Reached only by a value outside the enum, since each named phase returns above.
  return "running";
}

}  // namespace indexing
