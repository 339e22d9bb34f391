#include "records/unreadable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/output.h"

namespace records {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxCopiesPerSecond = 1000;

std::string errno_text() { return std::strerror(errno); }

// Creates `target` only when nothing is there yet. Fails with EEXIST left in
// errno when the name is taken; a half-written copy is removed.
base::Result<bool> write_new_file(const fs::path& target, std::string_view content, mode_t mode) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return base::fail(errno_text());
  }
  ::fchmod(fd, mode);
  base::Status written = base::write_all(fd, content);
  if (written && ::fsync(fd) != 0) written = base::fail(errno_text());
  if (::close(fd) != 0 && written) written = base::fail(errno_text());
  if (!written) {
    ::unlink(target.c_str());
    return std::unexpected(written.error());
  }
  return true;
}

}  // namespace

base::Result<fs::path> keep_unreadable_file_aside(const fs::path& path, const DateTime& at,
                                                  const std::optional<fs::path>& links_within) {
  auto failed = [&](const std::string& reason) {
    return base::fail("keeping a copy of unreadable {}: {}", path.string(), reason);
  };
  auto content = links_within ? base::read_file_within(path, links_within) : base::read_file(path);
  if (!content) return failed(content.error().message());
  struct stat st {};
  mode_t mode = 0600;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;

  const std::string base_name = path.filename().string() + ".bad-" + at.to_basic_stamp();
  for (int attempt = 1; attempt <= kMaxCopiesPerSecond; ++attempt) {
    std::string name = attempt == 1 ? base_name : fmt::format("{}-{}", base_name, attempt);
    fs::path copy = path.parent_path() / name;
    auto created = write_new_file(copy, *content, mode);
    if (!created) return failed(fmt::format("writing {}: {}", copy.string(), created.error().message()));
    if (!*created) continue;
    base::eprint("warning: {} could not be read; a copy is kept at {} before it is replaced\n", path.string(),
                 copy.string());
    return copy;
  }
  return failed("too many copies already kept this second");
}

}  // namespace records
