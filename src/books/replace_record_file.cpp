// See replace_record_file.h.
#include "books/replace_record_file.h"

#include <system_error>

#include "base/atomic_file.h"
#include "records/unreadable_file.h"

namespace books {

base::Status replace_record_file(const std::filesystem::path& file, std::string_view text,
                                 const std::function<bool(std::string_view)>& still_reads) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) {
    auto old = base::read_file(file);
    // A file that cannot be read at all counts as no valid record. If setting it aside fails, the
    // function returns before the write, so the old content is not replaced without a copy.
    if (!old || !still_reads(*old)) {
      if (auto kept = records::keep_unreadable_file_aside(file); !kept) return std::unexpected(kept.error());
    }
  }
  return base::write_file_atomically(file, text);
}

}  // namespace books
