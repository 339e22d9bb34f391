// Import bindings and module paths per language; see import_bindings.h.
#include "parse/import_bindings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>

#include "base/text.h"

namespace parser {
namespace {

// The stored text split into words, with , { } ( ) ; = each a word of its own.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  auto punctuation = [](char c) { return c == ',' || c == '{' || c == '}' || c == '(' || c == ')' || c == ';' || c == '='; };
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    if (punctuation(c)) {
      words.push_back(text.substr(i, 1));
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && !punctuation(text[i])) ++i;
    words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool is_name(std::string_view word) {
  return !word.empty() && std::ranges::all_of(word, [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
           u >= 0x80;
  });
}

std::string_view first_segment(std::string_view dotted) {
  std::size_t dot = dotted.find('.');
  return dot == std::string_view::npos ? dotted : dotted.substr(0, dot);
}

std::string_view last_segment(std::string_view text, char separator) {
  std::size_t at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

// `import a.b.c, d as e` and `from m import (a, b as c)`.
void python_bindings(const std::vector<std::string_view>& words, std::vector<ImportBinding>& out) {
  if (words.empty()) return;
  if (words[0] == "import") {
    for (std::size_t i = 1; i < words.size();) {
      std::string_view name = words[i];
      if (name == "," || name == "(" || name == ")") {
        ++i;
        continue;
      }
      if (i + 2 < words.size() && words[i + 1] == "as" && is_name(words[i + 2])) {
        out.push_back({std::string(words[i + 2]), std::string(name), "", false, false});
        i += 3;
        continue;
      }
      // `import a.b.c` binds the top package `a`.
      out.push_back({std::string(first_segment(name)), std::string(first_segment(name)), "", false, false});
      ++i;
    }
    return;
  }
  if (words[0] != "from" || words.size() < 4 || words[2] != "import" || words[1] == "__future__") return;
  std::string module(words[1]);
  for (std::size_t i = 3; i < words.size();) {
    std::string_view name = words[i];
    if (name == "," || name == "(" || name == ")") {
      ++i;
      continue;
    }
    if (name == "*") {
      out.push_back({"*", module, "*", false, false});
      ++i;
      continue;
    }
    if (!is_name(name)) {
      ++i;
      continue;
    }
    if (i + 2 < words.size() && words[i + 1] == "as" && is_name(words[i + 2])) {
      out.push_back({std::string(words[i + 2]), module, std::string(name), false, false});
      i += 3;
      continue;
    }
    out.push_back({std::string(name), module, std::string(name), false, false});
    ++i;
  }
}

// The `{ a, b as c }` list from `words[at]` ("{"); returns the index after "}".
std::size_t javascript_named_list(const std::vector<std::string_view>& words, std::size_t at,
                                  std::vector<std::pair<std::string, std::string>>& names, bool types) {
  std::size_t i = at + 1;
  while (i < words.size() && words[i] != "}") {
    if (words[i] == ",") {
      ++i;
      continue;
    }
    std::size_t start = i;
    if (words[i] == "type" && i + 1 < words.size() && is_name(words[i + 1])) ++start;  // `type A` imports no value
    bool type_only = start != i;
    std::string_view imported = words[start];
    std::string_view local = imported;
    i = start + 1;
    if (i + 1 < words.size() && words[i] == "as") {
      local = words[i + 1];
      i += 2;
    }
    if ((types || !type_only) && is_name(local)) names.emplace_back(std::string(local), std::string(imported));
  }
  return i < words.size() ? i + 1 : i;
}

void javascript_bindings(const std::vector<std::string_view>& words, std::vector<ImportBinding>& out, bool types) {
  if (words.empty()) return;
  const bool exporting = words[0] == "export";
  if (words[0] != "import" && !exporting) {
    // A module path of require() or import().
    if (words.size() == 1) out.push_back({"", std::string(words[0]), "", false, false});
    // `module.exports = require('m')`: the module is m.
    // `Base = require('m')`: the module is m, bound to that name.
    if (words.size() == 6 && (words[0] == kModuleExportsLocal || is_name(words[0])) && words[1] == "=" &&
        words[2] == "require" && words[3] == "(" && words[5] == ")")
      out.push_back({std::string(words[0]), std::string(words[4]), "", false, false});
    return;
  }
  // The keyword `from` stands outside the braces and before the module: a
  // name imported as `from` (`import { from } from './from'`, rxjs's) is no
  // keyword, nor is a default import of that name (`import from from`).
  std::size_t from = words.size();
  int depth = 0;
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (words[i] == "{") ++depth;
    else if (words[i] == "}") --depth;
    else if (depth == 0 && words[i] == "from" && words[i + 1] != "from" && words[i + 1] != ",") {
      from = i;
      break;
    }
  }
  // `import x = require('m')` (TypeScript).
  if (!exporting && words.size() >= 6 && words[2] == "=" && words[3] == "require" && words[4] == "(") {
    out.push_back({std::string(words[1]), std::string(words[5]), "", false, false});
    return;
  }
  if (from + 1 >= words.size()) {
    // `import 'm'` runs the module and binds nothing.
    if (!exporting && words.size() == 2) out.push_back({"", std::string(words[1]), "", false, false});
    return;
  }
  std::string module(words[from + 1]);
  std::size_t i = 1;
  if (i < from && words[i] == "type") {
    if (!types) return;  // `import type ...` and `export type ...` import no value
    ++i;
  }
  std::vector<std::pair<std::string, std::string>> named;
  while (i < from) {
    std::string_view word = words[i];
    if (word == ",") {
      ++i;
    } else if (word == "{") {
      i = javascript_named_list(words, i, named, types);
    } else if (word == "*") {
      if (i + 2 < from && words[i + 1] == "as") {
        out.push_back({std::string(words[i + 2]), module, "", false, false});
        i += 3;
      } else {
        out.push_back({"*", module, "*", false, false});
        ++i;
      }
    } else {
      if (!exporting && is_name(word)) out.push_back({std::string(word), module, "default", false, false, true});
      ++i;
    }
  }
  for (auto& [local, imported] : named) {
    const bool default_export = imported == "default";
    out.push_back({std::move(local), module, std::move(imported), false, false, default_export});
  }
}

// The local name Go gives an imported package: its path's last segment
// without a version suffix (gopkg.in/yaml.v3 is yaml); a module's major
// version segment names no package (github.com/gdamore/tcell/v2 is tcell).
// A package name is an identifier, so a segment that is none is read as
// Go's tools read it: without a "go-" before it, up to its first character
// that no identifier holds (github.com/pelletier/go-toml is toml,
// github.com/mattn/go-runewidth runewidth).
std::string go_package_name(std::string_view path) {
  std::string_view name = last_segment(path, '/');
  const bool major_version = name.size() >= 2 && name.front() == 'v' &&
                             std::ranges::all_of(name.substr(1), [](char c) { return c >= '0' && c <= '9'; });
  if (major_version && path.size() > name.size() + 1) name = last_segment(path.substr(0, path.size() - name.size() - 1), '/');
  if (std::size_t dot = name.find(".v"); dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.starts_with("go-")) name.remove_prefix(3);
  const std::size_t end = std::ranges::find_if(name, [](char c) {
                            return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
                                     static_cast<unsigned char>(c) >= 0x80);
                          }) - name.begin();
  return std::string(name.substr(0, end));
}

// The standard library's packages whose import path is one word.
bool go_standard_one_word_package(std::string_view word) {
  static constexpr std::string_view kPackages[] = {
      "bufio",  "bytes",   "cmp",     "context", "crypto", "embed",   "errors",  "expvar", "flag",
      "fmt",    "hash",    "html",    "image",   "io",     "iter",    "log",     "maps",   "math",
      "mime",   "net",     "os",      "path",    "plugin", "reflect", "regexp",  "runtime", "slices",
      "sort",   "strconv", "strings", "structs", "sync",   "syscall", "testing", "time",   "unicode",
      "unique", "unsafe"};
  return std::ranges::find(kPackages, word) != std::end(kPackages);
}

void go_bindings(std::string_view text, std::vector<ImportBinding>& out) {
  // Raw text: paths are the quoted strings, an alias the word before one.
  // Stored text (quotes dropped): a word followed by a word that holds a
  // "/" or "." is that one's alias.
  auto add = [&](std::string_view alias, std::string_view path) {
    if (path.empty() || alias == "_") return;
    std::string local = alias.empty() ? go_package_name(path) : alias == "." ? std::string("*") : std::string(alias);
    std::string member = local == "*" ? "*" : "";
    out.push_back({std::move(local), std::string(path), std::move(member), false, false});
  };
  if (text.find('"') != std::string_view::npos || text.find('`') != std::string_view::npos) {
    std::string_view alias;
    std::size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if (c == '"' || c == '`') {
        std::size_t end = text.find(c, i + 1);
        if (end == std::string_view::npos) return;
        add(alias, text.substr(i + 1, end - i - 1));
        alias = {};
        i = end + 1;
      } else if (is_name(text.substr(i, 1)) || c == '.') {
        std::size_t start = i;
        while (i < text.size() && (is_name(text.substr(i, 1)) || text[i] == '.')) ++i;
        std::string_view word = text.substr(start, i - start);
        if (word != "import") alias = word;
      } else {
        ++i;
      }
    }
    return;
  }
  std::vector<std::string_view> words = words_of(text);
  // A group stored with each import ended by ";" (import_stored_text)
  // says where each one ends: one word is a path, two an alias and its
  // path. A gofmt'd source never ends a group's last import so, so an older
  // store's text, which has no such end, reads as it did.
  if (words.size() >= 3 && words[1] == "(" && words.back() == ")" && words[words.size() - 2] == ";") {
    std::vector<std::string_view> item;
    for (std::size_t i = 2; i + 1 < words.size(); ++i) {
      if (words[i] != ";") {
        item.push_back(words[i]);
        continue;
      }
      if (item.size() == 1) add({}, item[0]);
      else if (item.size() == 2) add(item[0], item[1]);
      item.clear();
    }
    return;
  }
  std::vector<std::string_view> items;
  bool grouped = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "(") grouped = true;
    if (words[i] != "(" && words[i] != ")" && words[i] != ";") items.push_back(words[i]);
  }
  // A one-word path ("sync") before a path ("sync/atomic") reads like an
  // alias in this form. gofmt sorts each block of a group by path, so a
  // word that goes on the sorted order of the paths before it, and either
  // sorts before the next or ends its block (the next starts a new one,
  // "time" then "golang.org/x/net"), is a path of its own; an alias breaks
  // the order ("urlpkg" between "net/url" and "net/url"). Outside a group
  // two words are always an alias and its path.
  // (goimports ends the standard library's block before the others: a
  // package of its one-word paths before a path of a domain, `os` then
  // `github.com/pkg/sftp`, is a path of its own, never that one's alias.)
  std::string_view previous_path;
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool alias = (is_name(items[i]) || items[i] == "." || items[i] == "_") && i + 1 < items.size() &&
                 items[i + 1].find_first_of("/.") != std::string_view::npos;
    // Only the standard library has one-word paths, so a word that names
    // none of its packages before a path of a domain (`textm` between
    // "strings" and "github.com/yuin/goldmark/text") is that path's alias,
    // whatever the order says.
    const bool before_domain = i + 1 < items.size() &&
                               items[i + 1].substr(0, items[i + 1].find('/')).find('.') != std::string_view::npos;
    const bool standard_word = go_standard_one_word_package(items[i]) || items[i] == "C";
    if (alias && grouped && is_name(items[i]) && items[i] != "_" && previous_path <= items[i] &&
        (items[i] <= items[i + 1] || items[i + 1] < previous_path) && !(before_domain && !standard_word))
      alias = false;
    if (alias && grouped && standard_word && before_domain) alias = false;
    previous_path = alias ? items[i + 1] : items[i];
    if (alias) {
      add(items[i], items[i + 1]);
      ++i;
    } else {
      add({}, items[i]);
    }
  }
}

