// Language families of file paths, as cross-file call resolution compares them.
#include <gtest/gtest.h>

#include "parse/language_family.h"

namespace parser {
namespace {

TEST(LanguageFamily, ExtensionsGiveTheirFamily) {
  // Matching is case-sensitive, so `X.TS` has no family, and a dot in a directory name does not
  // count as an extension. A bare `go` does get a family without a dot, while `README` matches
  // nothing.
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"./src/a.tsx", "js"},   {"a.mjs", "js"},      {"x.hpp", "c"},          {"lib.h", "c"},
      {"m.pyi", "py"},         {"main.rs", "rs"},    {"b.kts", "kt"},         {"App.java", "java"},
      {"v.swift", "swift"},    {"c.cs", "cs"},       {"d.php", "php"},        {"e.rb", "rb"},
      {"X.TS", std::nullopt},  {"README", std::nullopt}, {"a.erb", std::nullopt}, {"dir.d/file", std::nullopt},
      {"trailing.", std::nullopt}, {"go", "go"},
  };
  for (const auto& [path, family] : cases) EXPECT_EQ(language_family(path), family) << path;
}

}  // namespace
}  // namespace parser
