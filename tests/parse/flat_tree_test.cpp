// The flat list of a tree lists what a tree cursor lists: every node once,
// pre-order, each with the same children in the same order, and finds each
// node of the tree again; the walks built on it rely on exactly that.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "parse/cfg/flat_tree.h"
#include "parse/cfg/tree_reading.h"
#include "parse/parse_source_file.h"

namespace {

struct Fixture {
  const char* path;
  const char* source;
};

// Equal as nodes and in every position the runtime keeps with a node.
bool same_node(TSNode a, TSNode b) {
  return ts_node_eq(a, b) && a.context[0] == b.context[0] && a.context[1] == b.context[1] &&
         a.context[2] == b.context[2] && a.context[3] == b.context[3];
}

// The flat list of `root` against a cursor walk of it.
void expect_cursor_listing(TSNode root) {
  const cfg::FlatTree flat(root);
  std::vector<TSNode> visited;
  cfg::for_each_node(root, [&](TSNode node) { visited.push_back(node); });
  ASSERT_EQ(flat.size(), visited.size());
  cfg::ChildCursor cursor;
  for (cfg::FlatTree::Index i = 0; i < flat.size(); ++i) {
    EXPECT_TRUE(same_node(flat.node(i), visited[i]));
    EXPECT_EQ(flat.symbol(i), ts_node_symbol(visited[i]));
    EXPECT_EQ(flat.named(i), ts_node_is_named(visited[i]));
    std::vector<TSNode> expected;
    cursor.children(visited[i], false, expected);
    std::vector<TSNode> listed;
    for (auto c = flat.first_child(i); c != cfg::FlatTree::kNone; c = flat.next_sibling(i, c))
      listed.push_back(flat.node(c));
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t k = 0; k < listed.size(); ++k) EXPECT_TRUE(same_node(listed[k], expected[k]));
  }
}

TEST(FlatTree, ListsWhatATreeCursorLists) {
  const Fixture fixtures[] = {
      {"./a.py", "@deco\ndef f(a, *b, c=lambda: 1):\n    x, y = a\n    for i in b:\n        pass\n    else:\n"
                 "        z = [j for j in y if j]\n    return x.y(z=1)\n"},
      {"./a.js", "const f = async (a, {b}) => { try { g(a?.b); } finally { h`t${b}`; } };\n"},
      {"./a.cpp", "template <class T> int f(T a) { auto g = [&](int x) { return x + a; }; return g(1); }\n"},
      {"./a.rb", "def f(a)\n  b = a if a\nrescue => e\n  g(e)\nend\n"},
      // Extras (comments) between the children of hidden and visible
      // nodes, aliased nodes, a parse error and multi-byte text.
      {"./a.py", "x = (1 +  # one\n     2)\nif x:\n    pass  # done\nelif (\n  # é\n  y):\n    def )\n"},
      {"./a.ts", "class A<T> { #x: T; /* c */ get y(): number { return this.#x as any; } }\nlet s = `${a /*b*/}`;\n"},
      {"./a.go", "package p\n// c\nfunc f(a int) (b int) { for i := range a { b += i } ; return }\n"},
      {"./a.py", ""},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.path);
    parser::ParserCache cache;
    parser::SyntaxTree tree;
    ASSERT_TRUE(parser::parse_source_file(cache, f.path, f.source, tree).has_value());
    const TSNode root = ts_tree_root_node(tree.get());
    expect_cursor_listing(root);
    const cfg::FlatTree flat(root);
    std::vector<TSNode> visited;
    cfg::for_each_node(root, [&](TSNode node) { visited.push_back(node); });
    cfg::ChildCursor cursor;
    for (cfg::FlatTree::Index i = 0; i < flat.size(); ++i) {
      // A list of any subtree is the part of the whole list under its root.
      if (i > 0) expect_cursor_listing(visited[i]);
      std::vector<TSNode> named;
      cursor.children(visited[i], true, named);
      const auto first_named = flat.first_named_child(i);
      if (named.empty()) {
        EXPECT_EQ(first_named, cfg::FlatTree::kNone);
      }
      else EXPECT_TRUE(ts_node_eq(flat.node(first_named), named.front()));
      // Found from its parent, from the root, and from an unrelated entry.
      EXPECT_EQ(flat.index_of(visited[i], 0), i);
      EXPECT_EQ(flat.index_of(visited[i], static_cast<cfg::FlatTree::Index>(flat.size() - 1)), i);
    }
    EXPECT_EQ(flat.index_of(TSNode{}, 0), cfg::FlatTree::kNone);
  }
}

TEST(FlatTree, ANullRootListsNothing) {
  const cfg::FlatTree flat(TSNode{});
  EXPECT_EQ(flat.size(), 0u);
  EXPECT_EQ(flat.index_of(TSNode{}, 0), cfg::FlatTree::kNone);
}

}  // namespace
