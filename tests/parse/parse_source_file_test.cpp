// parse_source_file: language choice and its error texts, Astro files, the
// parser cache, display paths and awkward input (binary, empty, NUL bytes,
// invalid UTF-8, syntax errors, deep nesting).
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "parse/header_language.h"
#include "parse/parse_source_file.h"
#include "parse/syntax_readers.h"
#include "parse_test_support.h"

namespace {

using parser::Language;
using parser::ParserCache;
using parser::parse_source_file;

// Feeds small in-memory texts to the parser entry point and checks the language picked, the
// entities and calls found, and the message when a path is refused. A path is first given a
// language, by its extension, by a script's first line or by a header's content, and only then a
// parser, which the ParserCache keeps by language. Each test that uses a cache makes its own, so
// the sizes checked count just that test's parsers. Calls without a cache go through the overload
// that takes path and source alone.
TEST(ParseSourceFile, LanguageFromPathAndErrorTexts) {
  ParserCache cache;
  // The extension is matched without regard to case, so .TS picks TypeScript.
  EXPECT_EQ(parse_source_file(cache, "src/app.TS", "let a = 1;\n")->language, Language::TypeScript);
  struct Case { const char* path; const char* message; };
  // The message quotes the text after the last dot in its own case: archive.tar.gz gives gz and
  // Notes.TXT gives TXT. With no dot, only a leading dot, a trailing dot or a path ending in "..",
  // nothing follows the colon and space.
  for (const Case& c : {Case{"notes.txt", "Unsupported language: txt"}, {"Makefile", "Unsupported language: "},
                        {".bashrc", "Unsupported language: "}, {"archive.tar.gz", "Unsupported language: gz"},
                        {"odd.", "Unsupported language: "}, {"dir/..", "Unsupported language: "},
                        {"Notes.TXT", "Unsupported language: TXT"}}) {
    auto result = parse_source_file(cache, c.path, "x");
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error().message(), c.message);
  }
  // The one parser comes from the TypeScript call; the seven refused paths added none.
  EXPECT_EQ(cache.size(), 1u);
}

TEST(ParseSourceFile, AScriptOfNoExtensionTakesTheLanguageItsFirstLineNames) {
  struct Case { const char* first_line; Language language; };
  // The program is the last part of the path, so the sh folder in /opt/sh/tool does not count, and
  // its name must match whole, so shell is not sh. After env, options and assignments are passed
  // over: the -S row skips PYTHONPATH=. and reaches python3.11, whose version is then dropped.
  for (const Case& c : {Case{"#!/bin/sh", Language::Bash}, {"#! /bin/bash -e", Language::Bash},
                        {"#!/usr/bin/env bash", Language::Bash}, {"#!/bin/dash\r", Language::Bash},
                        {"#!/usr/bin/env -S PYTHONPATH=. python3.11 -u", Language::Python},
                        {"#!/usr/bin/python3", Language::Python}, {"#!/usr/bin/env node", Language::JavaScript},
                        {"#!/usr/bin/ruby3.1 -w", Language::Ruby}, {"#!/usr/bin/php", Language::Php},
                        {"#!/usr/bin/lua5.4", Language::Lua}, {"#!/usr/bin/perl", Language::Unknown},
                        {"#!/usr/bin/env", Language::Unknown}, {"#!", Language::Unknown},
                        {"# sh", Language::Unknown}, {" #!/bin/sh", Language::Unknown},
                        {"#!/bin/shell", Language::Unknown}, {"#!/opt/sh/tool", Language::Unknown}}) {
    EXPECT_EQ(parser::language_from_shebang(std::string(c.first_line) + "\nexit 0\n"), c.language) << c.first_line;
    // The same line without a newline must give the same answer, as a script may consist of that
    // line alone.
    EXPECT_EQ(parser::language_from_shebang(c.first_line), c.language) << c.first_line << " (no line end)";
  }
  // Only the first line counts.
  EXPECT_EQ(parser::language_from_shebang("echo hi\n#!/bin/sh\n"), Language::Unknown);
  ParserCache cache;
  auto script = parse_source_file(cache, "./bin/deploy", "#!/usr/bin/env bash\ndeploy() { :; }\ndeploy\n");
  ASSERT_TRUE(script.has_value()) << script.error().message();
  EXPECT_EQ(script->language, Language::Bash);
  // Entity rows count from 0, so deploy on the second line is row 1; the file entity carries the
  // path as its name.
  EXPECT_THAT(parse_testing::entity_rows(*script), ::testing::ElementsAre("FILE ./bin/deploy - 0", "FUNCTION deploy - 1"));
  // A known extension decides, whatever the first line says.
  EXPECT_EQ(parse_source_file(cache, "run.py", "#!/bin/sh\nx = 1\n")->language, Language::Python);
}

