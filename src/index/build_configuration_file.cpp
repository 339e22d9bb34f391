// A configured tree's autoconf.h, read once per root; see
// build_configuration_file.h.
#include "index/build_configuration_file.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/sha256.h"
#include "index/rust_crate_features.h"
#include "parse/options_header.h"
#include "parse/value_macro_uses.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

std::mutex guard;
std::map<std::string, std::shared_ptr<const parser::BuildConfiguration>> configurations;

// Whether `text` may define a macro of capitals whose body calls or
// invokes a macro: a `#define` of a name with no lower-case letter whose
// line (its continuations included), after the name, holds a word before
// a `(`. Most headers define none (a driver's register tables), and are
// passed over without the reading capitals_macros gives every directive.
bool may_define_calling_constant(std::string_view text) {
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = text.find("define"); at != std::string_view::npos; at = text.find("define", at + 6)) {
    std::size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    if (before == 0 || text[before - 1] != '#') continue;
    std::size_t name = at + 6;
    if (name >= text.size() || (text[name] != ' ' && text[name] != '\t')) continue;
    while (name < text.size() && (text[name] == ' ' || text[name] == '\t')) ++name;
    std::size_t end = name;
    while (end < text.size() && word_char(text[end]) && !std::islower(static_cast<unsigned char>(text[end]))) ++end;
    if (end - name <= 2 || end >= text.size() || word_char(text[end])) continue;
    bool word = false;
    for (std::size_t c = end; c < text.size() && (text[c] != '\n' || text[c - 1] == '\\'); ++c) {
      if (text[c] == '(' && word) return true;
      if (word_char(text[c])) word = true;
      else if (text[c] != ' ' && text[c] != '\t') word = false;
    }
  }
  return false;
}

// The regular files under `root` that `keep` takes, outside folders whose
// name begins with a dot (`.git`), links neither followed nor read (a link
// may lead out of the tree).
template <typename Keep>
std::vector<fs::path> tree_files(const fs::path& root, Keep keep) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
    const fs::file_status status = walk->symlink_status(error);
    if (error) {
      error.clear();
      continue;
    }
    if (fs::is_directory(status)) {
      if (walk->path().filename().string().starts_with('.')) walk.disable_recursion_pending();
    } else if (fs::is_regular_file(status) && keep(walk->path())) {
      files.push_back(walk->path());
    }
  }
  return files;
}

// The names of capitals the headers under `root` define as object-like
// macros that call (parser::calling_constants): every `.h` file outside
// folders whose name begins with a dot, links neither followed nor read
// (a link may lead out of the tree). A few threads share the reads: the
// Linux tree's headers are half a GB.
std::unordered_set<std::string> header_calling_constants(const fs::path& root) {
  const std::vector<fs::path> headers = tree_files(root, [](const fs::path& path) { return path.extension() == ".h"; });
  std::unordered_set<std::string> names, calling_function_like;
  std::vector<std::pair<std::string, std::vector<std::string>>> invoking;
  std::mutex merge;
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
  auto scan = [&](std::size_t first) {
    std::unordered_set<std::string> found;
    parser::CapitalsMacros through;
    for (std::size_t at = first; at < headers.size(); at += threads)
      if (auto text = base::read_file(headers[at]); text && may_define_calling_constant(*text)) {
        found.merge(parser::calling_constants(*text));
        parser::CapitalsMacros read = parser::capitals_macros(*text);
        through.calling_function_like.merge(read.calling_function_like);
        std::ranges::move(read.invoking, std::back_inserter(through.invoking));
      }
    std::lock_guard lock(merge);
    names.merge(found);
    calling_function_like.merge(through.calling_function_like);
    std::ranges::move(through.invoking, std::back_inserter(invoking));
  };
  std::vector<std::jthread> workers;
  std::size_t started = 1;
  try {
    for (; started < threads; ++started) workers.emplace_back(scan, started);
  } catch (const std::system_error&) {
    // (No thread to be had: this one reads the shares no worker took.)
  }
  for (std::size_t first = started; first < threads; ++first) scan(first);
  scan(0);
  workers.clear();
  // (One level: a constant invoking a function-like macro of capitals
  // that another header defines to call.)
  for (const auto& [name, invoked] : invoking)
    if (std::ranges::any_of(invoked, [&](const std::string& word) { return calling_function_like.contains(word); }))
      names.insert(name);
  return names;
}

// Whether a file holds C or C++ source or headers, whose directives may
// set a switch.
bool is_c_family_file(const fs::path& path) {
  static constexpr std::string_view kExtensions[] = {".c", ".h", ".cc", ".cpp", ".cxx", ".hh", ".hpp", ".hxx", ".inl"};
  const std::string extension = path.extension().string();
  return std::ranges::find(kExtensions, extension) != std::end(kExtensions);
}