void java_bindings(const std::vector<std::string_view>& words, std::vector<ImportBinding>& out) {
  if (words.size() < 2) return;
  // A package is named with ".*": its folder, not a class's file.
  if (words[0] == "package") {
    out.push_back({"", std::string(words[1]) + ".*", "", false, true});
    return;
  }
  if (words[0] != "import") return;
  bool is_static = words[1] == "static";
  std::size_t at = is_static ? 2 : 1;
  if (at >= words.size()) return;
  std::string_view name = words[at];
  if (name.ends_with(".*")) {
    if (is_static) name.remove_suffix(2);  // every static member of a class
    out.push_back({"*", std::string(name), "*", false, false});
    return;
  }
  std::size_t dot = name.rfind('.');
  if (is_static) {
    if (dot == std::string_view::npos) return;
    out.push_back({std::string(name.substr(dot + 1)), std::string(name.substr(0, dot)),
                   std::string(name.substr(dot + 1)), false, false});
    return;
  }
  out.push_back({std::string(last_segment(name, '.')), std::string(name), "", false, false});
}

void c_bindings(std::string_view text, std::vector<ImportBinding>& out) {
  std::size_t include = text.find("include");
  if (include == std::string_view::npos) return;
  std::string_view rest = text.substr(include + 7);
  if (std::size_t open = rest.find('<'); open != std::string_view::npos) {
    std::size_t close = rest.find('>', open);
    if (close == std::string_view::npos) return;
    out.push_back({"", std::string(rest.substr(open + 1, close - open - 1)), "", false, false});
    return;
  }
  std::size_t start = rest.find_first_not_of(" \t\"");
  if (start == std::string_view::npos) return;
  std::size_t end = rest.find_first_of(" \t\"", start);
  std::string_view path = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!path.empty()) out.push_back({"", std::string(path), "", true, false});
}