// The extension .h serves both languages, so reads_as_cpp settles it from the text, and
// language_of_source applies that answer to headers alone.
TEST(ParseSourceFile, AHeaderHoldingCppIsReadAsCpp) {
  struct Case {
    std::string_view source;
    bool cpp;
  };
  // Many texts stop in mid-declaration, so the answer cannot depend on balanced code. The C rows
  // are near misses of the C++ ones: a bit-field's colon against a base list, "flags& mask"
  // against a reference parameter, and DEVICE_ATTR(class, ...) against a macro that wraps the
  // class keyword alone.
  const Case cases[] = {
      {"#pragma once\nnamespace base {\nint f();\n}\n", true},
      {"namespace a::b {\n}\n", true},
      {"class Store;\n", true},
      {"class Store final : public Base {\n", true},
      {"  class Row\n  {\n", true},
      {"template <typename T>\nT twice(T t);\n", true},
      {"struct S {\n public:\n  int x;\n};\n", true},
      {"struct Fixture : public testing::Test {\n  State state_;\n};\n", true},
      {"struct Leaf final {\n", true},
      {"class DB_EXPORT Slice {\n", true},
      {"class API Node : public Base {\n", true},
      {"ATTRIBUTE_ALIGNED16(class)\nbtVector3\n{\n", true},
      {"B3_ATTRIBUTE_ALIGNED16(struct)\nb3SolverBody\n{\n", true},
      {"#include \"b3Contact4Data.h\"\nb3Contact4 : public b3Contact4Data\n{\n", true},
      {"using Rows = int;\n", true},
      {"using namespace std;\n", true},
      {"extern \"C++\" {\n", true},
      {"#include <string>\n", true},
      {"# include <cstddef>\n", true},
      {"struct btMultibodyLink\n{\n\tvoid update()\n\t{\n\t\tbtQuaternion& cachedRot = m_rot;\n", true},
      {"struct btVector3\n{\n\tvoid setValue(const btScalar& x, const btScalar& y)\n", true},
      {"struct Pair\n{\n\tbool less(int k, const ns::Key &other) const\n", true},
      // C: none of those lines, whatever words it uses.
      {"#include <linux/types.h>\n#include <stdio.h>\nstruct class_attribute { int class; };\n", false},
      {"/*\n * class                   Device class to match. The class_mask\n */\nint x;\n", false},
      {"#define public_key 1\nint private_data(void);\nasm volatile(\"\" ::: \"memory\");\n", false},
      {"int template_count;\nstatic int namespace_of(int a);\n", false},
      {"DEVICE_ATTR(class, 0444, show, NULL);\nint f(int class);\n", false},
      {"struct s {\n  unsigned flag : 1;\n};\nretry: public_count++;\nout : private_exit(1);\n", false},
      {"struct ops {\n  unsigned flag : 1;\n};\nstruct pair x = { .a = 1 };\n", false},
      {"x = flags& mask;\nflags & mask;\nif ((const_mask & bit) != 0) f(a, const_b & 1);\n", false},
      {"y = (const int)&x;\nf(sizeof(const char), &z);\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parser::reads_as_cpp(c.source), c.cpp) << c.source;

  // Only a ".h" header is looked at: a ".c" file stays C, a ".hpp" C++.
  EXPECT_EQ(parser::language_of_source("h", "class A {};\n"), Language::Cpp);
  EXPECT_EQ(parser::language_of_source("H", "class A {};\n"), Language::Cpp);
  EXPECT_EQ(parser::language_of_source("h", "int a;\n"), Language::C);
  EXPECT_EQ(parser::language_of_source("c", "class A {};\n"), Language::C);
  EXPECT_EQ(parser::language_of_source("hpp", "int a;\n"), Language::Cpp);

  // A header's classes, methods and namespaces come out as the C++ walker
  // reads them.
  ParserCache cache;
  // Runs the whole path: the header's text picks C++, and the C++ parser and walker then read the
  // class.
  auto parsed = parse_source_file(cache, "src/store.h",
                                  "#pragma once\n#include <string>\nnamespace store {\nclass Store {\n public:\n"
                                  "  int size() const { return 0; }\n};\n}  // namespace store\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->language, Language::Cpp);
  std::vector<std::string> classes;
  for (const auto& e : parsed->entities)
    if (e.kind == parser::NodeKind::Class) classes.push_back(e.name);
  // A substring match, so the check holds whether or not the class name carries its namespace.
  EXPECT_THAT(classes, ::testing::Contains(::testing::HasSubstr("Store")));
  // Nothing in this header is particular to C++, so it stays C although the cache already holds a
  // parser from the C++ header.
  EXPECT_EQ(parse_source_file(cache, "include/linux/list.h", "static inline int list_empty(void) { return 1; }\n")
                ->language,
            Language::C);
}

// An Astro file is accepted without a parser: its single entity is built from the path and the
// line count, and the cache stays empty.
TEST(ParseSourceFile, AstroFilesGetOnlyTheFileEntity) {
  ParserCache cache;
  auto three = parse_source_file(cache, "src/pages/a.astro", "a\nb\nc\n");
  ASSERT_TRUE(three);
  ASSERT_EQ(three->entities.size(), 1u);
  // Three lines end on row 2, counting from 0; the final newline does not add a row here.
  EXPECT_EQ(three->entities[0].end_line, 2u);
  EXPECT_EQ(three->language, Language::Astro);
  EXPECT_EQ(parse_source_file(cache, "e.astro", "")->entities[0].end_line, 0u);
  EXPECT_EQ(cache.size(), 0u);
}

TEST(ParseSourceFile, ParserIsCreatedOncePerLanguage) {
  ParserCache cache;
  ASSERT_TRUE(parse_source_file(cache, "a.go", "package a\n"));
  TSParser* first = cache.find(Language::Go);
  ASSERT_TRUE(parse_source_file(cache, "b.go", "package b\nfunc F() {}\n"));
  // An equal pointer shows that the second Go file was read by the first file's parser, and the
  // size below that no further entry was made.
  EXPECT_EQ(cache.find(Language::Go), first);
  EXPECT_EQ(cache.size(), 1u);
}

// A path under the working directory is shortened to start with "./"; a relative path, or an
// absolute one outside that directory, is kept as written.
TEST(ParseSourceFile, DisplayPaths) {
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(parser::display_path(cwd + "/src/a.py"), "./src/a.py");
  EXPECT_EQ(parser::display_path("src/a.py"), "src/a.py");
  EXPECT_EQ(parser::display_path("./src/a.py"), "./src/a.py");
  EXPECT_EQ(parser::display_path("/nowhere-else/a.py"), "/nowhere-else/a.py");
  // A call outside any function has the file as its caller, so the shortened path must show up
  // there too.
  EXPECT_EQ(parse_testing::parse_ok(cwd + "/x.py", "f()\n").calls[0].caller, "./x.py");
}

// Malformed text is no error: each case must still give a result whose first entity is the file.
// Only a language that cannot be chosen is refused in these tests.
TEST(ParseSourceFile, AwkwardInputNeverFails) {
  std::string binary;
  // 131 is odd, so each run of 256 steps produces every byte value once; 4096 bytes hold 16 such
  // runs.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131) % 256);
  // The length is given because a plain C string would end at the first NUL, after 18 bytes. The
  // two NULs and the second function of 18 bytes bring it to 38.
  std::string with_nul("def a():\n    pass\n\0\0def b():\n    pass\n", 38);
  struct Case { const char* path; std::string source; };
  for (const Case& c : {Case{"bin.py", binary}, {"empty.py", ""}, {"nul.py", with_nul},
                        {"latin1.js", "const s = '\xe9\xe8';\nfunction f\xff() { g(); }\n"},
                        {"broken.ts", "class { function ( ) => => ;; @@ }"},
                        {"macro.c", "#define X(a) a {\nint f( { X(1) }\n"}}) {
    auto result = parse_source_file(c.path, c.source);
    ASSERT_TRUE(result.has_value()) << c.path << ": " << result.error().message();
    EXPECT_EQ(result->entities.front().kind, parser::NodeKind::File) << c.path;
  }
  auto nul = parse_source_file("nul.py", with_nul);
  // The function ahead of the NUL bytes must be found; nothing is asked about the one after them.
  EXPECT_NE(parse_testing::find_entity(*nul, "a"), nullptr);
}

// A walk using one stack frame per level could overflow the stack at 100000 levels, so reaching
// the assertions at all is part of the test.
TEST(ParseSourceFile, DeeplyNestedCodeIsWalkedWithoutRecursion) {
  constexpr int kDepth = 100000;
  std::string js = "f(" + std::string(kDepth, '[') + std::string(kDepth, ']') + ");\n";
  // The call sits inside all the parentheses, so it is found only if the walk goes down to the
  // innermost level; in the JavaScript text the call is outermost.
  std::string python = "x = " + std::string(kDepth, '(') + "g()" + std::string(kDepth, ')') + "\n";
  auto js_file = parse_source_file("deep.js", js);
  ASSERT_TRUE(js_file);
  EXPECT_EQ(js_file->calls.size(), 1u);
  // The huge nested array may be kept as the one argument or left out; either is accepted.
  EXPECT_TRUE(js_file->calls[0].arguments.size() <= 1u);
  auto py_file = parse_source_file("deep.py", python);
  ASSERT_TRUE(py_file);
  EXPECT_EQ(py_file->calls.size(), 1u);
}

// The broken def comes last, and the function before it must keep both its entity and its call to
// run.
TEST(ParseSourceFile, SyntaxErrorsKeepWhatParsed) {
  auto file = parse_testing::parse_ok("e.py", "def ok():\n    run()\n\ndef broken(:\n");
  EXPECT_NE(parse_testing::find_entity(file, "ok"), nullptr);
  EXPECT_FALSE(file.calls.empty());
}

// The overload with a tree argument fills it on a parse and must leave it empty when the call has
// no tree to give, whether that call succeeds or fails.
TEST(ParseSourceFile, HandsBackTheTreeItReadWhenAsked) {
  ParserCache cache;
  const std::string source = "def f(a):\n    return a\n";
  parser::SyntaxTree tree;
  auto parsed = parse_source_file(cache, "./m.py", source, tree);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_TRUE(tree);
  // The root ends at the last byte of the source, 23 here, so the tree covers the whole text.
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(tree.get())), source.size());
  // Asking for the tree must not change the entities found.
  EXPECT_EQ(parse_testing::entity_rows(*parsed),
            parse_testing::entity_rows(parse_testing::parse_ok("./m.py", source)));

  // A tree from an earlier call never survives a call that keeps none.
  EXPECT_TRUE(parse_source_file(cache, "./page.astro", "---\n---\n", tree).has_value());
  EXPECT_FALSE(tree);
  // Fills the tree again, so that the refused path below has an old one to clear.
  ASSERT_TRUE(parse_source_file(cache, "./m.py", source, tree).has_value());
  EXPECT_FALSE(parse_source_file(cache, "./notes.unknown", "text", tree).has_value());
  EXPECT_FALSE(tree);
}

}  // namespace
