// What a go.mod says about where its module's import paths lie: the
// module line and the replacements by a local folder, read through
// comments, quotes and blocks, the folder an import path lands in, and the
// module path a tree without one takes from its own imports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "parse/go_module_file.h"
#include "parse/parse_source_file.h"

namespace {

using parser::GoModuleRoot;

// The function sees only the text, never the file's path, so folders come out just as written,
// relative to the go.mod. Directives are joined by ";" in file order with no trailing separator,
// and text without any gives an empty string.
TEST(GoModuleFile, DirectivesKeepTheModuleAndLocalReplacementsOnly) {
  struct Case {
    const char* what;
    const char* text;
    const char* expected;
  };
  // A replacement keeps its path and its folder but loses the arrow and the version on its left:
  // "example.com/log v1.2.0 => ./third_party/log" comes out as "replace example.com/log
  // ./third_party/log".
  const Case cases[] = {
      {"a plain module line, requirements left out",
       "module github.com/spf13/cobra\n\ngo 1.15\n\nrequire (\n\tgithub.com/inconshreveable/mousetrap v1.0.1\n)\n",
       "module github.com/spf13/cobra"},
      {"a quoted module path and a trailing comment", "module \"example.com/m\" // the app\n", "module example.com/m"},
      {"a commented-out module line is none", "// module example.com/old\nmodule example.com/new\n",
       "module example.com/new"},
      {"single and block replacements: a folder kept, a module version dropped",
       "module example.com/app\n"
       "replace example.com/util => ../util\n"
       "replace (\n\texample.com/log v1.2.0 => ./third_party/log\n\tgolang.org/x/net => golang.org/x/net v0.1.0\n)\n"
       "replace example.com/here => .\n",
       "module example.com/app;replace example.com/util ../util;replace example.com/log ./third_party/log;"
       "replace example.com/here ."},
      {"a require block's lines are no module line", "require (\n\tmodule v1.0.0\n)\n", ""},
      {"windows line ends", "module example.com/crlf\r\n", "module example.com/crlf"},
      {"no module at all", "go 1.19\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parser::go_module_directives(c.text), c.expected) << c.what;
}

TEST(GoModuleFile, ImportPathsLandInTheirModulesFolders) {
  // The second argument is the joined form the test above expects from go_module_directives; the
  // first gives the folder that relative targets start from.
  std::vector<GoModuleRoot> roots = parser::go_module_roots("./go.mod", "module github.com/spf13/cobra;"
                                                                        "replace example.com/shared ./internal/copy;"
                                                                        "replace example.com/above ../../elsewhere");
  // From ./tools/kit/ the target "../" is ./tools/, which is why example.com/up/x is expected in
  // ./tools/x/ below. Each go.mod adds two roots, making the four asserted.
  for (GoModuleRoot& root : parser::go_module_roots("./tools/kit/go.mod",
                                                    "module github.com/spf13/cobra/tools/kit;replace example.com/up ../"))
    roots.push_back(std::move(root));
  // (A replacement above the project's root lands nowhere of the project.)
  ASSERT_EQ(roots.size(), 4u);
  struct Case {
    const char* import_path;
    const char* folder;
  };
  // A folder is the root's folder plus what the import path has beyond the root's path, with a
  // closing slash: example.com/shared/log leaves "log" after example.com/shared, giving
  // ./internal/copy/log/. A path under no root gives an empty string.
  const Case cases[] = {
      {"github.com/spf13/cobra", "./"},
      {"github.com/spf13/cobra/doc", "./doc/"},
      {"github.com/spf13/cobra/tools/kit/gen", "./tools/kit/gen/"},  // the nested module, the longer path
      {"github.com/spf13/cobra/tools", "./tools/"},
      {"github.com/spf13/cobrax", ""},  // a longer name is another module
      {"example.com/shared/log", "./internal/copy/log/"},
      {"example.com/up/x", "./tools/x/"},
      {"example.com/above", ""},
      {"fmt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parser::go_import_folder(roots, c.import_path), c.folder) << c.import_path;
}

TEST(GoModuleFile, ParsesAsAFileNodeHoldingItsDirectives) {
  // The general entry point takes go.mod by its path, and the directives travel in the return_type
  // of its one File entity. The "go 1.19" line leaves nothing there.
  auto parsed = parser::parse_source_file("./sub/go.mod", "module example.com/sub\n\ngo 1.19\n");
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->language, parser::Language::Go);
  // Fatal on a mismatch, because the checks after it index entities[0].
  ASSERT_EQ(parsed->entities.size(), 1u);
  EXPECT_EQ(parsed->entities[0].kind, parser::NodeKind::File);
  EXPECT_EQ(parsed->entities[0].name, "./sub/go.mod");
  EXPECT_EQ(parsed->entities[0].return_type.value_or(""), "module example.com/sub");
  EXPECT_TRUE(parsed->calls.empty());
}

TEST(GoModuleFile, ATreeWithoutGoModTakesTheModuleItsImportsShowOnlyWhereCertain) {
  using Imports = std::vector<std::pair<std::string, std::string>>;
  // The folders that hold Go files; "./" is the root itself, and one row below leaves it out to
  // show that no module is then named.
  const std::set<std::string> folders{"./", "./request/", "./test/", "./cmd/jwt/"};
  const std::string m = "github.com/dgrijalva/jwt-go";
  struct Case {
    const char* what;
    Imports imports;
    std::set<std::string> folders;
    std::string expected;
  };
  // In the first row, taking "/test" off the longer import leaves m, ./test/ is a known folder,
  // and a command imports m itself, so m is the answer. The later empty results each break one
  // condition: example.com/kit/request also fits ./request/ and so shows a rival module, while
  // ./token.go would be importing its own package, which only an external test such as
  // ./parser_test.go may do.
  const Case cases[] = {
      {"M/test names ./test/ and a command imports M",
       {{"./cmd/jwt/app.go", m}, {"./parser_test.go", m + "/test"}}, folders, m},
      {"an external test of the root imports M", {{"./parser_test.go", m}, {"./x_test.go", m + "/request"}}, folders,
       m},
      {"a second module path shown beside it", {{"./cmd/jwt/app.go", m}, {"./x_test.go", m + "/test"},
                                                {"./cmd/jwt/app.go", "example.com/kit/request"}},
       folders, ""},
      {"nothing imports M itself", {{"./cmd/jwt/app.go", m + "/test"}}, folders, ""},
      {"a package importing what would be itself shows nothing",
       {{"./cmd/jwt/app.go", m}, {"./request/request.go", m + "/request"}}, folders, ""},
      {"the root's own non-test file imports M", {{"./token.go", m}, {"./x_test.go", m + "/test"}}, folders, ""},
      {"a folder of the tree ends in M's last element already",
       {{"./cmd/jwt/app.go", m}, {"./x_test.go", m + "/test"}},
       {"./", "./test/", "./cmd/jwt/", "./src/jwt-go/"}, ""},
      {"no Go file at the root", {{"./cmd/jwt/app.go", m}, {"./test/a_test.go", m + "/request"}},
       {"./request/", "./test/", "./cmd/jwt/"}, ""},
      {"a first element without a dot says nothing", {{"./cmd/jwt/app.go", "jwt"}, {"./x_test.go", "jwt/test"}},
       folders, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parser::go_root_module_from_imports(c.imports, c.folders), c.expected) << c.what;
}

}  // namespace
