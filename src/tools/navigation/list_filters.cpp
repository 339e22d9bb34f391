// Row filters of the callers list and the summary's entry points; see
// list_filters.h.
#include "tools/navigation/list_filters.h"

#include <array>

namespace handlers_core {
namespace {

// Judges rows from names, paths and call counts alone, without opening a file. keep_caller joins
// the two narrow, case-sensitive path tests with same_file_match and adds to a tally its caller
// owns. is_test_source_file stands apart: it folds case and separators first and knows more
// languages, so the two notions of a test file can disagree on one path.
constexpr std::array<std::string_view, 8> kTestFileSuffixes = {
    ".test.ts", ".test.tsx", ".test.js", ".test.jsx", ".spec.ts", ".spec.tsx", ".spec.js", ".spec.jsx",
};

constexpr std::array<std::string_view, 3> kTestFolderFragments = {"/test/", "/tests/", "/__tests__/"};

// An id with no entry counts as zero; find leaves the const map unchanged.
std::uint64_t count_of(const CallCounts& counts, const std::string& id) {
  auto it = counts.find(id);
  return it == counts.end() ? 0 : it->second;
}

}  // namespace

bool same_file_match(std::string_view a, std::string_view b) {
  // Every string ends with the empty one, so without this an unknown path would match any file.
  if (a.empty() || b.empty()) return false;
  return a.ends_with(b) || b.ends_with(a);
}

bool has_test_file_suffix(std::string_view path) {
  for (std::string_view suffix : kTestFileSuffixes)
    if (path.ends_with(suffix)) return true;
  return false;
}

bool is_in_test_folder(std::string_view path) {
  for (std::string_view fragment : kTestFolderFragments)
    if (path.find(fragment) != std::string_view::npos) return true;
  return false;
}

bool is_test_source_file(std::string_view stored) {
  // Works on a lowered copy with forward slashes, so `Src\Tests\A.cs` is tested as
  // `src/tests/a.cs`.
  std::string path(stored);
  for (char& c : path) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view rest = path;
  while (true) {
    auto slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    // Whole segments are compared: `contest/a.go` does not match here.
    if (segment == "test" || segment == "tests" || segment == "spec" || segment == "specs" ||
        segment == "__tests__" || segment == "e2e")
      return true;
    // The last segment, the file name itself, is tested before the loop ends.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  for (std::string_view extension : {"ts", "tsx", "js", "jsx", "mjs"})
    for (std::string_view marker : {".test.", ".spec."})
      if (path.ends_with(std::string(marker) + std::string(extension))) return true;
  std::string_view file = path;
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  for (std::string_view suffix : {"_test.go", "_test.py", "_test.rb", "_spec.rb", "test.java", "tests.cs", "_test.rs"})
    if (file.ends_with(suffix)) return true;
  return file.starts_with("test_") && file.ends_with(".py");
}

bool keep_caller(std::string_view caller_name, std::string_view caller_file, std::string_view asked_name,
                 std::string_view definition_file, std::uint64_t& dropped) {
  // A caller of the asked name is the symbol itself only where no file says
  // otherwise: a namesake in another file (click's `termui.getchar` over
  // `_termui_impl.getchar`, a facade's wrapper) is an outside caller.
  const bool itself = caller_name == asked_name && (definition_file.empty() || caller_file.empty());
  // With an empty definition file same_file_match is false, so only the name can mark the symbol
  // itself.
  const bool keep = !itself && !same_file_match(definition_file, caller_file) && !has_test_file_suffix(caller_file) &&
                    !is_in_test_folder(caller_file);
  if (!keep) ++dropped;
  return keep;
}

bool is_entry_point(const std::string& id, std::string_view label, const CallCounts& incoming,
                    const CallCounts& outgoing) {
  if (label != "FUNCTION" && label != "METHOD") return false;
  // Three outgoing calls qualify, two do not.
  return count_of(incoming, id) == 0 && count_of(outgoing, id) > 2;
}

}  // namespace handlers_core
