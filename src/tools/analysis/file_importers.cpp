// See file_importers.h.
#include "tools/analysis/file_importers.h"

#include <system_error>

#include "base/text.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/import_bindings.h"
#include "parse/python_root_package.h"
#include "snapshot/project_path.h"

namespace handlers_analysis {
namespace {

// Whether a stored folder path ("./asyncio", "." for the root) holds a
// package's `__init__.py`: a folder inside a package is no place an
// absolute import starts from, so `import subprocess` never means
// asyncio/subprocess.py, nor ./subprocess.py of a project opened at
// asyncio's own folder.
bool is_python_package(const std::filesystem::path& root, std::string_view folder) {
  if (folder.starts_with("./")) folder.remove_prefix(2);
  if (folder == ".") folder = {};
  std::error_code error;
  return std::filesystem::is_regular_file(root / std::filesystem::path(std::string(folder)) / "__init__.py", error);
}

bool python_module_is(const std::filesystem::path& root, std::string_view root_package, std::string_view module,
                      std::string_view importer, std::string_view target) {
  parser::ModulePaths paths = parser::module_paths(parser::Language::Python, module, importer);
  parser::add_root_package_paths(paths, module, root_package);
  for (const std::string& exact : paths.exact)
    if (target == exact) return true;
  for (const std::string& tail : paths.tails)
    if (target.ends_with(tail) && !is_python_package(root, target.substr(0, target.size() - tail.size())))
      return true;
  return false;
}

// The dotted modules `import a.b.c, d as e` names in full (its bindings
// keep only the top package `a` that the statement binds).
std::vector<std::string> python_imported_modules(std::string_view text) {
  std::vector<std::string> modules;
  const std::string words = base::collapse_white_space(parser::import_display_text(text));
  if (!words.starts_with("import ")) return modules;
  std::string_view rest = std::string_view(words).substr(7);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = base::trim(rest.substr(0, comma));
    if (const std::size_t as = item.find(' '); as != std::string_view::npos) item = item.substr(0, as);
    if (!item.empty()) modules.emplace_back(item);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return modules;
}

bool python_import_leads_to(const std::filesystem::path& root, std::string_view root_package, std::string_view text,
                            std::string_view importer, std::string_view target) {
  for (const std::string& module : python_imported_modules(text))
    if (python_module_is(root, root_package, module, importer, target)) return true;
  for (const parser::ImportBinding& binding : parser::import_bindings(parser::Language::Python, text)) {
    if (python_module_is(root, root_package, binding.module, importer, target)) return true;
    // `from pkg import log` imports the module pkg.log when there is one.
    const std::string submodule = parser::python_submodule(parser::Language::Python, binding);
    if (!submodule.empty() && python_module_is(root, root_package, submodule, importer, target)) return true;
  }
  return false;
}

bool import_leads_to(const std::filesystem::path& root, std::string_view root_package, parser::Language language,
                     std::string_view text, std::string_view importer, std::string_view target) {
  if (language == parser::Language::Python) return python_import_leads_to(root, root_package, text, importer, target);
  // Type-only imports (`import type { A }`) lead to the file as well.
  for (const parser::ImportBinding& binding : parser::type_import_bindings(language, text)) {
    parser::ModulePaths paths = parser::module_paths(language, binding.module, importer, binding.quoted);
    // A quoted C include is the file beside its includer when there is one
    // (the compiler looks there first): hfi1's `#include "device.h"` is
    // hfi1/device.h, not include/linux/device.h.
    const bool c_family = language == parser::Language::C || language == parser::Language::Cpp;
    if (c_family && binding.quoted && !paths.exact.empty() && named_project_file(root, paths.exact.front()))
      paths.tails.clear();
    if (parser::in_module(paths, target)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> named_project_file(const std::filesystem::path& root, std::string_view name) {
  auto inside = snapshot::confine_project_path(root, name);
  if (!inside || inside->rel.empty()) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(inside->disk, error)) return std::nullopt;
  return "./" + inside->rel;
}

ImportsOfFile::ImportsOfFile(const std::filesystem::path& root, std::string_view target)
    : root_(root), root_package_(parser::python_root_package(root)), target_(target) {
  // An import that leads to a file spells its stem ("./cache", "mail.utils",
  // "text.h") or its folder's name (a Go package, `import a.b.*`, a folder's
  // index): reading only those texts keeps a project of a million includes
  // quick. A package's own `__init__` or `index` is reached by texts that
  // spell neither (`from . import x`, `from '.'`), so every text is read.
  const std::string_view file = parser::file_name_of(target_);
  stem_ = file.substr(0, file.find('.'));
  std::string_view folder = parser::folder_of(target_);
  if (folder.ends_with('/')) folder.remove_suffix(1);
  folder_ = parser::file_name_of(folder);
  read_all_ = stem_ == "__init__" || stem_ == "index" || stem_.empty();
}

bool ImportsOfFile::leads(std::string_view file_path, std::string_view text) const {
  if (file_path == target_) return false;
  if (!read_all_ && text.find(stem_) == std::string_view::npos &&
      (folder_.empty() || folder_ == "." || text.find(folder_) == std::string_view::npos))
    return false;
  return import_leads_to(root_, root_package_, cfg::pass_language(file_path), text, file_path, target_);
}

std::vector<datalog_store::FileImport> imports_of_file(const std::filesystem::path& root,
                                                       const std::vector<datalog_store::FileImport>& pairs,
                                                       std::string_view target) {
  const ImportsOfFile leading(root, target);
  std::vector<datalog_store::FileImport> found;
  for (const datalog_store::FileImport& pair : pairs)
    if (leading.leads(pair.file_path, pair.import_name)) found.push_back(pair);
  return found;
}

}  // namespace handlers_analysis
