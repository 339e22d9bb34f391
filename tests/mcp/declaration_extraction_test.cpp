// Declarations found per language group, the comment stripping they run on,
// white-space collapsing, file hints and language families.
#include "mcp/declaration_extraction.h"

#include <gtest/gtest.h>

#include "mcp/path_matching.h"

namespace mcp {
// It has to live in the namespace of SymbolDecl, where gtest finds it by argument-dependent lookup
// and prints readable declarations when a comparison fails.
void PrintTo(const SymbolDecl& decl, std::ostream* out) {
  *out << "{" << decl.name << " | " << decl.signature << " | " << decl.kind << "}";
}
}  // namespace mcp

namespace {

using mcp::SymbolDecl;

std::vector<SymbolDecl> decls(std::string_view path, std::string_view text) {
  return mcp::extract_symbol_decls(path, text);
}

TEST(ExtractSymbolDecls, RustMultiLineParametersAndDuplicates) {
  const char* text =
      "pub(crate) async fn load(\n    a: u32,\n    b: &str,\n) -> u8 {}\n"
      "impl A {\n  fn new() -> Self {}\n}\nimpl B {\n  fn new(x: i32) {}\n}\n"
      "pub struct Point;\nenum Mode {}\n  pub trait Show {}\n";
  // The extension matches in any case. Visibility, async and return types are left out of the
  // signature, and line breaks inside the parameters close up while the trailing comma stays. Of
  // the two functions called new, the first keeps its place and signature.
  EXPECT_EQ(decls("src/lib.RS", text), (std::vector<SymbolDecl>{
                                           {"load", "fn load(a: u32, b: &str,)", "fn"},
                                           {"new", "fn new()", "fn"},
                                           {"Point", "struct Point", "struct"},
                                           {"Mode", "enum Mode", "enum"},
                                           {"Show", "trait Show", "trait"},
                                       }));
}

TEST(ExtractSymbolDecls, PythonAndGo) {
  // Results are grouped by kind rather than by position: run comes before A although the class
  // opens first.
  EXPECT_EQ(decls("m.py", "class A:\n    async def run(self, n=1):\n        pass\n"),
            (std::vector<SymbolDecl>{{"run", "def run(self, n=1)", "fn"}, {"A", "class A", "class"}}));
  // The receiver is dropped from the signature. The indented func is not listed, so a Go function
  // has to start its line, unlike the indented Python method above.
  EXPECT_EQ(decls("m.go",
                  "func (s *S) Get(k string) {}\n  func hidden() {}\ntype Point struct {\n}\n"
                  "type Reader interface {\n}\n"),
            (std::vector<SymbolDecl>{{"Get", "func Get(k string)", "fn"},
                                     {"Point", "struct Point", "struct"},
                                     {"Reader", "interface Reader", "interface"}}));
}

TEST(ExtractSymbolDecls, ScriptGroupCoversEveryOtherPath) {
  const char* text =
      "export const f = async (a, b) => 1\nconst g = x => x\nexport default async function gen<T>(p: T) {}\n"
      "export abstract class Box {}\ninterface Box {}\ntype Id = string\n";
  // Box appears twice because a duplicate needs the same kind as well as the same name. The bare
  // parameter of g gains parentheses, and the type parameter of gen is dropped.
  const std::vector<SymbolDecl> expected = {
      {"gen", "function gen(p: T)", "fn"},       {"f", "const f = (a, b) =>", "fn"},
      {"g", "const g = (x) =>", "fn"},           {"Box", "class Box", "class"},
      {"Box", "interface Box", "interface"},     {"Id", "type Id", "type"},
  };
  EXPECT_EQ(decls("a.ts", text), expected);
  EXPECT_EQ(decls("Makefile", text), expected);
  EXPECT_EQ(decls("a.java", text), expected);
  EXPECT_EQ(decls("rs", "fn a() {}\nfunction b() {}\n"), (std::vector<SymbolDecl>{{"b", "function b()", "fn"}}))
      << "a path shorter than three characters is a script";
}

TEST(ExtractSymbolDecls, CommentsAndOddText) {
  EXPECT_TRUE(decls("a.rs", "").empty());
  EXPECT_TRUE(decls("a.rs", "/* fn hidden() {} */").empty());
  // Stripping does not look at string literals: the marker inside s opens a comment that never
  // closes, so everything after it, b included, is gone.
  EXPECT_EQ(decls("a.js", "function a() {}\nconst s = \"/*\";\nfunction b() {}\n"),
            (std::vector<SymbolDecl>{{"a", "function a()", "fn"}}));
  EXPECT_EQ(decls("a.py", "def f(größe,\n\t z):\n"), (std::vector<SymbolDecl>{{"f", "def f(größe, z)", "fn"}}));
}

TEST(StripBlockComments, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a/* x */b", "ab"}, {"a/*/ b */c", "ac"}, {"a/* open", "a"}, {"// line\n#py", "// line\n#py"},
               {"/**/x/**/", "x"}};
  for (const auto& c : cases) EXPECT_EQ(mcp::strip_block_comments(c.in), c.out) << c.in;
}

TEST(CollapseWhitespace, UnicodeRunsBecomeOneBlank) {
  // The no-break space and the em space count as white space too, and blanks at either end are
  // removed.
  EXPECT_EQ(mcp::collapse_whitespace("  a\t\n b\u00A0\u2003c\v\f\r "), "a b c");
  EXPECT_EQ(mcp::collapse_whitespace(""), "");
  EXPECT_EQ(mcp::collapse_whitespace(" \n "), "");
}

TEST(FileMatchesHint, Table) {
  struct Case {
    const char* path;
    const char* hint;
    bool expected;
  } cases[] = {{"proj/src/a.rs", ".\\src\\a.rs", true}, {"x/y.py", "./", true}, {"x/y.py", "", true},
               {"x\\src\\a.rs", "src/a.rs", true},       {"x/y.py", "z.py", false}, {"a/b.rs", "././b.rs", true}};
  // Backslashes compare as slashes on both sides, and leading "./" parts of the hint are dropped
  // however often they repeat. A hint with nothing left after that matches any path.
  for (const auto& c : cases) EXPECT_EQ(mcp::file_matches_hint(c.path, c.hint), c.expected) << c.path << " " << c.hint;
  // The hint naming the path whole, not only held by it.
  const Case whole[] = {{"./include/x.hpp", "include/x.hpp", true},     {"./single_include/x.hpp", "include/x.hpp", false},
                        {"./include/x.hpp", ".\\include\\x.hpp", true}, {"./include/x.hpp", "x.hpp", false},
                        {"./include/x.hpp", "./", false}};
  // Here the hint must equal the whole path once both are normalised, so "include/x.hpp" does not
  // name "./single_include/x.hpp". An empty remainder names no file, the reverse of the looser
  // match above.
  for (const auto& c : whole) EXPECT_EQ(mcp::file_is_hint(c.path, c.hint), c.expected) << c.path << " " << c.hint;
}

}  // namespace