// `folder` + `relative`, with "." and ".." segments worked out; "" when it
// would leave the project ("./" is the root).
std::string joined_path(std::string_view folder, std::string_view relative) {
  std::vector<std::string_view> parts;
  auto push_all = [&](std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t slash = text.find('/', start);
      std::string_view part = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
      if (part == "..") {
        if (parts.empty()) return false;
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    return true;
  };
  if (!push_all(folder) || !push_all(relative)) return {};
  std::string out = ".";
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

constexpr std::array<std::string_view, 6> kScriptExtensions = {".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs"};

const std::unordered_set<std::string_view>& node_builtin_modules() {
  static const std::unordered_set<std::string_view> names = {
      "assert", "async_hooks", "buffer", "child_process", "cluster", "console", "constants", "crypto", "dgram",
      "diagnostics_channel", "dns", "domain", "events", "fs", "fs/promises", "http", "http2", "https",
      "inspector", "module", "net", "os", "path", "path/posix", "path/win32", "perf_hooks", "process",
      "punycode", "querystring", "readline", "repl", "stream", "stream/promises", "string_decoder", "sys",
      "timers", "tls", "trace_events", "tty", "url", "util", "v8", "vm", "wasi", "worker_threads", "zlib"};
  return names;
}

// A script module's files: the path with an extension, the folder's index,
// then (a package folder without its package.json read) the index of its
// lib/ or src/ folder.
void script_candidates(std::string_view base, std::vector<std::string>& out) {
  for (std::string_view extension : kScriptExtensions) out.push_back(std::string(base) + std::string(extension));
  for (std::string_view folder : {"", "/lib", "/src"})
    for (std::string_view extension : kScriptExtensions)
      out.push_back(std::string(base) + std::string(folder) + "/index" + std::string(extension));
  out.emplace_back(base);
}

ModulePaths python_paths(std::string_view module, std::string_view importer) {
  ModulePaths paths;
  std::size_t dots = 0;
  while (dots < module.size() && module[dots] == '.') ++dots;
  std::string rest(module.substr(dots));
  std::replace(rest.begin(), rest.end(), '.', '/');
  if (dots == 0) {
    if (rest.empty()) return paths;
    paths.tails = {"/" + rest + ".py", "/" + rest + "/__init__.py"};
    return paths;
  }
  std::string up;
  for (std::size_t i = 1; i < dots; ++i) up += "../";
  std::string folder = joined_path(folder_of(importer), up);
  if (folder.empty()) return paths;
  if (rest.empty()) {
    paths.exact = {folder + "/__init__.py"};
  } else {
    paths.exact = {folder + "/" + rest + ".py", folder + "/" + rest + "/__init__.py"};
  }
  return paths;
}

ModulePaths javascript_paths(std::string_view module, std::string_view importer) {
  ModulePaths paths;
  if (module.empty() || module.starts_with("node:") || node_builtin_modules().contains(module)) return paths;
  if (module.starts_with("./") || module.starts_with("../") || module == "." || module == "..") {
    std::string base = joined_path(folder_of(importer), module);
    if (base.empty()) return paths;
    // An ES module of TypeScript names the file it compiles to ("./x.js"
    // for x.ts).
    for (std::string_view extension : kScriptExtensions)
      if (base.ends_with(extension)) {
        paths.exact.push_back(base);
        std::string stem = base.substr(0, base.size() - extension.size());
        if (extension == ".js" || extension == ".jsx" || extension == ".mjs" || extension == ".cjs") {
          paths.exact.push_back(stem + ".ts");
          paths.exact.push_back(stem + ".tsx");
        }
        return paths;
      }
    script_candidates(base, paths.exact);
    return paths;
  }
  if (module.starts_with('/')) return paths;
  // A package: its folder anywhere (node_modules, or a tree of packages).
  std::size_t cut = module.find('/');
  if (module.starts_with('@') && cut != std::string_view::npos) cut = module.find('/', cut + 1);
  std::string package(module.substr(0, cut));
  std::string sub = cut == std::string_view::npos ? std::string() : std::string(module.substr(cut + 1));
  if (!sub.empty()) {
    script_candidates("/" + package + "/" + sub, paths.tails);
    return paths;
  }
  for (std::string_view folder : {"", "/src", "/lib", "/dist"})
    for (std::string_view extension : kScriptExtensions)
      paths.tails.push_back("/" + package + std::string(folder) + "/index" + std::string(extension));
  for (std::string_view folder : {"", "/lib", "/src"})
    for (std::string_view extension : kScriptExtensions)
      paths.tails.push_back("/" + package + std::string(folder) + "/" + package + std::string(extension));
  paths.fallback_folder_tails.push_back("/" + package + "/");
  return paths;
}

ModulePaths go_paths(std::string_view module) {
  ModulePaths paths;
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start < module.size()) {
    std::size_t slash = module.find('/', start);
    segments.push_back(module.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (segments.empty()) return paths;
  // The longest tail of the import path first; a single segment only at
  // the project's root (the standard library's fmt is no folder fmt of
  // some package).
  for (std::size_t take = segments.size(); take >= 2; --take) {
    std::string tail;
    for (std::size_t i = segments.size() - take; i < segments.size(); ++i) tail += "/" + std::string(segments[i]);
    paths.folder_tails.push_back(tail + "/");
  }
  paths.folder_tails.push_back("./" + std::string(segments.back()) + "/");
  return paths;
}

ModulePaths java_paths(std::string_view module) {
  ModulePaths paths;
  const bool package = module.ends_with(".*");
  if (package) module.remove_suffix(2);
  std::string path(module);
  std::replace(path.begin(), path.end(), '.', '/');
  if (package) paths.folder_tails = {"/" + path + "/"};
  else paths.tails = {"/" + path + ".java"};
  return paths;
}

// A PHP namespace (`App\Http`) is found by the folder its classes' files
// lie in when the project lays them out by namespace, as its autoloader
// does (PSR-4: `App\Http\Kernel` in `src/Http/Kernel.php`): a folder
// whose path ends with the namespace's names. Callers pass the shorter
// namespaces too, longest first, for a root folder that stands for the
// namespace's first names.
ModulePaths php_paths(std::string_view module) {
  ModulePaths paths;
  if (module.empty()) return paths;
  std::string path(module);
  std::replace(path.begin(), path.end(), '\\', '/');
  paths.folder_tails = {"/" + path + "/"};
  return paths;
}

// Lua's `require 'pl.tablex'` searches its path's roots for pl/tablex.lua,
// then pl/tablex/init.lua. A project's roots are not written down; the
// folders above the importer are where its own modules lie (Penlight's
// files require one another from the folder holding `pl/`), and no other
// folder holding a pl/tablex.lua is one the program loads. From the
// project's root down: the path names a root as "./?.lua" first.
ModulePaths lua_paths(std::string_view module, std::string_view importer) {
  ModulePaths paths;
  if (module.empty() || module.front() == '.' || module.back() == '.' || module.find("..") != std::string_view::npos)
    return paths;
  std::string path(module);
  std::replace(path.begin(), path.end(), '.', '/');
  std::vector<std::string_view> roots;
  for (std::string_view folder = folder_of(importer); !folder.empty();) {
    roots.push_back(folder);
    folder.remove_suffix(1);
    folder = folder_of(folder);
  }
  if (roots.empty()) roots.push_back("./");
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
    paths.exact.push_back(std::string(*root) + path + ".lua");
    paths.exact.push_back(std::string(*root) + path + "/init.lua");
  }
  return paths;
}

// A shell reads a sourced path from its working directory, which for a
// project's scripts is the project's root or the script's own folder; a
// bare name (`. git-sh-setup`) is looked up on PATH, where git puts its
// scripts' own folder. An absolute path lies outside the project.
ModulePaths shell_paths(std::string_view module, std::string_view importer) {
  ModulePaths paths;
  if (module.empty() || module.front() == '/') return paths;
  for (std::string candidate : {joined_path(folder_of(importer), module), joined_path("./", module)})
    if (!candidate.empty() && std::find(paths.exact.begin(), paths.exact.end(), candidate) == paths.exact.end())
      paths.exact.push_back(std::move(candidate));
  return paths;
}

ModulePaths c_paths(std::string_view module, std::string_view importer, bool quoted) {
  ModulePaths paths;
  if (module.empty()) return paths;
  if (quoted) {
    std::string beside = joined_path(folder_of(importer), module);
    if (!beside.empty()) paths.exact.push_back(std::move(beside));
  }
  std::string tail(module);
  while (tail.starts_with("../")) tail.erase(0, 3);
  while (tail.starts_with("./")) tail.erase(0, 2);
  if (!tail.empty()) paths.tails.push_back("/" + tail);
  return paths;
}

}  // namespace

std::string import_display_text(std::string_view text) {
  // Quotes and control characters (C0, DEL and the C1 range) become blanks;
  // then white space runs collapse to one blank.
  std::string spaced;
  spaced.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\'' || c == '`' || c < 0x20 || c == 0x7f) {
      spaced += ' ';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      spaced += ' ';
      ++i;
    } else {
      spaced += static_cast<char>(c);
    }
  }
  std::string out;
  out.reserve(spaced.size());
  std::size_t i = 0;
  auto blank = [&](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < spaced.size()) {
    while (i < spaced.size() && blank(spaced[i])) ++i;
    std::size_t start = i;
    while (i < spaced.size() && !blank(spaced[i])) ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(spaced, start, i - start);
    }
  }
  return out;
}

