// The rows of a TypeScript text that name a type as a type, read from its
// syntax tree: each kind of type position, the names that only declare, and
// the values and texts that merely hold the name.
#include <gtest/gtest.h>

#include "tools/analysis/type_reference_rows.h"

namespace {

using handlers_analysis::type_reference_rows;
using parser::Language;

struct Case {
  const char* what;
  const char* text;
  std::vector<std::uint32_t> rows;
};

TEST(TypeReferenceRows, TypePositionsAreUsesAndDeclarationsValuesAndTextAreNot) {
  const std::vector<Case> cases = {
      {"annotation, union and array", "let a: Node | null;\nlet b: Node[];\n", {0, 1}},
      {"later type argument and nested generic", "let m: Map<string, Node>;\nlet p: Promise<Array<Node>>;\n", {0, 1}},
      {"qualified name's last part", "let q: ast.Node;\nlet r: Node.Kind;\n", {0}},
      {"class extends and implements, interface extends",
       "class A extends Node<T> {}\nclass B extends ns.Node {}\nclass C implements Node {}\ninterface D extends Node {}\n",
       {0, 1, 2, 3}},
      {"as, satisfies and a type alias's value",
       "const x = y as Node;\nconst z = w satisfies Node;\ntype Alias = Readonly<Node>;\n", {0, 1, 2}},
      {"parameter and return across lines", "function f(\n  a: string,\n  b: Node,\n): Node {\n  return b;\n}\n",
       {2, 3}},
      {"declarations name it, not use it",
       "class Node {}\ninterface Node {}\ntype Node = string;\nfunction g<Node>() {}\n", {}},
      {"values, imports, comments and strings",
       "import { Node } from './n';\nconst n = new Node();\nNode.create();\n// a Node: Node\nconst s = 'x: Node';\n", {}},
      {"a longer name holding it", "let a: NodeList;\nlet b: TextNode;\n", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(type_reference_rows(Language::TypeScript, c.text, "Node"), c.rows) << c.what;
}

TEST(TypeReferenceRows, TsxQualifiedNamesAndTextsWithoutAGrammar) {
  EXPECT_EQ(type_reference_rows(Language::Tsx, "const v = <Panel item={x as Node} />;\nlet p: Props<Node>;\n", "Node"),
            (std::vector<std::uint32_t>{0, 1}));
  // A JSX element of that name is a component, not a type.
  EXPECT_EQ(type_reference_rows(Language::Tsx, "const v = <Node />;\n", "Node"), std::vector<std::uint32_t>{});
  // A qualified name asked whole.
  EXPECT_EQ(type_reference_rows(Language::TypeScript, "let q: ast.Node;\nclass A extends ast.Node {}\nlet n: Node;\n",
                                "ast.Node"),
            (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(type_reference_rows(Language::Unknown, "let a: Node;\n", "Node"), std::vector<std::uint32_t>{});
  EXPECT_EQ(type_reference_rows(Language::TypeScript, "let a: Node;\n", ""), std::vector<std::uint32_t>{});
}

}  // namespace
