// See rust_crate_features.h.
#include "index/rust_crate_features.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/sha256.h"

namespace indexing {
namespace {

namespace fs = std::filesystem;

std::mutex guard;
// The manifest's path -> its features (nullptr: none to settle).
std::map<std::string, std::shared_ptr<const parser::RustFeatures>> manifests;
// A folder -> the features of the manifest nearest at or above it.
std::map<std::string, std::shared_ptr<const parser::RustFeatures>> folders;

std::shared_ptr<const parser::RustFeatures> features_of(const fs::path& manifest) {
  const std::string key = manifest.string();
  std::lock_guard lock(guard);
  if (auto found = manifests.find(key); found != manifests.end()) return found->second;
  std::shared_ptr<const parser::RustFeatures> features;
  if (auto text = base::read_file(manifest))
    if (auto read = parser::read_cargo_features(*text))
      features = std::make_shared<const parser::RustFeatures>(std::move(*read));
  manifests.emplace(key, features);
  return features;
}

// A path as the walk up compares it: absolute, `.` and `..` folded, no
// file system call (the stored root is a prefix of the file's disk path).
fs::path plain(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

bool within(const fs::path& top, const fs::path& path) {
  const auto [stop, rest] = std::ranges::mismatch(top, path);
  return stop == top.end();
}

// A module file's `mod` items as its text says, read once (empty for a
// file that is not there); and of each file whether the build leaves it
// out by the `mod` items naming it. Both under `guard`.
std::map<std::string, std::shared_ptr<const parser::RustModuleFiles>> module_files;
std::map<std::string, bool> modules_left_out;
// Each crate's features as a file the build leaves out reads them.
std::map<const parser::RustFeatures*, std::shared_ptr<const parser::RustFeatures>> left_out_features;

std::shared_ptr<const parser::RustModuleFiles> declarations_of(const fs::path& file,
                                                               const parser::RustFeatures& features) {
  {
    std::lock_guard lock(guard);
    if (auto found = module_files.find(file.native()); found != module_files.end()) return found->second;
  }
  auto read = std::make_shared<parser::RustModuleFiles>();
  std::error_code error;
  if (fs::is_regular_file(file, error))
    if (auto text = base::read_file(file)) *read = parser::read_rust_module_files(*text, features);
  std::lock_guard lock(guard);
  return module_files.emplace(file.native(), std::move(read)).first->second;
}

// Whether the `mod` items naming `file` (in its parent module's file: the
// `mod.rs`, `lib.rs` or `main.rs` beside it or above a `mod.rs`, or the
// `name.rs` beside its folder) are each one the build leaves out, or lie
// in a file it leaves out. A file no item names (a crate's root, a test
// target, one named from elsewhere by a `#[path]`) is built.
bool module_left_out(const fs::path& file, const fs::path& top, const parser::RustFeatures& features, int depth) {
  {
    std::lock_guard lock(guard);
    if (auto known = modules_left_out.find(file.native()); known != modules_left_out.end()) return known->second;
  }
  bool named = false, built = false;
  const bool own_folder = file.filename() == "mod.rs";
  const fs::path folder = file.parent_path();
  const std::string name = own_folder ? folder.filename().string() : file.stem().string();
  // The folder the naming file lies in, by the name alone; one a
  // `#[path]` names it from is its own folder too.
  const fs::path naming = own_folder ? folder.parent_path() : folder;
  std::vector<fs::path> candidates;
  for (const fs::path& at : {naming, folder})
    for (const char* parent : {"mod.rs", "lib.rs", "main.rs"}) candidates.push_back(at / parent);
  if (naming.has_parent_path() && naming != top) candidates.push_back(naming.parent_path() / (naming.filename().string() + ".rs"));
  std::ranges::sort(candidates);
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  if (depth < 16 && !name.empty() && file.filename() != "lib.rs" && file.filename() != "main.rs")
    for (const fs::path& parent : candidates) {
      if (parent == file || !within(top, parent)) continue;
      const auto declarations = declarations_of(parent, features);
      const bool root_like = parent.filename() == "mod.rs" || parent.filename() == "lib.rs" ||
                             parent.filename() == "main.rs";
      // (Where `mod name;` of this file looks: beside it, or in the
      // folder of its own name.)
      const fs::path children = root_like ? parent.parent_path() : parent.parent_path() / parent.stem();
      for (const parser::RustModuleFile& declared : declarations->declared) {
        const bool names_file =
            declared.path.empty()
                ? declared.name == name && (file == children / (name + ".rs") || file == children / name / "mod.rs")
                : (parent.parent_path() / declared.path).lexically_normal() == file;
        if (!names_file) continue;
        named = true;
        if (declared.built && declarations->file_built && !module_left_out(parent, top, features, depth + 1))
          built = true;
      }
    }
  const bool left_out = named && !built;
  std::lock_guard lock(guard);
  modules_left_out.emplace(file.native(), left_out);
  return left_out;
}

}  // namespace

std::shared_ptr<const parser::RustFeatures> rust_crate_features(const fs::path& disk_path, const fs::path& root) {
  if (disk_path.extension() != ".rs" || root.empty()) return nullptr;
  fs::path top = plain(root);
  if (!top.has_filename()) top = top.parent_path();  // (a trailing slash)
  fs::path folder = plain(disk_path).parent_path();
  std::vector<std::string> passed;
  std::shared_ptr<const parser::RustFeatures> found;
  // (Up from the file's folder, never past the tree's root; each folder's
  // answer kept, so a crate's files look once.)
  for (;;) {
    const auto [stop, rest] = std::ranges::mismatch(top, folder);
    if (stop != top.end()) break;
    {
      std::lock_guard lock(guard);
      if (auto known = folders.find(folder.native()); known != folders.end()) {
        found = known->second;
        break;
      }
    }
    passed.push_back(folder.native());
    std::error_code error;
    if (fs::path manifest = folder / "Cargo.toml"; fs::is_regular_file(manifest, error)) {
      found = features_of(manifest);
      break;
    }
    if (folder == top || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  {
    std::lock_guard lock(guard);
    for (std::string& each : passed) folders.emplace(std::move(each), found);
  }
  if (found == nullptr || !module_left_out(plain(disk_path), top, *found, 0)) return found;
  std::lock_guard lock(guard);
  auto& variant = left_out_features[found.get()];
  if (!variant) {
    auto made = std::make_shared<parser::RustFeatures>(*found);
    made->module_left_out = true;
    variant = std::move(made);
  }
  return variant;
}

std::string rust_root_features_digest(const fs::path& root) {
  if (root.empty()) return {};
  std::error_code error;
  const fs::path manifest = plain(root) / "Cargo.toml";
  if (error || !fs::is_regular_file(manifest, error)) return {};
  const auto features = features_of(manifest);
  if (!features) return {};
  std::vector<std::string_view> enabled(features->enabled.begin(), features->enabled.end());
  std::vector<std::string_view> declared(features->declared.begin(), features->declared.end());
  std::ranges::sort(enabled);
  std::ranges::sort(declared);
  std::string listed = "rust features";
  for (std::string_view name : enabled) (listed += ' ') += name;
  listed += " of";
  for (std::string_view name : declared) (listed += ' ') += name;
  return base::sha256_hex(listed);
}

std::vector<fs::path> rust_modules_settled_anew(const fs::path& parent, const fs::path& root) {
  if (parent.extension() != ".rs" || root.empty()) return {};
  const auto features = rust_crate_features(parent, root);
  if (features == nullptr) return {};
  fs::path top = plain(root);
  if (!top.has_filename()) top = top.parent_path();
  const fs::path file = plain(parent);
  std::map<std::string, bool> before;
  {
    std::lock_guard lock(guard);
    const auto read = module_files.find(file.native());
    // (Never read: no file's state was settled by it.)
    if (read == module_files.end()) return {};
    parser::RustModuleFiles now;
    if (auto text = base::read_file(file)) now = parser::read_rust_module_files(*text, *features);
    const auto same = [](const parser::RustModuleFiles& a, const parser::RustModuleFiles& b) {
      return a.file_built == b.file_built &&
             std::ranges::equal(a.declared, b.declared, [](const auto& x, const auto& y) {
               return x.name == y.name && x.path == y.path && x.built == y.built;
             });
    };
    if (same(*read->second, now)) return {};
    module_files.erase(read);
    // (Every file's state may hang on this one's through the folders
    // below it: each is settled again from the files as they are now.)
    before = std::move(modules_left_out);
    modules_left_out.clear();
  }
  std::vector<fs::path> changed;
  for (const auto& [path, left_out] : before) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) continue;
    if (module_left_out(path, top, *features, 0) != left_out) changed.emplace_back(path);
  }
  return changed;
}

void forget_rust_crate_features() {
  std::lock_guard lock(guard);
  manifests.clear();
  folders.clear();
  module_files.clear();
  modules_left_out.clear();
  left_out_features.clear();
}

}  // namespace indexing