std::string import_stored_text(Language language, std::string_view text) {
  if (language != Language::Go || (text.find('"') == std::string_view::npos && text.find('`') == std::string_view::npos))
    return import_display_text(text);
  // (The walker has cut the group's comments out: a quote seen is a path's.)
  std::string marked;
  marked.reserve(text.size() + 16);
  bool grouped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') grouped = true;
    if (c != '"' && c != '`') {
      marked += c;
      continue;
    }
    std::size_t end = text.find(c, i + 1);
    if (end == std::string_view::npos) end = text.size() - 1;
    if (!grouped) {
      marked.append(text.substr(i, end - i + 1));
      i = end;
      continue;
    }
    // (A blank for the opening quote: `log"x"` is two words.)
    marked += ' ';
    marked.append(text.substr(i + 1, end - i - 1));
    i = end;
    std::size_t next = i + 1;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    if (next >= text.size() || text[next] != ';') marked += ';';
  }
  return import_display_text(marked);
}

namespace {

std::vector<ImportBinding> bindings_of(Language language, std::string_view text, bool types) {
  std::vector<ImportBinding> out;
  switch (language) {
    case Language::Python: python_bindings(words_of(import_display_text(text)), out); break;
    case Language::JavaScript: case Language::TypeScript: case Language::Tsx:
      javascript_bindings(words_of(import_display_text(text)), out, types);
      break;
    case Language::Go: go_bindings(text, out); break;
    case Language::Java: java_bindings(words_of(import_display_text(text)), out); break;
    case Language::C: case Language::Cpp: c_bindings(text, out); break;
    // A sourced file's functions are all the sourcing script's.
    case Language::Bash:
      if (!text.empty()) out.push_back({"*", std::string(text), "*", false, false});
      break;
    default: break;
  }
  return out;
}

}  // namespace

