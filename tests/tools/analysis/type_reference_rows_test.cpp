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

// Python, C and C++: the rows and what each use is for; declarations of
// the name, values of it and texts holding it are none.
TEST(TypeReferenceRows, PythonCAndCppUsesAndTheirKinds) {
  using handlers_analysis::TypeReference;
  using handlers_analysis::type_references;
  struct KindCase {
    const char* what;
    Language language;
    const char* text;
    std::vector<TypeReference> uses;
  };
  const std::vector<KindCase> cases = {
      {"python parameter, return, variable and base", Language::Python,
       "def f(a: Foo,\n      b: Optional[Foo] = None,\n) -> list[Foo]:\n    x: Foo = Foo()\n\nclass B(m.Foo):\n    pass\n",
       {{0, "parameter"}, {1, "parameter"}, {2, "return"}, {3, "variable"}, {5, "variable"}}},
      {"python declaration, value, attribute object, literal, comment and plain string", Language::Python,
       "class Foo:\n    pass\n\nv = Foo()\nw: Foo.Kind = 1\nu: Literal['Foo'] = 'Foo'\n# Foo: Foo\nfoo(Foo)\n"
       "s: 'FooBar' = 'Foo'\n",
       {}},
      {"python forward references", Language::Python,
       "def f(a: 'Foo', b: t.Optional['m.Foo'] = None) -> \"list[Foo]\":\n    pass\n", {{0, "parameter"}}},
      {"python forward reference of the return alone", Language::Python,
       "def f(\n    a: int,\n) -> 'Foo':\n    pass\n", {{2, "return"}}},
      {"python dotted name asked by its last part", Language::Python, "def g() -> models.Foo:\n    pass\n",
       {{0, "return"}}},
      {"c parameter, return, local, cast, sizeof and typedef of it", Language::C,
       "int f(struct Foo *a);\nstruct Foo *g(void);\nvoid h(void) {\n  struct Foo x;\n  y = (struct Foo *)z;\n"
       "  n = sizeof(struct Foo);\n}\ntypedef struct Foo foo_t;\n",
       {{0, "parameter"}, {1, "return"}, {3, "variable"}, {4, "variable"}, {5, "variable"}, {7, "variable"}}},
      {"c declarations: a struct with a body, a typedef's new name", Language::C,
       "struct Foo { int a; };\ntypedef int Foo;\ntypedef struct { int b; } *Foo;\n", {}},
      {"c++ member, template argument, base and qualified name", Language::Cpp,
       "class A : public Foo {\n  Foo* f;\n};\nstd::vector<Foo> v;\nns::Foo w;\nauto k() -> Foo;\n",
       {{0, "variable"}, {1, "variable"}, {3, "variable"}, {4, "variable"}, {5, "return"}}},
      {"c++ declarations: class, alias and template parameter", Language::Cpp,
       "class Foo {};\nusing Foo = int;\ntemplate <typename Foo> void t(Foo x);\n", {{2, "parameter"}}},
  };
  for (const KindCase& c : cases) EXPECT_EQ(type_references(c.language, c.text, "Foo"), c.uses) << c.what;
  // A whole qualified name is asked as written.
  EXPECT_EQ(type_references(Language::Cpp, "ns::Foo w;\nFoo v;\n", "ns::Foo"),
            (std::vector<TypeReference>{{0, "variable"}}));
  EXPECT_EQ(type_references(Language::Python, "def g() -> models.Foo:\n    pass\n", "models.Foo"),
            (std::vector<TypeReference>{{0, "return"}}));
  // Languages it does not read give nothing.
  EXPECT_EQ(type_references(Language::Go, "func f(a Foo) {}\n", "Foo"), std::vector<TypeReference>{});
}
