// Finding, migrating, creating and saving a project's `.cvn.json`.
//
// Creation and migration run under a lock on the project folder itself, so
// two processes starting in a new project at once do not both write a
// configuration (or rename the legacy file over a fresh one); the lock
// takes no file of its own in the user's project.
#include <sys/stat.h>

#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/canonical_path.h"
#include "base/state_files.h"
#include "base/folders.h"
#include "base/project_cache.h"
#include "base/text.h"
#include "workspace/file_lock.h"
#include "workspace/init_steps.h"
#include "workspace/project_config_record.h"
#include "workspace/project_files.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// "Exists" means the metadata can be read: a dangling link does not exist.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The folder's own name when it is a plain name in UTF-8, else "project"
// (the file system's root, a name that is not UTF-8). The root is resolved
// first: commands hand over what the user typed, and `-p .` or `-p ..`
// must name the project after the folder they stand for.
std::string project_name_of(const fs::path& given) {
  std::string text = base::canonical_or_same(given).native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  auto slash = text.rfind('/');
  std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || !base::is_valid_utf8(last)) return "project";
  return last;
}

base::Result<ProjectConfig> read_config(const fs::path& path) {
  spdlog::info("Loading project config from {}", path.string());
  auto text = base::read_file(path);
  if (!text) return std::unexpected(text.error());
  auto config = ProjectConfig::from_json_str(*text);
  // The parser's words name a line and column but no file; every command
  // that reads the configuration reports this one error.
  if (!config) return std::unexpected(config.error().context("reading " + path.string()));
  config->backend = backend_from_file(config->backend);
  return config;
}

void migrate_legacy_name(const fs::path& config_path, const fs::path& legacy_path) {
  if (path_exists(config_path) || !path_exists(legacy_path)) return;
  std::error_code ec;
  fs::rename(legacy_path, config_path, ec);
  if (!ec)
    spdlog::info("Migrated project config: {} \u2192 {}", legacy_path.string(), config_path.string());
  else
    spdlog::info("Could not rename legacy config {} \u2192 {}: {} (will fall back to read-only)",
                 legacy_path.string(), config_path.string(), ec.message());
}

// The configuration of a tree that cannot be written, kept where cvn keeps
// the project's graph.
fs::path off_tree_config_path(const fs::path& root) { return base::project_cache_folder(root) / "cvn.json"; }

// No configuration in the tree and none can be made there.
bool kept_off_tree(const fs::path& root) {
  return !path_exists(root / kConfigFileName) && !path_exists(root / kLegacyConfigFileName) &&
         base::folder_is_read_only(root);
}

// The configuration load_or_create makes for a folder that has none.
ProjectConfig made_for(const fs::path& root) {
  ProjectConfig config = ProjectConfig::defaults();
  config.name = project_name_of(root);
  config.graph_name = init::graph_name_for(config.name);
  return config;
}

// The text `save` writes for `config`.
std::string file_text(const ProjectConfig& config) {
  ProjectConfig copy = config;
  copy.backend = std::string(backend_for_file(config.backend));
  return copy.to_json_pretty();
}

}  // namespace

ProjectConfig ProjectConfig::defaults() {
  ProjectConfig config;
  config.name = "unnamed";
  config.graph_name = "dedi_divur";
  config.exclude_paths = {"node_modules", ".local", "target",  "dist",   "build",   ".git",
                          ".claude",      "__pycache__", "venv", ".venv", "vendor", "coverage",
                          ".next",        ".nuxt",  ".output", "*.min.js", "*.map", "*.d.ts"};
  return config;
}

base::Result<ProjectConfig> ProjectConfig::load_or_create(const fs::path& root) {
  const fs::path config_path = root / kConfigFileName;
  const fs::path legacy_path = root / kLegacyConfigFileName;

  // The common road reads without waiting for anyone.
  if (path_exists(config_path)) return read_config(config_path);

  // A folder that cannot be locked (no such folder, no permission) is
  // handled unlocked; the write below reports the real trouble.
  auto lock = FileLock::acquire_folder(root);
  migrate_legacy_name(config_path, legacy_path);
  if (path_exists(config_path)) return read_config(config_path);
  if (path_exists(legacy_path)) return read_config(legacy_path);

  // `-p` naming a file (a user pointing at one source) would otherwise fail
  // with "writing <file>/.cvn.json: Not a directory".
  std::error_code kind_ec;
  if (fs::exists(root, kind_ec) && !fs::is_directory(root, kind_ec))
    return base::fail("{} is a file, not a project folder: pass the folder that holds the project", root.string());

  const bool off_tree = kept_off_tree(root);
  if (off_tree && path_exists(off_tree_config_path(root))) return read_config(off_tree_config_path(root));
  ProjectConfig config = made_for(root);
  if (auto saved = config.save(root); !saved) return std::unexpected(saved.error());
  if (off_tree) {
    spdlog::info("The project folder cannot be written: created its config at {}",
                 off_tree_config_path(root).string());
    return config;
  }
  spdlog::info("Created new project config at {}", config_path.string());

  if (!path_exists(root / kIgnoreFileName) && !path_exists(root / kLegacyIgnoreFileName)) {
    const fs::path ignore_path = root / kIgnoreFileName;
    if (auto written = base::write_file_atomically(ignore_path, default_ignore_text(),
                                                   {.create_parents = false, .links_within = root});
        !written)
      return std::unexpected(written.error());
    spdlog::info("Created .cvnignore at {}", ignore_path.string());
  }
  return config;
}

base::Result<ProjectConfig> ProjectConfig::load_existing(const fs::path& root) {
  for (const fs::path& path : {root / kConfigFileName, root / kLegacyConfigFileName})
    if (path_exists(path)) return read_config(path);
  if (kept_off_tree(root) && path_exists(off_tree_config_path(root))) return read_config(off_tree_config_path(root));
  return base::fail("no {} in {}", kConfigFileName, root.string());
}

std::vector<std::string> ProjectConfig::files_as_made(const fs::path& root) {
  std::vector<std::string> names;
  auto holds = [&](std::string_view name, std::string_view made) {
    struct stat st {};
    const fs::path path = root / name;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    auto text = base::read_file(path);
    return text && *text == made;
  };
  if (holds(kConfigFileName, file_text(made_for(root)))) names.emplace_back(kConfigFileName);
  if (holds(kIgnoreFileName, default_ignore_text())) names.emplace_back(kIgnoreFileName);
  return names;
}

base::Status ProjectConfig::save(const fs::path& root) const {
  const std::string text = file_text(*this);
  if (kept_off_tree(root)) {
    const fs::path path = off_tree_config_path(root);
    if (auto made = base::make_folders(path.parent_path(), base::kPrivateFolderMode); !made)
      return std::unexpected(made.error());
    return base::write_file_atomically(path, text, {.mode = base::kStateFileMode, .create_parents = false});
  }
  return base::write_file_atomically(root / kConfigFileName, text,
                                     {.create_parents = false, .links_within = root});
}

}  // namespace workspace