std::vector<ImportBinding> import_bindings(Language language, std::string_view text) {
  return bindings_of(language, text, false);
}

std::vector<ImportBinding> type_import_bindings(Language language, std::string_view text) {
  return bindings_of(language, text, true);
}

ModulePaths module_paths(Language language, std::string_view module, std::string_view importer, bool quoted) {
  switch (language) {
    case Language::Python: return python_paths(module, importer);
    case Language::JavaScript: case Language::TypeScript: case Language::Tsx: return javascript_paths(module, importer);
    case Language::Go: return go_paths(module);
    case Language::Java: return java_paths(module);
    case Language::C: case Language::Cpp: return c_paths(module, importer, quoted);
    case Language::Lua: return lua_paths(module, importer);
    case Language::Bash: return shell_paths(module, importer);
    case Language::Php: return php_paths(module);
    default: return {};
  }
}

std::string_view java_imported_class(const std::vector<ImportBinding>& bindings, std::string_view name) {
  for (const ImportBinding& binding : bindings)
    if (!binding.own_package && binding.member.empty() && binding.local == name) return binding.module;
  return {};
}

std::string_view java_package_of(const std::vector<ImportBinding>& bindings) {
  for (const ImportBinding& binding : bindings)
    if (binding.own_package && binding.module.ends_with(".*"))
      return std::string_view(binding.module).substr(0, binding.module.size() - 2);
  return {};
}

