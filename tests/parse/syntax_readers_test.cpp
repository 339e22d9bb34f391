// The shared syntax tree readers on real trees.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <memory>

#include "parse/grammars.h"
#include "parse/syntax_readers.h"

namespace {

using ::testing::ElementsAre;

// Owns a source text together with the tree parsed from it. Nodes hold only positions and a
// pointer into the tree, so a `Tree` must outlive the nodes taken from it, and readers need
// `source` beside the node to get at its text. Members are destroyed in reverse order, the tree
// before the parser.
struct Tree {
  std::string source;
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser{ts_parser_new(), ts_parser_delete};
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree{nullptr, ts_tree_delete};
  Tree(parser::Language language, std::string text) : source(std::move(text)) {
    // The language has to be set first: a tree-sitter parser without one returns no tree.
    ts_parser_set_language(parser.get(), parser::grammar_for(language));
    tree.reset(ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())));
  }
  // The first node of `kind`, pre-order.
  TSNode find(std::string_view kind) const {
    // An explicit stack takes the place of recursion. Children are pushed last to first, so the
    // first child is popped next and the walk follows the source; with several matches the
    // earliest one wins, an outer node before those inside it.
    std::vector<TSNode> stack{ts_tree_root_node(tree.get())};
    while (!stack.empty()) {
      TSNode n = stack.back();
      stack.pop_back();
      if (kind == ts_node_type(n)) return n;
      for (uint32_t i = ts_node_child_count(n); i > 0; --i) stack.push_back(ts_node_child(n, i - 1));
    }
    // No match gives a zeroed node, which tree-sitter treats as null.
    return TSNode{};
  }
};

TEST(SyntaxReaders, ArgumentTexts) {
  Tree js(parser::Language::JavaScript, "f(user.id, 42, 'x', cb);");
  // One entry per argument, so positions hold: `user.id` is cut to its base `user`, and the
  // literals `42` and `'x'` leave empty strings in their places.
  EXPECT_THAT(parser::call_arguments(js.find("call_expression"), js.source), ElementsAre("user", "", "", "cb"));
  Tree py(parser::Language::Python, "f(a, key=val)\n");
  // A keyword argument gives its value, not its key.
  EXPECT_THAT(parser::call_arguments(py.find("call"), py.source), ElementsAre("a", "val"));
  // Comments among the arguments are none, of whatever kind the grammar
  // names them (Java's and Rust's `block_comment` and `line_comment`).
  Tree java(parser::Language::Java, "class A { void f() { g((byte) 80/*X*/, // y\n b); } }");
  // Counted as arguments, the two comments would make this 4.
  EXPECT_EQ(parser::call_arguments(java.find("method_invocation"), java.source).size(), 2u);
  Tree rust(parser::Language::Rust, "fn f() { g(a /* x */, b); }");
  EXPECT_EQ(parser::call_arguments(rust.find("call_expression"), rust.source).size(), 2u);
}

TEST(SyntaxReaders, NodeTextClampsToCharacterBoundaries) {
  Tree js(parser::Language::JavaScript, "x;");
  TSNode node = js.find("identifier");
  // The node was parsed from `x;` and spans bytes 0 to 1, but is read against a text whose single
  // character takes two bytes. Half a character must not come out, so the result is empty.
  std::string shorter = "\xc3\xa9";  // the node's end (1) falls inside é
  EXPECT_EQ(parser::node_text(node, shorter), "");
  EXPECT_EQ(parser::node_text(node, ""), "");
}

