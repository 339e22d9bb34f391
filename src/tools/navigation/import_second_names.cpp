// See import_second_names.h.
#include "tools/navigation/import_second_names.h"

#include <chrono>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/process.h"
#include "base/text.h"
#include "parse/call_rules.h"

namespace handlers_core {
namespace {

namespace fs = std::filesystem;

// How far a list of imported names (`from m import (\n    a as b,\n)`)
// is read back or on for the line that names its module.
constexpr std::size_t kListLines = 60;

bool word_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || c == '_' || c == '$' || std::isalnum(byte);
}

bool is_python(std::string_view file) { return file.ends_with(".py") || file.ends_with(".pyi"); }
bool is_rust(std::string_view file) { return file.ends_with(".rs"); }

// The quoted module of a script's `.. from 'm'` line; "" when none.
std::string quoted_module_after_from(std::string_view line) {
  const std::size_t from = line.rfind("from ");
  if (from == std::string_view::npos) return {};
  std::string_view rest = base::trim(line.substr(from + 5));
  if (rest.size() < 2 || (rest.front() != '\'' && rest.front() != '"')) return {};
  const std::size_t close = rest.find(rest.front(), 1);
  if (close == std::string_view::npos) return {};
  return std::string(rest.substr(1, close - 1));
}

// The `M` of a Python `from M import ..` line; "" for any other line.
std::string python_from_module(std::string_view line) {
  line = base::trim(line);
  if (!line.starts_with("from ")) return {};
  line.remove_prefix(5);
  const std::size_t import = line.find(" import");
  if (import == std::string_view::npos) return {};
  return std::string(base::trim(line.substr(0, import)));
}

// "./a/b.py" of a path under `root` that is a regular file, else "".
std::string stored_if_file(const fs::path& root, const fs::path& relative) {
  std::error_code error;
  const fs::path normal = relative.lexically_normal();
  if (normal.empty() || normal.native().starts_with("..") || !fs::is_regular_file(root / normal, error)) return {};
  return "./" + normal.generic_string();
}

// The file of a Python module the importing file names (`.util`,
// `..core.models`, `mylib.util`), as a package or a module of the
// project; "" when the project holds none.
std::string python_module_file(const fs::path& root, std::string_view importer, std::string_view module) {
  std::size_t dots = 0;
  while (dots < module.size() && module[dots] == '.') ++dots;
  fs::path base;
  if (dots > 0) {
    base = fs::path(std::string(importer)).parent_path();
    for (std::size_t up = 1; up < dots; ++up) base = base.parent_path();
  }
  std::string rest(module.substr(dots));
  for (char& c : rest)
    if (c == '.') c = '/';
  const fs::path stem = rest.empty() ? base : base / rest;
  for (const fs::path& candidate : {fs::path(stem.string() + ".py"), stem / "__init__.py", fs::path(stem.string() + ".pyi")})
    if (std::string found = stored_if_file(root, candidate); !found.empty()) return found;
  return {};
}

// The file of a relative script module (`./icons`, `../utils/x.js`); ""
// for a package's (`react`) or one the project does not hold.
std::string script_module_file(const fs::path& root, std::string_view importer, std::string_view module) {
  if (!module.starts_with("./") && !module.starts_with("../")) return {};
  const fs::path stem = fs::path(std::string(importer)).parent_path() / std::string(module);
  for (std::string_view ending : {"", ".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs", "/index.ts", "/index.tsx",
                                  "/index.js", "/index.jsx"})
    if (std::string found = stored_if_file(root, fs::path(stem.string() + std::string(ending))); !found.empty())
      return found;
  return {};
}

// The name a script module exports as its default (`export default
// function getIconByMime`, `export default class Store`, `export default
// store;`); "" when it names none.
std::string default_export_of(const fs::path& root, const std::string& file) {
  auto text = base::read_file(root / file);
  if (!text) return {};
  for (std::string_view line : base::split_lines(*text)) {
    line = base::trim(line);
    if (!line.starts_with("export default ")) continue;
    line.remove_prefix(15);
    for (std::string_view word : {"async ", "abstract ", "function", "class "}) {
      line = base::trim(line);
      if (line.starts_with(word)) line.remove_prefix(word.size());
    }
    line = base::trim(line);
    if (line.starts_with('*')) line = base::trim(line.substr(1));
    std::size_t end = 0;
    while (end < line.size() && word_byte(line[end])) ++end;
    const std::string_view name = line.substr(0, end);
    return parser::is_identifier(name) ? std::string(name) : std::string();
  }
  return {};
}

struct Hit {
  std::string file;  // "./src/use.ts"
  std::size_t line = 0;
};

// What `hit` says `name` stands for, when it says so.
std::optional<SecondName> read_hit(const fs::path& root, const Hit& hit, std::string_view name) {
  auto text = base::read_file(root / hit.file);
  if (!text) return std::nullopt;
  const std::vector<std::string_view> lines = base::split_lines(*text);
  if (hit.line == 0 || hit.line > lines.size()) return std::nullopt;
  const std::string_view line = lines[hit.line - 1];
  const std::string_view code = base::trim(line);
  SecondName found;
  found.written_at = fmt::format("{}:{}", hit.file, hit.line);
  const bool python = is_python(hit.file);
  // `import getFileTypeIcon from './getFileTypeIcon'`: that module's
  // default export.
  if (!python && !is_rust(hit.file) && code.starts_with("import ")) {
    std::string_view bound = base::trim(code.substr(7));
    if (bound.starts_with(name) && (bound.size() == name.size() || !word_byte(bound[name.size()]))) {
      const std::string file = script_module_file(root, hit.file, quoted_module_after_from(code));
      if (file.empty()) return std::nullopt;
      found.target = default_export_of(root, file);
      found.file = file;
      found.default_export = true;
      if (found.target.empty() || found.target == name) return std::nullopt;
      return found;
    }
  }
  // `A as name`: the name before ` as `.
  const std::string as_name = " as " + std::string(name);
  for (std::size_t at = line.find(as_name); at != std::string_view::npos; at = line.find(as_name, at + 1)) {
    const std::size_t after = at + as_name.size();
    if (after < line.size() && word_byte(line[after])) continue;
    std::size_t start = at;
    while (start > 0 && word_byte(line[start - 1])) --start;
    const std::string_view original = line.substr(start, at - start);
    if (!parser::is_identifier(original) || original == name) continue;
    // Only an import or export gives a definition a second name, on its
    // own line or as an entry of its list (`    helper as default_helper,`):
    // `except Error as err` and `with lock as held` name a value.
    const bool listing = code.starts_with("from ") || code.starts_with("import ") || code.starts_with("export ") ||
                         code.starts_with("use ") || code.starts_with("pub use ") || code.starts_with(original);
    if (!listing) continue;
    // (`import numpy as np` names a module; `import * as ns` every export.)
    if (python && code.starts_with("import ")) return std::nullopt;
    if (start > 0 && line[start - 1] == '.' && python) return std::nullopt;
    found.target = std::string(original);
    if (python) {
      std::string module = python_from_module(line);
      for (std::size_t back = hit.line - 1; module.empty() && back > 0 && hit.line - back <= kListLines; --back)
        module = python_from_module(lines[back - 1]);
      if (!module.empty()) found.file = python_module_file(root, hit.file, module);
    } else if (!is_rust(hit.file)) {
      std::string module = quoted_module_after_from(line);
      for (std::size_t on = hit.line; module.empty() && on < lines.size() && on - hit.line < kListLines; ++on) {
        module = quoted_module_after_from(lines[on]);
        if (lines[on].find('}') != std::string_view::npos) break;
      }
      // (`export { a as b }` of the file's own `a`.)
      found.file = module.empty() ? (code.starts_with("export ") ? hit.file : std::string())
                                  : script_module_file(root, hit.file, module);
    }
    return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SecondName> second_name_of(const fs::path& root, std::string_view name) {
  if (!parser::is_identifier(name)) return std::nullopt;
  std::string escaped;
  for (char c : name) escaped += c == '$' ? std::string("\\$") : std::string(1, c);
  base::ProcessRequest search;
  search.argv = {"rg",     "--no-config", "--color=never", "-n",     "--no-heading", "--with-filename",
                 "--sort", "path",        "--max-count=5", "-g",     "*.py",         "-g",
                 "*.pyi",  "-g",          "*.ts",          "-g",     "*.tsx",        "-g",
                 "*.js",   "-g",          "*.jsx",         "-g",     "*.mjs",        "-g",
                 "*.rs",   "-g",          "!node_modules", "-g",     "!.cvn",        "-e",
                 fmt::format("\\bas\\s+{0}(?:[^\\w$]|$)|^\\s*import\\s+{0}\\s*(?:,|\\s+from\\b)", escaped),
                 "."};
  search.cwd = root;
  search.timeout = std::chrono::seconds(20);
  auto ran = base::run_process(search);
  if (!ran || ran->timed_out) return std::nullopt;
  for (std::string_view row : base::split_lines(ran->stdout_text)) {
    const std::size_t first = row.find(':');
    const std::size_t second = first == std::string_view::npos ? first : row.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    Hit hit{std::string(row.substr(0, first)), 0};
    for (char c : row.substr(first + 1, second - first - 1)) {
      if (c < '0' || c > '9') {
        hit.line = 0;
        break;
      }
      hit.line = hit.line * 10 + static_cast<std::size_t>(c - '0');
    }
    if (!hit.file.starts_with("./")) hit.file = "./" + hit.file;
    if (auto found = read_hit(root, hit, name)) return found;
  }
  return std::nullopt;
}

}  // namespace handlers_core
