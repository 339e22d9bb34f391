// Language families by file extension; see language_family.h.
#include "parse/language_family.h"

#include "parse/language.h"

#include <array>
#include <utility>

namespace parser {

namespace {

// A table of its own, apart from the one in language.cpp: it knows "cjs" and "kt", which that one
// lacks, and has no entry for "sh" or "lua", so such files have no family.
constexpr std::array<std::pair<std::string_view, std::string_view>, 28> families = {{
    {"c", "c"},     {"h", "c"},     {"cc", "c"},    {"cpp", "c"},   {"hpp", "c"},       {"cxx", "c"},
    {"hxx", "c"},   {"inl", "c"},   {"ipp", "c"},   {"tpp", "c"},   {"tcc", "c"},       {"ts", "js"},
    {"js", "js"},   {"tsx", "js"},  {"jsx", "js"},  {"mjs", "js"},  {"cjs", "js"},      {"py", "py"},
    {"pyi", "py"},  {"rs", "rs"},   {"go", "go"},   {"php", "php"}, {"cs", "cs"},       {"rb", "rb"},
    {"kt", "kt"},   {"kts", "kt"},  {"java", "java"}, {"swift", "swift"},
}};

}  // namespace

std::optional<std::string_view> language_family(std::string_view path) {
  std::string_view extension = path;
  // The last dot may lie in a directory: "./bin/deploy" gives "/bin/deploy", which matches
  // nothing. If that path was remembered as Python, the usual extension "py" replaces it.
  if (auto dot = path.rfind('.'); dot != std::string_view::npos) extension = path.substr(dot + 1);
  // A script of no extension is of its interpreter's family.
  if (std::string_view usual = usual_extension(remembered_script_language(path)); !usual.empty()) extension = usual;
  for (const auto& [text, family] : families)
    if (text == extension) return family;
  return std::nullopt;
}

}  // namespace parser