// The tree's options header (parser::read_options_header): a file ending
// in `config.h` in the root or a folder one or two below it
// (`include/mbedtls/config.h`, `imconfig.h`), read only when it is the one
// such header there; nullopt for none, or for two, whose build picks one.
std::optional<std::pair<fs::path, parser::OptionsHeader>> options_header_of(const fs::path& root) {
  std::optional<std::pair<fs::path, parser::OptionsHeader>> found;
  bool ambiguous = false;
  std::vector<std::pair<fs::path, int>> folders{{root, 0}};
  for (std::size_t next = 0; next < folders.size() && !ambiguous; ++next) {
    const auto [folder, depth] = folders[next];
    std::error_code error;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      const fs::file_status status = it->symlink_status(error);
      if (error) break;
      if (fs::is_directory(status)) {
        if (depth < 2 && !it->path().filename().string().starts_with('.')) folders.emplace_back(it->path(), depth + 1);
        continue;
      }
      if (!fs::is_regular_file(status) || !parser::may_be_options_header(it->path().filename().string())) continue;
      auto text = base::read_file(it->path());
      if (!text) continue;
      if (auto header = parser::read_options_header(*text)) {
        if (found) ambiguous = true;
        found.emplace(it->path(), std::move(*header));
      }
    }
  }
  if (ambiguous) return std::nullopt;
  return found;
}

// The build an options header describes: its switches, but those another
// file of the tree defines or undefines (a header's default for a switch
// the options leave off, a source's own define before its includes), which
// the header alone does not decide. Files named as configurations
// themselves (`configs/config-suite-b.h`, `config_psa.h`) are other builds'
// options or switches derived under a switch, not the default build's.
std::optional<parser::BuildConfiguration> options_configuration(const fs::path& root) {
  auto header = options_header_of(root);
  if (!header) return std::nullopt;
  auto& [path, options] = *header;
  std::unordered_set<std::string> names = options.on;
  names.insert(options.off.begin(), options.off.end());
  const auto sets_switches = [](const fs::path& file) {
    std::string name = file.filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return is_c_family_file(file) && name.find("config") == std::string::npos;
  };
  for (const fs::path& file : tree_files(root, sets_switches))
    if (auto text = base::read_file(file))
      for (const std::string& set : parser::switches_set_in(*text, names)) {
        options.on.erase(set);
        options.off.erase(set);
      }
  if (options.on.empty() && options.off.empty()) return std::nullopt;
  parser::BuildConfiguration configuration{.values = {}, .digest = {}, .complete = false};
  std::vector<std::string> listed;
  for (const std::string& name : options.on) {
    configuration.host_macros.emplace(name, true);
    listed.push_back("+" + name);
  }
  for (const std::string& name : options.off) {
    configuration.host_macros.emplace(name, false);
    listed.push_back("-" + name);
  }
  std::ranges::sort(listed);
  std::string text = "options " + path.lexically_relative(root).generic_string();
  for (const std::string& entry : listed) (text += ' ') += entry;
  configuration.digest = base::sha256_hex(text);
  return configuration;
}

}  // namespace

void forget_build_configurations() {
  std::lock_guard lock(guard);
  configurations.clear();
}

std::shared_ptr<const parser::BuildConfiguration> build_configuration_at(const fs::path& root) {
  if (root.empty()) return nullptr;
  std::error_code error;
  fs::path absolute = fs::absolute(root, error).lexically_normal();
  if (error) absolute = root;
  std::string key = absolute.string();
  while (key.size() > 1 && key.ends_with('/')) key.pop_back();
  std::lock_guard lock(guard);
  if (auto found = configurations.find(key); found != configurations.end()) return found->second;
  std::shared_ptr<const parser::BuildConfiguration> configuration;
  if (auto text = base::read_file(fs::path(key) / "include" / "generated" / "autoconf.h"))
    if (auto values = parser::read_autoconf(*text)) {
      values->header_calling_constants = header_calling_constants(key);
      // (A graph read with other such names has other records: the digest
      // tells it, as it tells other values.)
      if (!values->header_calling_constants.empty()) {
        std::vector<std::string_view> sorted(values->header_calling_constants.begin(),
                                             values->header_calling_constants.end());
        std::ranges::sort(sorted);
        std::string listed = values->digest;
        for (std::string_view name : sorted) (listed += ' ') += name;
        values->digest = base::sha256_hex(listed);
      }
      configuration = std::make_shared<const parser::BuildConfiguration>(std::move(*values));
    }
  // (A tree with no Kconfig build may say its build in an options header
  // of its own.)
  if (!configuration)
    if (auto options = options_configuration(key))
      configuration = std::make_shared<const parser::BuildConfiguration>(std::move(*options));
  configurations.emplace(key, configuration);
  return configuration;
}

std::string build_configuration_digest(const fs::path& root) {
  auto configuration = build_configuration_at(root);
  std::string digest = configuration ? configuration->digest : std::string();
  // (A Rust crate's default features choose its items as a configuration
  // chooses branches; a tree without them records what it did before.)
  if (const std::string features = rust_root_features_digest(root); !features.empty())
    digest = base::sha256_hex(digest + "\n" + features);
  return digest;
}

fs::path root_of_stored(const fs::path& disk_path, std::string_view key) {
  if (!key.starts_with("./")) return {};
  key.remove_prefix(2);
  const std::string& disk = disk_path.native();
  if (key.empty() || disk.size() <= key.size() || !disk.ends_with(key) || disk[disk.size() - key.size() - 1] != '/')
    return {};
  return fs::path(disk.substr(0, disk.size() - key.size() - 1));
}

}  // namespace indexing