TEST(SyntaxReaders, DecoratorsAndRoles) {
  Tree ts(parser::Language::TypeScript,
          "class C {\n @Get('/a') a() {}\n @Post('/b') b() {}\n"
          " @Module({ imports: [A, B] }) c() {}\n @app.route('/x') d() {}\n @Injectable() @Controller('x') e() {}\n}\n");
  // `find` stops at the first match, so the same pre-order walk is repeated here to gather all
  // five methods in source order; `methods[1]` is therefore `b`.
  std::vector<TSNode> methods;
  std::vector<TSNode> stack{ts_tree_root_node(ts.tree.get())};
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    if (std::string_view(ts_node_type(n)) == "method_definition") methods.push_back(n);
    for (uint32_t i = ts_node_child_count(n); i > 0; --i) stack.push_back(ts_node_child(n, i - 1));
  }
  ASSERT_EQ(methods.size(), 5u);
  auto b = parser::extract_decorators(methods[1], ts.source);
  // Just the method's own decorator: `@Get` of the method before it must not be picked up.
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].name, "Post");
  EXPECT_EQ(*parser::framework_role_from_decorators(b), parser::FrameworkRole::route(parser::HttpMethod::Post, "/b"));
  auto c = parser::extract_decorators(methods[2], ts.source);
  EXPECT_EQ(c[0].name, "Module");
  // Arguments are split at commas even inside brackets, so one object literal arrives as two
  // pieces.
  EXPECT_THAT(c[0].arguments, ElementsAre("{ imports: [A", "B] }"));
  auto d = parser::extract_decorators(methods[3], ts.source);
  EXPECT_EQ(d[0].name, "app.route");
  // `route` names no HTTP method, and the role falls back to Get.
  EXPECT_EQ(*parser::framework_role_from_decorators(d), parser::FrameworkRole::route(parser::HttpMethod::Get, "/x"));
  auto e = parser::extract_decorators(methods[4], ts.source);
  // Two decorators on one method still give a single role.
  EXPECT_EQ(parser::framework_role_from_decorators(e)->kind, parser::FrameworkRole::Kind::Service);
}

TEST(SyntaxReaders, StringsSignaturesBuiltinsRequires) {
  Tree js(parser::Language::JavaScript, "a('/users', '', `/a/b`, `/${x}`); function f() { g(() => require('a')); } require(modName);");
  TSNode args = parser::child_by_field(js.find("call_expression"), "arguments");
  EXPECT_EQ(parser::string_literal_value(ts_node_named_child(args, 0), js.source), "/users");
  // An empty literal counts as no value, not as an empty string.
  EXPECT_EQ(parser::string_literal_value(ts_node_named_child(args, 1), js.source), std::nullopt);
  EXPECT_EQ(parser::string_literal_value(ts_node_named_child(args, 2), js.source), "/a/b");
  // A template with a substitution has no fixed text; the plain template above reads like a quoted
  // string.
  EXPECT_EQ(parser::string_literal_value(ts_node_named_child(args, 3), js.source), std::nullopt);
  std::vector<std::string> imports;
  parser::collect_require_imports(ts_tree_root_node(js.tree.get()), js.source, imports);
  // The walk reaches a `require` nested in an arrow function, and an argument that is a bare name
  // is recorded by that name.
  EXPECT_THAT(imports, ElementsAre("a", "modName"));
  EXPECT_EQ(parser::build_signature("name", {}, std::nullopt), "name()");
  for (const char* yes : {"console", "console.log", "JSON.parse", "Array", "setTimeout", "URLSearchParams.get"})
    EXPECT_TRUE(parser::is_javascript_builtin(yes)) << yes;
  // A dotted name is judged by its first part, compared whole: `log` alone, `Consoles` and
  // `MyArray` do not pass for `console` or `Array`.
  for (const char* no : {"log", "Consoles.x", "MyArray.from"}) EXPECT_FALSE(parser::is_javascript_builtin(no)) << no;
}

}  // namespace

namespace {

// Remembered field ids answer as the runtime's lookup by name does, for
// every field of several grammars asked in turn (so answers of one grammar
// sit where another's are asked for), for names no grammar has, and for
// names too long to be remembered.
TEST(SyntaxReaders, FieldIdsAnswerAsTheRuntimeDoes) {
  const parser::Language languages[] = {parser::Language::Python, parser::Language::JavaScript,
                                        parser::Language::Rust, parser::Language::Cpp};
  // The second round asks again for names that were looked up before the other grammars had their
  // turn, so an answer kept for one grammar and given to another would show.
  for (int round = 0; round < 2; ++round)
    for (parser::Language language : languages) {
      const TSLanguage* grammar = parser::grammar_for(language);
      const std::uint32_t count = ts_language_field_count(grammar);
      // Field ids start at 1, hence the inclusive bound; 0 is tree-sitter's answer for a name that
      // is no field, as the checks after the loop expect.
      for (TSFieldId id = 1; id <= count; ++id) {
        const std::string name = ts_language_field_name_for_id(grammar, id);
        EXPECT_EQ(parser::field_id_of(grammar, name), id) << name;
      }
      EXPECT_EQ(parser::field_id_of(grammar, "no_such_field"), 0);
      EXPECT_EQ(parser::field_id_of(grammar, "a_field_name_longer_than_any_remembered_one"), 0);
      EXPECT_EQ(parser::field_id_of(grammar, ""), 0);
    }
}

}  // namespace
