// `code_imports` asked of a project file's path ("src/queryCache.ts",
// "email/utils.py"): no import text holds that path, since each importer
// names the module its own way ("./queryCache", "../queryCache.js",
// `from . import utils`, `from email import utils`). The importers are the
// files one of whose imports leads to that file, by the same reading of
// import texts and module paths the linker uses.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/graph_rows.h"

namespace handlers_analysis {

// The stored path ("./src/a.ts") of the regular file inside the project
// that `name` names, or none (a module name, a folder, a path leading out).
std::optional<std::string> named_project_file(const std::filesystem::path& root, std::string_view name);

// Whether one import of a file leads to `target` (a stored path of the
// project at `root`); `target` is viewed, not copied.
class ImportsOfFile {
 public:
  ImportsOfFile(const std::filesystem::path& root, std::string_view target);
  bool leads(std::string_view file_path, std::string_view text) const;

 private:
  std::filesystem::path root_;
  // The root folder's own package name, when it is a package: its
  // modules' imports name it (`from email.parser import X` in email/).
  std::string root_package_;
  std::string_view target_;
  std::string_view stem_;
  std::string_view folder_;
  bool read_all_ = false;
};

// The pairs whose import leads to `target` (a stored path of the project
// at `root`), in their order.
std::vector<datalog_store::FileImport> imports_of_file(const std::filesystem::path& root,
                                                       const std::vector<datalog_store::FileImport>& pairs,
                                                       std::string_view target);

}  // namespace handlers_analysis
