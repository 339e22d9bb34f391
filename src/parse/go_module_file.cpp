// go.mod's module and local replacements; see go_module_file.h.
#include "parse/go_module_file.h"

#include <algorithm>

#include "base/collection_text.h"
#include "base/text.h"
#include "parse/import_bindings.h"

namespace parser {

namespace {

// A line's words, a `//` comment left out and a quoted word unquoted
// (`module "example.com/m"`); a bracket standing by a keyword is a word.
std::vector<std::string> words_of_line(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    if (c == '"' || c == '`') {
      std::size_t end = line.find(c, i + 1);
      if (end == std::string_view::npos) end = line.size();
      words.emplace_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (c == '(' || c == ')') {
      words.emplace_back(1, c);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '(' &&
           line[end] != ')' && !(line[end] == '/' && end + 1 < line.size() && line[end + 1] == '/'))
      ++end;
    words.emplace_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

bool is_relative_folder(std::string_view path) {
  return path == "." || path == ".." || path.starts_with("./") || path.starts_with("../");
}

// One directive's words (the keyword's own left out) in stored form, or "".
std::string directive(std::string_view keyword, const std::vector<std::string>& words, std::size_t from) {
  if (from >= words.size()) return {};
  if (keyword == "module") return "module " + words[from];
  if (keyword != "replace") return {};
  // `old [version] => new [version]`: only a folder on the right is the
  // project's (a module version there is a dependency).
  auto arrow = std::find(words.begin() + static_cast<std::ptrdiff_t>(from), words.end(), "=>");
  if (arrow == words.end() || arrow + 1 == words.end() || arrow == words.begin() + static_cast<std::ptrdiff_t>(from))
    return {};
  const std::string& target = *(arrow + 1);
  if (!is_relative_folder(target)) return {};
  return "replace " + words[from] + " " + target;
}

// `folder` (stored form, trailing "/") joined with a relative path; "" when
// it leads above the root.
std::string joined_folder(std::string_view folder, std::string_view relative) {
  std::vector<std::string_view> parts;
  for (std::string_view part : util::split_nonempty(folder, '/'))
    if (!part.empty() && part != ".") parts.push_back(part);
  for (std::string_view part : util::split_nonempty(relative, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out = "./";
  for (std::string_view part : parts) {
    out += part;
    out += '/';
  }
  return out;
}

}  // namespace

bool is_go_module_file(std::string_view path) { return file_name_of(path) == "go.mod"; }

std::string go_module_directives(std::string_view text) {
  std::string out;
  std::string block;  // the keyword of the `keyword (` block the line is in
  for (std::string_view line : base::split_lines(text)) {
    std::vector<std::string> words = words_of_line(line);
    if (words.empty()) continue;
    std::string kept;
    if (!block.empty()) {
      if (words.front() == ")") {
        block.clear();
        continue;
      }
      kept = directive(block, words, 0);
    } else if (words.size() >= 2 && words[1] == "(") {
      block = words.front();
      continue;
    } else {
      kept = directive(words.front(), words, 1);
    }
    if (kept.empty()) continue;
    if (!out.empty()) out += ';';
    out += kept;
  }
  return out;
}

std::vector<GoModuleRoot> go_module_roots(std::string_view go_mod_path, std::string_view directives) {
  std::vector<GoModuleRoot> roots;
  const std::string_view folder = folder_of(go_mod_path);
  for (std::string_view entry : util::split_nonempty(directives, ';')) {
    std::vector<std::string_view> words = base::split_white_space(entry);
    if (words.size() == 2 && words[0] == "module") {
      roots.push_back({std::string(words[1]), std::string(folder)});
    } else if (words.size() == 3 && words[0] == "replace") {
      std::string target = joined_folder(folder, words[2]);
      if (!target.empty()) roots.push_back({std::string(words[1]), std::move(target)});
    }
  }
  return roots;
}

std::string go_import_folder(const std::vector<GoModuleRoot>& roots, std::string_view import_path) {
  const GoModuleRoot* best = nullptr;
  for (const GoModuleRoot& root : roots) {
    const std::string_view module = root.module;
    const bool under = import_path == module ||
                       (import_path.size() > module.size() && import_path.starts_with(module) &&
                        import_path[module.size()] == '/');
    if (under && !module.empty() && (best == nullptr || module.size() > best->module.size())) best = &root;
  }
  if (best == nullptr) return {};
  std::string_view rest = import_path.substr(best->module.size());
  if (rest.starts_with('/')) rest.remove_prefix(1);
  return rest.empty() ? best->folder : joined_folder(best->folder, rest);
}

std::string go_root_module_from_imports(const std::vector<std::pair<std::string, std::string>>& imports,
                                        const std::set<std::string>& folders) {
  if (!folders.contains("./")) return {};
  std::set<std::string> candidates;
  for (const auto& [importer, path] : imports) {
    // (A first element without a dot is the standard library's, or a
    // GOPATH folder's that names itself in full.)
    if (path.substr(0, path.find('/')).find('.') == std::string::npos) continue;
    std::string_view longest;
    for (const std::string& folder : folders) {
      if (folder == "./" || !folder.starts_with("./")) continue;
      const std::string_view sub = std::string_view(folder).substr(2, folder.size() - 3);
      if (path.size() > sub.size() + 1 && path.ends_with(sub) && path[path.size() - sub.size() - 1] == '/' &&
          sub.size() > longest.size())
        longest = sub;
    }
    if (longest.empty()) continue;
    // (No package imports itself: then `sub` is not this folder.)
    if (importer.starts_with("./" + std::string(longest) + "/") &&
        importer.find('/', longest.size() + 3) == std::string::npos && !importer.ends_with("_test.go"))
      continue;
    candidates.insert(path.substr(0, path.size() - longest.size() - 1));
  }
  if (candidates.size() != 1) return {};
  const std::string& module = *candidates.begin();
  bool imported = false;
  for (const auto& [importer, path] : imports) {
    if (path != module) continue;
    imported = true;
    const bool in_root = importer.starts_with("./") && importer.find('/', 2) == std::string::npos;
    if (in_root && !importer.ends_with("_test.go")) return {};
  }
  if (!imported) return {};
  // (A folder of the tree ending like the module's path is where its
  // imports lead already, as a GOPATH below the root lays it out.)
  const std::string last = "/" + module.substr(module.rfind('/') + 1) + "/";
  if (std::ranges::any_of(folders, [&](const std::string& folder) { return folder.ends_with(last); })) return {};
  return module;
}

ParsedFile parse_go_module_file(std::string file_path, std::string_view text) {
  return settings_file(std::move(file_path), Language::Go, text, go_module_directives(text));
}

}  // namespace parser