bool java_import_names(std::string_view imported, std::string_view package, std::string_view name) {
  if (const std::size_t last = name.find_last_of(".:"); last != std::string_view::npos) name.remove_prefix(last + 1);
  if (package.empty()) return imported == name;
  if (!imported.starts_with(package) || imported.size() < package.size() + name.size() + 1 ||
      imported[package.size()] != '.')
    return false;
  const std::string_view rest = imported.substr(package.size() + 1);
  if (rest == name) return true;
  // A nested class (`a.b.Outer.Inner`): what follows the package is a class.
  return rest.ends_with(name) && rest[rest.size() - name.size() - 1] == '.' && rest.front() >= 'A' && rest.front() <= 'Z';
}

std::string php_used_class(std::string_view statement, std::string_view name) {
  statement = base::trim(statement);
  if (!statement.starts_with("use") || statement.size() < 4 || !std::isspace(static_cast<unsigned char>(statement[3])))
    return {};
  statement = base::trim(statement.substr(3));
  if (statement.starts_with("function ") || statement.starts_with("const ")) return {};
  if (const std::size_t end = statement.find(';'); end != std::string_view::npos) statement = statement.substr(0, end);
  // `Lib\{Rx\Subject, Other}`: each entry after the prefix.
  std::string_view prefix;
  if (const std::size_t open = statement.find('{'); open != std::string_view::npos) {
    prefix = statement.substr(0, open);
    statement = statement.substr(open + 1);
    if (const std::size_t close = statement.find('}'); close != std::string_view::npos) statement = statement.substr(0, close);
  }
  const std::string wanted = base::ascii_lower(name);
  for (std::string_view entry : base::split_outside_brackets(statement, ',')) {
    entry = base::trim(entry);
    std::string_view local;
    if (const std::size_t as = base::ascii_lower(entry).find(" as "); as != std::string::npos) {
      local = base::trim(entry.substr(as + 4));
      entry = base::trim(entry.substr(0, as));
    }
    std::string full = std::string(prefix) + std::string(entry);
    while (full.starts_with('\\')) full.erase(0, 1);
    if (full.empty()) continue;
    if (local.empty()) {
      const std::size_t slash = full.rfind('\\');
      local = slash == std::string::npos ? std::string_view(full) : std::string_view(full).substr(slash + 1);
    }
    if (base::ascii_lower(local) == wanted) return full;
  }
  return {};
}

