// The walk filters and indexing settings; see walk_filters.h.
#include "index/walk_filters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "index/build_output.h"
#include "parse/csharp_project_file.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

// Folders every walk leaves out by name, wherever they occur below the
// root: the index run, the watcher and the structure-cache scan alike. A
// folder only the scan left out (`deps/`, `_build/`) hid the files there
// that were changed while cvn was stopped from the next start's first
// pass, and hid them from the file listings, although the graph held them.
// "target", "build", "venv" and "coverage" are left out only when they hold
// a tool's output (build_output.h): by name they took Linux's
// drivers/target and Python's own venv package. The names kept here hold
// no project's own source: installed packages (node_modules, a Go module's
// or Composer's vendor/), bytecode, built bundles and archives (dist/);
// the hidden ones are left out as hidden anyway.
constexpr std::array<std::string_view, 10> kSkippedFolders = {".git",   ".venv",  ".next",   ".nuxt",       ".local",
                                                              "dist",   "vendor", ".output", "__pycache__", "node_modules"};

constexpr std::array<std::string_view, 6> kMinifiedEndings = {".min.js", ".min.ts",    ".min.mjs",
                                                              ".min.css", ".bundle.js", ".bundle.ts"};

std::vector<std::string_view> components_of(std::string_view relative) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    std::string_view part = relative.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

bool is_suffix_pattern(std::string_view pattern) { return pattern.size() >= 2 && pattern.starts_with("*."); }

bool is_hidden(std::string_view component) {
  return component.size() > 1 && component.front() == '.' && component != "..";
}

template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

template <size_t N>
bool ends_with_any(std::string_view name, const std::array<std::string_view, N>& endings) {
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return name.ends_with(e); });
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

std::string_view path_name(std::string_view relative) {
  auto parts = components_of(relative);
  return parts.empty() ? std::string_view() : parts.back();
}

std::optional<std::string_view> name_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

parser::Language language_of_name(std::string_view name) {
  // A Go module's go.mod says where its import paths lie (go_module_file.h).
  if (name == "go.mod") return parser::Language::Go;
  // A C# project file's usings open namespaces to its files (csharp_project_file.h).
  if (parser::is_csharp_project_file(name)) return parser::Language::CSharp;
  auto extension = name_extension(name);
  if (!extension || !base::is_valid_utf8(*extension)) return parser::Language::Unknown;
  return parser::language_from_extension(*extension);
}

bool pattern_excludes(std::string_view pattern, std::string_view relative) {
  if (is_suffix_pattern(pattern)) return path_name(relative).ends_with(pattern.substr(1));
  // The ignore file and the settings cvn writes list "target" and "build"
  // for the output of the tools that use those names; the walks' own rule
  // leaves that output out by what the folder shows (build_output.h).
  // Taken as a plain name, the same line also took Linux's drivers/target.
  if (is_output_folder_name(pattern)) return false;
  // A plain pattern names one or more whole components ("generated",
  // "src/gen", "vendor/"), matched as a run anywhere in the path.
  auto wanted = components_of(pattern);
  if (wanted.empty()) return false;
  auto parts = components_of(relative);
  return std::search(parts.begin(), parts.end(), wanted.begin(), wanted.end()) != parts.end();
}

bool has_hidden_name(std::string_view relative) {
  auto parts = components_of(relative);
  return std::any_of(parts.begin(), parts.end(), is_hidden);
}

bool has_keyable_name(std::string_view raw) { return base::is_valid_utf8(raw); }

bool should_skip_scan_path(std::string_view relative, bool is_folder, const IgnorePatterns& patterns,
                           const EntryLookup& exists) {
  // Hidden names, folders (".github", ".vscode") and files (".eslintrc.js")
  // alike, as the index run leaves them out: entered by the scan, they
  // filled the file listings with files the graph never holds.
  if (has_hidden_name(relative)) return true;
  auto parts = components_of(relative);
  if (std::any_of(parts.begin(), parts.end(), [](std::string_view p) { return contains(kSkippedFolders, p); }))
    return true;
  if (lies_in_build_output(relative, is_folder, exists)) return true;
  // The walk asks of each folder on its way down, so the last one is all
  // that is new here.
  if (is_folder && exists.holds_linked_worktree(relative)) return true;
  std::string_view name = parts.empty() ? std::string_view() : parts.back();
  // The index run's own rule for minified files and bundles: a wider one
  // hid indexed files (webpack.prod.js, home.chunk.js) from the listings
  // and their edits while cvn was stopped from the next start.
  if (!is_folder && is_minified_name(name)) return true;
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return pattern_excludes(p, relative); });
}

