// See project_path.h.
#include "snapshot/project_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>
#include <system_error>

#include "base/atomic_file.h"
#include "base/confine_path.h"

namespace snapshot {

namespace fs = std::filesystem;

namespace {

// `inner` relative to `outer` when it lies below it (not the root itself).
std::optional<std::string> relative_below(const fs::path& inner, const fs::path& outer) {
  // Compared component by component, not as a string prefix: "/a/bc" against "/a/b" gives "../bc"
  // and is refused, while "/a/b/c/d" gives "c/d". Both paths must already be normal, because
  // nothing is looked up on disk.
  fs::path rel = inner.lexically_relative(outer);
  if (rel.empty() || rel == "." || *rel.begin() == "..") return std::nullopt;
  return rel.generic_string();
}

fs::path absolute_normal(const fs::path& root) {
  std::error_code ec;
  return fs::absolute(root, ec).lexically_normal();
}

fs::path resolved_root(const fs::path& root) {
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  fs::path real = fs::canonical(absolute, ec);
  // A root that cannot be resolved, such as one that does not exist, falls back to its normalized
  // spelling. The constructor below therefore has to test separately whether resolution worked.
  return ec ? absolute.lexically_normal() : real;
}

base::Result<ProjectPath> confine_fully(const fs::path& root, const fs::path& absolute_root, const fs::path& real_root,
                                        std::string_view text) {
  if (text.empty()) return base::fail("(empty path): path is outside the project root");
  auto confined = base::confine_to_root(root, fs::path(std::string(text)));
  if (!confined) return base::fail("{}: {}", text, confined.error().message());
  // The decision rests on the resolved path; the lexical forms below only supply the caller's
  // spelling. If "a" is a link to "b" under the root, "a/x" gives "b/x" here and keeps "a/x" as
  // the third field.
  auto rel = relative_below(*confined, real_root);
  if (!rel) return base::fail("{}: path is outside the project root", text);

  const fs::path given(std::string{text});
  const fs::path joined = (given.is_absolute() ? given : absolute_root / given).lexically_normal();
  auto lexical = relative_below(joined, absolute_root);
  // An absolute path may be spelled through the real root when the given root is itself reached by
  // a link. If neither root fits, the resolved relative path stands in.
  if (!lexical) lexical = relative_below(joined, real_root);
  return ProjectPath{*confined, *rel, lexical.value_or(*rel)};
}

// A relative path of plain names: no empty, "." or ".." component.
bool plain_relative(std::string_view text) {
  // A NUL is refused because the name is later passed as a C string, which would end there and
  // name another file.
  if (text.empty() || text.front() == '/' || text.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t slash = text.find('/', start);
    const std::string_view part = text.substr(start, slash == std::string_view::npos ? text.npos : slash - start);
    // Doubled and trailing slashes give an empty part, so "a//b" and "a/b/" are refused too.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

base::Result<ProjectPath> confine_project_path(const fs::path& root, std::string_view text) {
  return confine_fully(root, absolute_normal(root), resolved_root(root), text);
}

ProjectPathResolver::ProjectPathResolver(fs::path root)
    : root_(std::move(root)), absolute_root_(absolute_normal(root_)), real_root_(resolved_root(root_)) {
  std::error_code ec;
  const fs::path real = fs::canonical(absolute_root_, ec);
  // Resolving once more tells a truly resolved root from the textual fallback; confine() takes its
  // quick way only when this holds.
  root_resolved_ = !ec && real == real_root_ && fs::is_directory(real, ec) && !ec;
  // An O_PATH descriptor serves just as the starting point for openat2. Without one, read() goes
  // through confine().
  if (root_resolved_) root_fd_ = ::open(real_root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// True when every component of `rel` below the root exists and is not a
// symbolic link: then the lexical path is already the resolved one. Folders
// found plain are remembered, so the hits of one folder cost one lstat each.
bool ProjectPathResolver::plain_below(std::string_view rel) const {
  std::string prefix = real_root_.string();
  if (!prefix.ends_with('/')) prefix += '/';
  // Cache keys start after the root and its slash: for root "/p" and "src/a.cpp" the key is "src".
  const size_t base = prefix.size();
  size_t start = 0;
  while (true) {
    const size_t slash = rel.find('/', start);
    const std::string_view part = rel.substr(start, slash == std::string_view::npos ? rel.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    prefix.append(part);
    const bool last = slash == std::string_view::npos;
    bool known = false;
    // Only folders are looked up in the cache; the last component is checked on disk at every
    // call.
    if (!last) {
      std::lock_guard guard(folders_mutex_);
      known = plain_folders_.contains(prefix.substr(base));
    }
    if (!known) {
      struct stat info;
      // lstat reports on a link itself, not its target. A link or a missing component ends the
      // quick way, and the caller resolves in full.
      if (::lstat(prefix.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
      if (last) return true;
      if (!S_ISDIR(info.st_mode)) return false;
      std::lock_guard guard(folders_mutex_);
      plain_folders_.insert(prefix.substr(base));
    }
    prefix += '/';
    start = slash + 1;
  }
}

ProjectPathResolver::~ProjectPathResolver() {
  if (root_fd_ >= 0) ::close(root_fd_);
}

base::Result<std::string> ProjectPathResolver::read(std::string_view text) const {
  if (root_fd_ >= 0 && plain_relative(text)) {
    open_how how{};
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the fstat below then
    // turns away whatever is not a regular file.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // The kernel refuses a resolution that leaves the root, absolute links included. Such a
    // failure, or a kernel without this call, leads to confine() below.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::string name(text);
    const int fd = static_cast<int>(::syscall(SYS_openat2, root_fd_, name.c_str(), &how, sizeof how));
    if (fd >= 0) {
      std::optional<std::string> content;
      struct stat info;
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string bytes;
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (true) {
          // The stat size is only a first guess. A 10-byte file fills the buffer, which grows to
          // 4106 so that another read can report the end; it is then cut back to 10.
          if (got == bytes.size()) bytes.resize(bytes.size() + 4096);
          const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
          if (n < 0 && errno == EINTR) continue;
          // Content is set only at a clean end of file. After a read error it stays unset, so
          // partial bytes are never returned.
          if (n <= 0) {
            if (n == 0) {
              bytes.resize(got);
              content = std::move(bytes);
            }
            break;
          }
          got += static_cast<size_t>(n);
        }
      }
      ::close(fd);
      if (content) return std::move(*content);
    }
  }
  // The slower way also produces the error text for a path that is refused.
  auto path = confine(text);
  if (!path) return std::unexpected(path.error());
  return base::read_file(path->disk);
}

base::Result<ProjectPath> ProjectPathResolver::confine(std::string_view text) const {
  // The quick answer needs a root that resolved and a spelling that stays
  // below it lexically; every doubt is left to the full resolution.
  if (root_resolved_ && !text.empty() && text.find('\0') == std::string_view::npos) {
    const fs::path given(std::string{text});
    const fs::path joined = (given.is_absolute() ? given : absolute_root_ / given).lexically_normal();
    auto lexical = relative_below(joined, absolute_root_);
    if (!lexical) lexical = relative_below(joined, real_root_);
    // With no link on the way, the resolved and lexical spellings agree, so one string fills both
    // relative fields.
    if (lexical && plain_below(*lexical))
      return ProjectPath{real_root_ / fs::path(*lexical), *lexical, *lexical};
  }
  return confine_fully(root_, absolute_root_, real_root_, text);
}

}  // namespace snapshot
