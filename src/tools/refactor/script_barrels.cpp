// See script_barrels.h.
#include "tools/refactor/script_barrels.h"

#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/regex.h"

namespace handlers_refactor {

namespace fs = std::filesystem;

namespace {

// Enough for any real chain of barrels; a walk past it is a generated
// tree that re-exports itself under ever new names.
constexpr std::size_t kMostBarrelsFollowed = 4096;

// The error_code overload makes a missing or unreadable path answer false instead of throwing, so
// callers can probe guesses freely.
bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

std::optional<fs::path> canonical_of(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return c;
}

std::string_view script_ending(std::string_view specifier) {
  for (std::string_view ext : {".js", ".jsx", ".mjs", ".cjs"})
    if (specifier.ends_with(ext)) return ext;
  return {};
}

std::optional<fs::path> resolve_script_specifier(const fs::path& folder, std::string_view specifier) {
  const std::string base = (folder / std::string(specifier)).string();
  // The endings are appended to the whole specifier and the first hit wins. "./lib" reaches
  // lib/index.ts only on the last, empty ending, after lib.ts, lib.js and the rest have failed.
  // That same empty ending lets "./a.js" find a real a.js before the fallback below looks for
  // a.ts.
  for (std::string_view ext : {".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs", ""}) {
    const fs::path candidate = base + std::string(ext);
    if (is_regular(candidate)) return canonical_of(candidate);
    if (is_regular(candidate / "index.ts")) return canonical_of(candidate / "index.ts");
  }
  // ESM projects import "./a.js" for "./a.ts".
  if (const std::string_view ending = script_ending(specifier); !ending.empty()) {
    const std::string stem = base.substr(0, base.size() - ending.size());
    for (std::string_view ext : {".ts", ".tsx", ".mts", ".cts"})
      if (is_regular(stem + std::string(ext))) return canonical_of(stem + std::string(ext));
  }
  return std::nullopt;
}

bool re_exports_whole(const fs::path& barrel, const fs::path& file) {
  static const base::Regex pattern =
      *base::Regex::compile(R"((?m)^[ \t]*export\s*\*\s*from\s*['"](?P<path>[^'"]+)['"])");
  // Kept for a file that is not on disk yet, which cannot be resolved: /p/b.ts becomes /p/b, the
  // form an import without an ending takes once joined to its folder.
  fs::path stem = file;
  stem.replace_extension();
  stem = stem.lexically_normal();
  // Seeded with the start, so a cycle leading back to it is not queued again. The set's size also
  // bounds the walk.
  std::set<fs::path> seen = {barrel};
  std::vector<fs::path> pending = {barrel};
  while (!pending.empty() && seen.size() <= kMostBarrelsFollowed) {
    const fs::path current = pending.back();
    pending.pop_back();
    auto text = base::read_file(current);
    // An unreadable barrel is skipped and the rest of the queue still gets its turn. The plain
    // search spares files without any export the regex pass.
    if (!text || text->find("export") == std::string::npos) continue;
    const fs::path folder = current.parent_path();
    for (const auto& match : pattern.find_all(*text)) {
      const std::string specifier(match.group(1));
      if (!specifier.starts_with('.')) continue;
      const auto resolved = resolve_script_specifier(folder, specifier);
      // Both sides are canonical, so different spellings of one file compare equal.
      if (resolved && *resolved == file) return true;
      if (!resolved) {
        if ((folder / specifier).lexically_normal() == stem) return true;
        continue;
      }
      // Only a first sighting is queued, so two barrels sharing a third have it read once.
      if (seen.insert(*resolved).second) pending.push_back(*resolved);
    }
  }
  return false;
}

}  // namespace handlers_refactor