bool passes_index_filters(std::string_view relative, const IgnorePatterns& patterns, const EntryLookup& exists) {
  auto parts = components_of(relative);
  if (std::any_of(parts.begin(), parts.end(), is_hidden)) return false;
  if (std::any_of(parts.begin(), parts.end(), [](std::string_view p) { return contains(kSkippedFolders, p); }))
    return false;
  if (lies_in_build_output(relative, /*last_is_folder=*/false, exists)) return false;
  if (std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return pattern_excludes(p, relative); }))
    return false;
  std::string_view name = parts.empty() ? std::string_view() : parts.back();
  return !is_minified_name(name);
}

bool should_index_path(std::string_view relative, const IgnorePatterns& patterns, const EntryLookup& exists) {
  return passes_index_filters(relative, patterns, exists) &&
         language_of_name(path_name(relative)) != parser::Language::Unknown;
}

bool is_collection_skipped_folder(std::string_view folder, const EntryLookup& exists) {
  return contains(kSkippedFolders, path_name(folder)) || is_build_output_folder(folder, exists) ||
         exists.holds_linked_worktree(folder);
}

bool lies_in_linked_worktree(std::string_view relative, const EntryLookup& exists) {
  for (size_t slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', slash + 1))
    if (exists.holds_linked_worktree(relative.substr(0, slash))) return true;
  return false;
}

bool is_skipped_dir(std::string_view folder, const IgnorePatterns& patterns, const EntryLookup& exists) {
  std::string_view name = path_name(folder);
  if (name.empty() || name == "..") return false;
  if (is_hidden(name) || contains(kSkippedFolders, name)) return true;
  // A folder made inside output after the walk (CMake's CMakeFiles/ in a
  // build/ that was empty when the watcher came by) is output too.
  if (lies_in_build_output(folder, /*last_is_folder=*/true, exists)) return true;
  if (exists.holds_linked_worktree(folder)) return true;
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
    return !is_suffix_pattern(p) && !is_output_folder_name(p) && p == name;
  });
}

bool is_minified_name(std::string_view name) {
  return name.size() >= 7 && ends_with_any(name, kMinifiedEndings);
}

std::uint64_t max_file_bytes() {
  constexpr std::uint64_t kDefault = 2000000;
  const char* value = std::getenv("CVN_MAX_FILE_BYTES");
  if (value == nullptr) return kDefault;
  return base::parse_unsigned_decimal(value).value_or(kDefault);
}

bool env_flag_on(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !base::is_valid_utf8(value)) return true;
  std::string text(base::trim(value));
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return !(text == "0" || text == "no" || text == "off" || text == "false");
}

bool low_memory_for_embeddings(const fs::path& meminfo) {
  std::uint64_t minimum_mb = 600;
  if (const char* value = std::getenv("CV_EMBED_MIN_MEM_MB"))
    minimum_mb = base::parse_unsigned_decimal(base::trim(value)).value_or(600);
  std::ifstream in(meminfo);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with("MemAvailable:")) continue;
    std::istringstream fields(line);
    std::string label, amount;
    fields >> label >> amount;
    auto available = base::parse_unsigned_decimal(amount);
    if (!available || amount.starts_with('+')) return false;
    // A threshold too large to express in kilobytes is never reached by
    // available memory either way; saturate instead of wrapping.
    std::uint64_t minimum_kb = minimum_mb > UINT64_MAX / 1024 ? UINT64_MAX : minimum_mb * 1024;
    return *available < minimum_kb;
  }
  return false;
}

std::optional<fs::path> find_project_root(const fs::path& file) {
  fs::path dir = file.parent_path();
  while (true) {
    if (!dir.empty() && (is_folder(dir / ".cvn") || is_folder(dir / ".git"))) return dir;
    fs::path up = dir.parent_path();
    if (up == dir || dir.empty()) return std::nullopt;
    dir = up;
  }
}

}  // namespace indexing