bool php_full_name_is(std::string_view used, std::string_view space, std::string_view name) {
  const std::string full = space.empty() ? std::string(name) : std::string(space) + "\\" + std::string(name);
  return base::ascii_lower(full) == base::ascii_lower(used);
}

std::string php_declared_namespace(std::string_view statement) {
  statement = base::trim(statement);
  if (!statement.starts_with("namespace") || statement.size() < 10 ||
      !std::isspace(static_cast<unsigned char>(statement[9])))
    return {};
  statement = statement.substr(9);
  if (const std::size_t end = statement.find_first_of(";{"); end != std::string_view::npos)
    statement = statement.substr(0, end);
  std::string declared(base::trim(statement));
  while (declared.starts_with('\\')) declared.erase(0, 1);
  return declared;
}

bool in_module(const ModulePaths& paths, std::string_view path) {
  for (const std::string& exact : paths.exact)
    if (path == exact) return true;
  for (const std::string& tail : paths.tails)
    if (path.ends_with(tail)) return true;
  if (!paths.folder_tails.empty()) {
    std::string_view folder = folder_of(path);
    for (const std::string& tail : paths.folder_tails)
      if (folder.ends_with(tail)) return true;
  }
  return false;
}

std::string c_included_source(std::string_view includer, const ImportBinding& include) {
  if (!include.quoted || !include.module.ends_with(".c")) return {};
  ModulePaths paths = c_paths(include.module, includer, true);
  if (paths.exact.empty() || paths.exact.front() == includer) return {};
  return std::move(paths.exact.front());
}

