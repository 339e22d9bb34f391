// See record_file.h.
#include "records/record_file.h"

#include <system_error>

#include "records/unreadable_file.h"

namespace records {

base::Status replace_record_file(const std::filesystem::path& file, std::string_view text,
                                 const std::function<bool(std::string_view)>& still_reads) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) {
    auto old = base::read_file(file);
    if (!old || !still_reads(*old)) {
      if (auto kept = keep_unreadable_file_aside(file); !kept) return std::unexpected(kept.error());
    }
  }
  return base::write_file_atomically(file, text);
}

base::Status replace_state_record_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                       std::string_view text, const std::function<bool(std::string_view)>& still_reads) {
  auto file = base::state_path(root, rel);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  if (std::filesystem::is_regular_file(*file, ec)) {
    auto old = base::read_state_file(root, rel);
    if (!old || !still_reads(*old)) {
      if (auto kept = keep_unreadable_file_aside(*file); !kept) return std::unexpected(kept.error());
    }
  }
  return base::write_state_file(root, rel, text);
}

}  // namespace records
