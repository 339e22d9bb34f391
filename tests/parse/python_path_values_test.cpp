// Receivers read as what a pathlib path gives back of a path: the text
// the path is made from, and every shape that must not read so (a string
// holding a slash or a bracket, floor division, a property called, a
// method left uncalled, a method that gives no path).
#include "parse/python_path_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace parser {
namespace {

TEST(PythonPathValues, ReadsTheRootAPathIsMadeFrom) {
  const struct {
    const char* receiver;
    std::optional<std::string> root;
  } cases[] = {
      {"(path / f)", "path"},
      {"path / \"src\" / package.name", "path"},
      {"path.joinpath(\"pyproject.toml\")", "path"},
      {"path.joinpath(\"a(b\").parent", "path"},
      {"Path(CONFIG_DIR).joinpath(\"x\").resolve()", "Path(CONFIG_DIR)"},
      {"(base.parent / \"dist\").with_suffix(\".whl\")", "base"},
      {"path.joinpath(a, b)\n    .parent", "path"},
      // Not a path made of a path.
      {"path", std::nullopt},
      {"(path)", std::nullopt},
      {"path.joinpath", std::nullopt},
      {"path.parent()", std::nullopt},
      {"path.read_text()", std::nullopt},
      {"path.joinpath(x)[0]", std::nullopt},
      {"total // 2", std::nullopt},
      {"f(\"a/b\")", std::nullopt},
      {"path.joinpath(x", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> root = python_path_made_from(c.receiver);
    EXPECT_EQ(root ? std::optional<std::string>(std::string(*root)) : std::nullopt, c.root) << c.receiver;
  }
}

}  // namespace
}  // namespace parser
