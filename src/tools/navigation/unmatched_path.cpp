// The note of a path that matched nothing; see unmatched_path.h.
#include "tools/navigation/unmatched_path.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "parse/call_rules.h"

namespace handlers_core {

namespace fs = std::filesystem;

namespace {

// Whether a relative path climbs out of where it is relative to.
bool climbs_out(const fs::path& relative) {
  // An empty path is what `lexically_relative` gives when no relative path exists, so it counts as
  // outside. Only a whole first component ".." counts: "../q/a.c" climbs out, a file named "..a"
  // does not.
  return relative.empty() || *relative.begin() == "..";
}

}  // namespace

// The checks run from the file system to the index and the first that fits answers, so each later
// one may rely on the earlier: past the link check, for instance, the path exists.
std::string unmatched_path_note(const fs::path& root, std::string_view path,
                                const std::function<bool(std::string_view stored)>& indexed) {
  std::string given(path);
  while (given.starts_with("./")) given.erase(0, 2);
  std::error_code error;
  // (The system would read a path cut at a NUL: the project root itself.)
  if (given.find('\0') != std::string::npos)
    return fmt::format("No path of the project contains `{}`, and no file or folder is at `{}`.", path, path);
  // Joining an absolute `given` replaces the root, so such a path is looked up where it stands.
  const fs::path lexical_root = fs::absolute(root, error).lexically_normal();
  const fs::path lexical = (lexical_root / given).lexically_normal();
  // `symlink_status` does not follow the last component: a link whose target is gone is still
  // found, and `what` can tell a link from a path below one.
  const fs::file_status status = fs::symlink_status(lexical, error);
  if (error || status.type() == fs::file_type::not_found)
    return fmt::format("No path of the project contains `{}`, and no file or folder is at `{}`.", path, path);

  // Through a link when the path resolves elsewhere than it reads.
  const fs::path real_root = fs::weakly_canonical(lexical_root, error);
  const fs::path resolved = fs::weakly_canonical(lexical, error);
  const fs::path as_written = lexical.lexically_relative(lexical_root);
  // Each side is taken relative to its own form of the root, so a root itself reached through a
  // link does not make every path look linked. With `lib` linking to `src`, "lib/a.c" is as
  // written and "src/a.c" the target.
  const fs::path target = resolved.lexically_relative(real_root);
  const std::string what = fs::is_symlink(status) ? "is a symbolic link" : "lies under a symbolic link";
  if (!error && target != as_written) {
    if (climbs_out(target))
      return fmt::format("`{}` {} leading out of the project (to {}): the index leaves out what lies outside the "
                         "project.",
                         path, what, resolved.string());
    return fmt::format("`{}` {} to `{}`: the index keeps each file once, under its own path. Ask for `{}`.", path,
                       what, target.generic_string(), target.generic_string());
  }
  if (fs::is_directory(status)) return fmt::format("The folder `{}` holds no indexed file.", path);
  // Stored paths begin with "./", which `as_written` lacks.
  if (indexed("./" + as_written.generic_string()))
    return fmt::format("`{}` is indexed but defines nothing the listing shows (no function, class or other "
                       "definition).",
                       path);
  // (A script without an extension may be read by its `#!` line.)
  if (as_written.has_extension() && parser::language_of_path(as_written.generic_string()) == parser::Language::Unknown)
    return fmt::format("`{}` is not indexed: cvn reads no language from files named so.", path);
  // What remains exists and is no folder; which of these reasons holds is not known here.
  return fmt::format("`{}` is not indexed: it is ignored (.gitignore, .cvnignore), left out for its size or as not "
                     "UTF-8 text, or not yet read.",
                     path);
}

bool lists_file(const mcp::SnapshotNodes& nodes, const ListingFacts& facts, std::string_view stored) {
  // The binary search needs `sorted_files`, which holds file numbers, to be in order of the paths
  // they stand for.
  const auto at = std::ranges::lower_bound(facts.sorted_files, stored, {},
                                           [&](std::uint32_t file) { return nodes.file_path(file); });
  // `lower_bound` gives the first path not less than `stored`, perhaps another file's or the end,
  // hence both tests.
  return at != facts.sorted_files.end() && nodes.file_path(*at) == stored;
}

std::string unmatched_path_note(const fs::path& root, std::string_view path, const mcp::SnapshotNodes& nodes,
                                const ListingFacts& facts) {
  return unmatched_path_note(root, path, [&](std::string_view stored) { return lists_file(nodes, facts, stored); });
}

}  // namespace handlers_core