bool names_header_through_macros(std::string_view module) {
  // (A path has a '.' or a '/'; a macro's name is a C name of capitals,
  // maybe called.)
  if (module.empty() || module.find_first_of("./") != std::string_view::npos) return false;
  const std::size_t open = module.find('(');
  const std::string_view name = module.substr(0, open);
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  if (open != std::string_view::npos && !module.ends_with(')')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::vector<std::string> c_included_sources(std::string_view includer, std::string_view include_text) {
  std::vector<std::string> out;
  for (const ImportBinding& include : import_bindings(Language::C, include_text))
    if (std::string source = c_included_source(includer, include); !source.empty()) out.push_back(std::move(source));
  return out;
}

std::string_view folder_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string python_submodule(Language language, const ImportBinding& binding) {
  const std::string_view member = member_of(binding);
  if (language != Language::Python || member.empty() || member == "*") return {};
  return binding.module.ends_with('.') ? binding.module + std::string(member)
                                       : binding.module + "." + std::string(member);
}

std::string joined_path(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

std::vector<std::string> lua_module_member_names(std::string_view module, std::string_view local,
                                                 std::string_view name) {
  std::vector<std::string> names;
  auto add = [&](std::string written) {
    if (std::find(names.begin(), names.end(), written) == names.end()) names.push_back(std::move(written));
  };
  std::string_view last = module.substr(module.rfind('.') == std::string_view::npos ? 0 : module.rfind('.') + 1);
  for (std::string_view table : {local, last, std::string_view("M"), std::string_view("_M")}) {
    if (table.empty()) continue;
    add(std::string(table) + "." + std::string(name));
    add(std::string(table) + ":" + std::string(name));
  }
  add(std::string(name));
  return names;
}

std::string_view file_name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace parser
