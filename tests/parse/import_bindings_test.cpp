// The names import texts bind, read from the raw statement and from the
// form the graph stores it in alike, and where modules can lie.
#include <gtest/gtest.h>

#include "parse/call_evidence.h"
#include "parse/import_bindings.h"

namespace {

using parser::ImportBinding;
using parser::Language;

struct Case {
  Language language;
  const char* text;
  std::vector<ImportBinding> expected;
};

TEST(ImportBindings, EachLanguagesForms) {
  const Case cases[] = {
      {Language::Python, "import os", {{"os", "os", "", false, false}}},
      {Language::Python, "import xml.etree.ElementTree", {{"xml", "xml", "", false, false}}},
      {Language::Python, "import os.path as osp, sys", {{"osp", "os.path", "", false, false}, {"sys", "sys", "", false, false}}},
      {Language::Python, "from ..fixer_util import Name, Call as C",
       {{"Name", "..fixer_util", "Name", false, false}, {"C", "..fixer_util", "Call", false, false}}},
      {Language::Python, "from . import (util,\n    core)",
       {{"util", ".", "util", false, false}, {"core", ".", "core", false, false}}},
      {Language::Python, "from m import *", {{"*", "m", "*", false, false}}},
      {Language::Python, "from __future__ import annotations", {}},
      {Language::TypeScript, "import x, { map, filter as f, type T } from './ops'",
       {{"x", "./ops", "default", false, false, true}, {"map", "./ops", "map", false, false},
        {"f", "./ops", "filter", false, false}}},
      {Language::TypeScript, "import { default as y } from './ops'", {{"y", "./ops", "default", false, false, true}}},
      {Language::Python, "from pygments.lexer import default", {{"default", "pygments.lexer", "default", false, false}}},
      {Language::TypeScript, "import * as ns from 'rxjs'", {{"ns", "rxjs", "", false, false}}},
      {Language::TypeScript, "import type { A } from './a'", {}},
      // `from` as a name imported, not the keyword before the module.
      {Language::TypeScript, "import { from } from './from'", {{"from", "./from", "from", false, false}}},
      {Language::TypeScript, "import { of, from as f } from './of'",
       {{"of", "./of", "of", false, false}, {"f", "./of", "from", false, false}}},
      {Language::JavaScript, "import from from './from'", {{"from", "./from", "default", false, false, true}}},
      {Language::TypeScript, "export { map as mapIt } from './map'", {{"mapIt", "./map", "map", false, false}}},
      {Language::TypeScript, "export * from './map'", {{"*", "./map", "*", false, false}}},
      {Language::JavaScript, "import 'polyfill'", {{"", "polyfill", "", false, false}}},
      // A require() or import() path, as the walker records it.
      {Language::JavaScript, "../read", {{"", "../read", "", false, false}}},
      {Language::Go, "import (\n\t\"fmt\"\n\tu \"example.com/pkg/util\"\n\t_ \"embed\"\n\t. \"strings\"\n)",
       {{"fmt", "fmt", "", false, false}, {"u", "example.com/pkg/util", "", false, false},
        {"*", "strings", "*", false, false}}},
      // An alias named like a standard package (`log` of logrus) after
      // one (`"io"`), and imports a source ends with ";" itself.
      {Language::Go, "import (\n\t\"io\"\n\n\tlog \"github.com/sirupsen/logrus\"\n)",
       {{"io", "io", "", false, false}, {"log", "github.com/sirupsen/logrus", "", false, false}}},
      {Language::Go, "import (\"os\"; \"github.com/pkg/sftp\";os\"example.com/os\")",
       {{"os", "os", "", false, false}, {"sftp", "github.com/pkg/sftp", "", false, false},
        {"os", "example.com/os", "", false, false}}},
      {Language::Go, "import gopkg.in/yaml.v3", {{"yaml", "gopkg.in/yaml.v3", "", false, false}}},
      // A path's last segment that is no identifier names the package as
      // Go's tools read it.
      {Language::Go, "import (\n\t\"github.com/pelletier/go-toml\"\n\t\"github.com/opentracing/opentracing-go\"\n)",
       {{"toml", "github.com/pelletier/go-toml", "", false, false},
        {"opentracing", "github.com/opentracing/opentracing-go", "", false, false}}},
      // A module's major version is no package's name.
      {Language::Go, "import (\n\t\"github.com/gdamore/tcell/v2\"\n\tchi \"github.com/go-chi/chi/v5\"\n)",
       {{"tcell", "github.com/gdamore/tcell/v2", "", false, false}, {"chi", "github.com/go-chi/chi/v5", "", false, false}}},
      // The stored form: a package path of one word before a longer one
      // ("sync sync/atomic") is no alias; one out of the sorted order is.
      {Language::Go, "import ( errors fmt internal/godebug net/url urlpkg net/url sync sync/atomic time golang.org/x/net )",
       {{"errors", "errors", "", false, false}, {"fmt", "fmt", "", false, false},
        {"godebug", "internal/godebug", "", false, false}, {"url", "net/url", "", false, false},
        {"urlpkg", "net/url", "", false, false}, {"sync", "sync", "", false, false},
        {"atomic", "sync/atomic", "", false, false}, {"time", "time", "", false, false},
        {"net", "golang.org/x/net", "", false, false}}},
      // A standard library package ending the first block (`"os"`, a blank
      // line, `"github.com/pkg/sftp"`) is no alias of the path after it;
      // another word before a path is.
      {Language::Go, "import ( os github.com/pkg/sftp )",
       {{"os", "os", "", false, false}, {"sftp", "github.com/pkg/sftp", "", false, false}}},
      {Language::Go, "import ( ui github.com/x/term )", {{"ui", "github.com/x/term", "", false, false}}},
      // An alias that sorts after the standard library's block it follows
      // (`"strings"`, a blank line, `textm "github.com/yuin/goldmark/text"`)
      // is still the alias: no one-word path outside that library exists.
      {Language::Go, "import ( fmt strings textm github.com/yuin/goldmark/text github.com/yuin/goldmark/util )",
       {{"fmt", "fmt", "", false, false}, {"strings", "strings", "", false, false},
        {"textm", "github.com/yuin/goldmark/text", "", false, false},
        {"util", "github.com/yuin/goldmark/util", "", false, false}}},
      {Language::Go, "import ( strings gast github.com/yuin/goldmark/ast )",
       {{"strings", "strings", "", false, false}, {"gast", "github.com/yuin/goldmark/ast", "", false, false}}},
      {Language::Go, "import u example.com/u", {{"u", "example.com/u", "", false, false}}},
      {Language::Java, "import a.b.Foo;", {{"Foo", "a.b.Foo", "", false, false}}},
      {Language::Java, "import static a.b.Foo.go;", {{"go", "a.b.Foo", "go", false, false}}},
      {Language::Java, "import a.b.*;", {{"*", "a.b.*", "*", false, false}}},
      {Language::Java, "package c.d;", {{"", "c.d.*", "", false, true}}},
      {Language::C, "#include <linux/string.h>", {{"", "linux/string.h", "", false, false}}},
      {Language::C, "#include \"store/x.h\"", {{"", "store/x.h", "", true, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parser::import_bindings(c.language, c.text), c.expected);
    // The stored form (quotes dropped, blanks collapsed) binds the same,
    // but for C, whose quotes tell a quoted include (Go's stored form is
    // read by its word shapes).
    if (c.language != Language::C && c.language != Language::Go) {
      EXPECT_EQ(parser::import_bindings(c.language, parser::import_display_text(c.text)), c.expected);
    }
    // Go's stored form ends each import of a group, so it binds what the
    // raw text does, read once more as a text of the store.
    if (c.language == Language::Go && std::string_view(c.text).find('"') != std::string_view::npos) {
      const std::string stored = parser::import_stored_text(c.language, c.text);
      EXPECT_EQ(parser::import_bindings(c.language, stored), c.expected) << stored;
      EXPECT_EQ(parser::import_stored_text(c.language, stored), stored);
    }
  }
  EXPECT_EQ(parser::import_stored_text(Language::Go, "import (\n\t\"io\"\n\n\tlog \"github.com/sirupsen/logrus\"\n)"),
            "import ( io; log github.com/sirupsen/logrus; )");
  EXPECT_EQ(parser::import_stored_text(Language::Go, "import \"fmt\""), "import fmt");
  // An older store's text, written before the imports were ended, reads as
  // it did: a standard word before a domain's path is a path of its own.
  EXPECT_EQ(parser::import_bindings(Language::Go, "import ( io log github.com/sirupsen/logrus )"),
            (std::vector<ImportBinding>{{"io", "io", "", false, false},
                                        {"log", "log", "", false, false},
                                        {"logrus", "github.com/sirupsen/logrus", "", false, false}}));
}

// The flags by name, as the linker and the resolver read them (the table
// above lists them in the struct's order, which a new field could shift).
TEST(ImportBindings, FlagsMeanWhatTheirNamesSay) {
  auto one = [](Language language, std::string_view text) {
    auto bindings = parser::import_bindings(language, text);
    EXPECT_EQ(bindings.size(), 1u) << text;
    return bindings.empty() ? parser::ImportBinding{} : bindings.front();
  };
  const auto quoted = one(Language::C, "#include \"store/x.h\"");
  EXPECT_TRUE(quoted.quoted);
  EXPECT_FALSE(quoted.default_export);
  EXPECT_FALSE(one(Language::C, "#include <fmt/format.h>").quoted);
  // An include written as a macro, not as a path.
  for (std::string_view macro : {"TRACE_INCLUDE(TRACE_INCLUDE_FILE)", "GENL_MAGIC_INCLUDE_FILE"})
    EXPECT_TRUE(parser::names_header_through_macros(macro)) << macro;
  for (std::string_view path : {"store/x.h", "config", "x.h", "CONFIG", "../A_B", "F(x", ""})
    EXPECT_EQ(parser::names_header_through_macros(path), std::string_view(path) == "CONFIG") << path;
  const auto package = one(Language::Java, "package c.d;");
  EXPECT_TRUE(package.own_package);
  EXPECT_FALSE(package.quoted);
  const auto default_import = one(Language::TypeScript, "import x from './ops'");
  EXPECT_TRUE(default_import.default_export);
  EXPECT_FALSE(default_import.own_package);
}

TEST(ImportBindings, ModulePathsRelativeToTheImporter) {
  auto python = parser::module_paths(Language::Python, "..util", "./pkg/sub/user.py");
  EXPECT_EQ(python.exact, (std::vector<std::string>{"./pkg/util.py", "./pkg/util/__init__.py"}));
  EXPECT_TRUE(parser::in_module(parser::module_paths(Language::Python, "urllib.parse", "./http/server.py"),
                                "./urllib/parse.py"));
  EXPECT_TRUE(parser::module_paths(Language::Python, "...x", "./a.py").empty());  // above the root
  auto script = parser::module_paths(Language::TypeScript, "../read", "./body-parser/lib/types/json.js");
  EXPECT_TRUE(parser::in_module(script, "./body-parser/lib/read.js"));
  EXPECT_TRUE(parser::in_module(parser::module_paths(Language::TypeScript, "./map.js", "./src/a.ts"), "./src/map.ts"));
  EXPECT_TRUE(parser::in_module(parser::module_paths(Language::JavaScript, "parseurl", "./express/lib/r.js"),
                                "./node_modules/parseurl/index.js"));
  EXPECT_TRUE(parser::module_paths(Language::JavaScript, "path", "./a.js").empty());  // Node's own
  EXPECT_TRUE(parser::in_module(parser::module_paths(Language::Go, "example.com/pkg/util", "./cmd/main.go"),
                                "./pkg/util/util.go"));
  EXPECT_FALSE(parser::in_module(parser::module_paths(Language::Go, "fmt", "./cmd/main.go"), "./x/fmt/f.go"));
  EXPECT_TRUE(parser::in_module(parser::module_paths(Language::Java, "a.b.*", "./src/c/M.java"), "./src/a/b/X.java"));
  EXPECT_TRUE(parser::in_module(parser::module_paths(Language::C, "x.h", "./src/a.c", true), "./src/x.h"));
}

TEST(CallEvidence, TextRoundTripsAndOldFormsReadAsNone) {
  parser::CallEvidence evidence;
  evidence.modules = {{"os", "path.abspath", "os"}, {"./map", "", "map"}};
  evidence.owner = "Subject";
  evidence.bases = {"Base", "Mixin"};
  evidence.decisive = true;
  evidence.loose_owner = true;
  EXPECT_EQ(parser::decode_call_evidence(parser::encode_call_evidence(evidence)), evidence);
  // The class an owner's type is written within rides with the owner; an
  // owner without one (an older writer's) has none.
  parser::CallEvidence scoped = evidence;
  scoped.owner = "AutoPtr";
  scoped.owner_scope = "BasicIo";
  EXPECT_EQ(parser::decode_call_evidence(parser::encode_call_evidence(scoped)), scoped);
  EXPECT_EQ(parser::decode_call_evidence(parser::encode_call_evidence(evidence)).owner_scope, "");
  // The count of arguments is a field of its own; the text without it (an
  // older writer's) reads as uncounted.
  std::string uncounted = parser::encode_call_evidence(evidence);
  evidence.arity = 2;
  EXPECT_EQ(parser::decode_call_evidence(parser::encode_call_evidence(evidence)), evidence);
  EXPECT_EQ(parser::decode_call_evidence(uncounted).arity, -1);
  EXPECT_TRUE(parser::decode_call_evidence(uncounted + "\x1f" "2x").empty());
  // A route through fields, with and without a count before it.
  evidence.holder = "State";
  evidence.fields = {{"worktree", true}, {"store", false}};
  EXPECT_EQ(parser::decode_call_evidence(parser::encode_call_evidence(evidence)), evidence);
  evidence.arity = -1;
  EXPECT_EQ(parser::decode_call_evidence(parser::encode_call_evidence(evidence)), evidence);
  parser::CallEvidence routed_only;
  routed_only.holder = "State";
  routed_only.fields = {{"startup", false}};
  EXPECT_EQ(parser::decode_call_evidence(parser::encode_call_evidence(routed_only)), routed_only);
  EXPECT_NE(parser::encode_call_evidence(routed_only).find(parser::field_route_mark()), std::string::npos);
  EXPECT_EQ(uncounted.find(parser::field_route_mark()), std::string::npos);
  EXPECT_TRUE(parser::decode_call_evidence(uncounted + "\x1f\x1f\x1e" "State\x1e" "x").empty());
  EXPECT_EQ(parser::decode_field_types(parser::encode_field_types({{"startup", "StartupIndex"},
                                                                   {"map", "std::map<int,\n   Foo>"}})),
            (std::vector<std::pair<std::string_view, std::string_view>>{{"startup", "StartupIndex"},
                                                                       {"map", "std::map<int, Foo>"}}));
  // TypeScript routes: a function's or method's return, a callback's
  // parameter.
  parser::CallEvidence typed;
  typed.holder = "innerFrom()";
  typed.member = true;
  typed.fields = {{"", false, parser::FieldHop::Kind::Returns},
                  {"pipe", false, parser::FieldHop::Kind::Returns},
                  {"constructor", false, parser::FieldHop::Kind::Argument, 0, 1},
                  {"", false, parser::FieldHop::Kind::Argument, 12, 3}};
  EXPECT_EQ(parser::decode_call_evidence(parser::encode_call_evidence(typed)), typed);
  EXPECT_NE(parser::encode_call_evidence(typed).find(parser::field_route_mark()), std::string::npos);
  EXPECT_TRUE(parser::decode_call_evidence(uncounted + "" "f()" "x" "1(").empty());
  // A C# step of one argument that says what the argument is, beside
  // a counted one that says nothing.
  parser::CallEvidence given;
  given.holder = "cce";
  given.fields = {{"NonNull", false, parser::FieldHop::Kind::Returns, 1, -1, "^Absy#Args[]#Type"},
                  {"Get", false, parser::FieldHop::Kind::Returns, 2}};
  EXPECT_EQ(parser::decode_call_evidence(parser::encode_call_evidence(given)), given);
  EXPECT_EQ(parser::encode_call_evidence({}), "");
  EXPECT_TRUE(parser::decode_call_evidence("").empty());
  EXPECT_TRUE(parser::decode_call_evidence("something older").empty());
}

}  // namespace
