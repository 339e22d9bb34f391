// Chapters and their journals; see chapter_record.h.
#include "books/chapter_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/atomic_file.h"
#include "base/confine_path.h"
#include "base/folders.h"
#include "records/file_name_id.h"

namespace books {

base::Result<Chapter> Chapter::from_json_str(std::string_view line) { return records::from_text<Chapter>(line); }

std::string Chapter::to_json() const { return records::to_compact(*this); }

base::Result<std::filesystem::path> journal_path(const std::filesystem::path& root, std::string_view session) {
  if (auto ok = records::validate_file_name_id(session, "journal name"); !ok) return std::unexpected(ok.error());
  return root / ".corvelle" / "journal" / (std::string(session) + ".jsonl");
}

base::Status append_chapter(const std::filesystem::path& root, std::string_view session, const Chapter& chapter) {
  auto file = journal_path(root, session);
  if (!file) return std::unexpected(file.error());
  // The journal is a file of the project: through a link it is reached
  // only when the link's target lies inside the project (a cloned
  // `.corvelle/journal -> ~` must not gain files), and never followed at
  // the last step once that is settled.
  auto confined = base::confine_to_root(root, *file);
  if (!confined) return base::fail("refusing to append to {}: {}", file->string(), confined.error().message());
  std::error_code ec;
  base::make_folders(confined->parent_path(), base::kPrivateFolderMode, ec);
  if (ec) return base::fail("creating {}: {}", file->parent_path().string(), ec.message());
  // One write of the whole line with O_APPEND: concurrent appenders never
  // interleave inside a line, and earlier lines are never touched.
  const std::string line = chapter.to_json() + "\n";
  int fd = ::open(confined->c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return base::fail("opening {}: {}", file->string(), std::strerror(errno));
  base::Status written = base::append_log_line(fd, line);
  if (!written) {
    ::close(fd);
    return base::fail("appending to {}: {}", file->string(), written.error().message());
  }
  if (::close(fd) != 0) return base::fail("closing {}: {}", file->string(), std::strerror(errno));
  return {};
}

std::vector<Chapter> read_journal_text(std::string_view text) {
  std::vector<Chapter> chapters;
  constexpr std::string_view blanks = " \t\r\n";
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    auto first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(blanks) - first + 1);
    if (auto chapter = Chapter::from_json_str(line)) chapters.push_back(std::move(*chapter));
  }
  return chapters;
}

std::vector<Chapter> read_journal(const std::filesystem::path& root, const std::filesystem::path& file) {
  auto text = base::read_file_within(file, root);
  if (!text) return {};
  return read_journal_text(*text);
}

}  // namespace books
