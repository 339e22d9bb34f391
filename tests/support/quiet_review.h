// A dead-code review scanned just now with nothing in it: the server then
// appends no review reminder to tool answers, so tests of other tools can
// compare their texts exactly. The reminder's own tests leave it out.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "base/atomic_file.h"

namespace testing_support {

inline void write_quiet_review(const std::filesystem::path& project_root) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  (void)base::write_file_atomically(project_root / ".cvn" / "deadgame.json",
                                    fmt::format("{{\"findings\": [], \"next_id\": 0, \"scanned_at\": {}}}", now));
}

}  // namespace testing_support
