// The flat list a parse keeps with its tree: the extraction walk reads the
// tree through it and finds exactly what a walk of the tree itself finds,
// and the list lives exactly as long as the tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "parse/cfg/fresh_parse.h"
#include "parse/cfg/kept_flat_trees.h"
#include "parse/grammars.h"
#include "parse/parse_source_file.h"
#include "parse/walker.h"
#include "parse/walkers.h"

namespace {

// Every field the walk fills, one line per entity, call and import.
std::vector<std::string> walk_rows(const parser::ParsedFile& file) {
  // Rows keep the order of each list, so comparing two results also compares the order in which
  // the walk found things. Entities, calls and imports sit in separate blocks, so their order
  // relative to each other is not checked.
  std::vector<std::string> rows;
  for (const parser::ParsedEntity& e : file.entities) {
    std::string row = fmt::format("{} {} parent={} lines={}-{} cols={}-{} targets={} sig={} ret={}",
                                  parser::node_kind_label(e.kind), e.name, e.parent.value_or("-"), e.start_line,
                                  e.end_line, e.start_col, e.end_col, e.targets, e.signature.value_or("-"),
                                  e.return_type.value_or("-"));
    // Parameters and decorators go on their entity's own row, so one attached to the wrong entity
    // makes two rows differ even when the totals agree.
    for (const parser::ParsedParameter& p : e.parameters)
      row += fmt::format(" param={}:{}={}@{}-{}", p.name, p.type_annotation.value_or("-"),
                         p.default_value.value_or("-"), p.start_col, p.end_col);
    for (const parser::ParsedDecorator& d : e.decorators)
      row += fmt::format(" deco={}{}@{}-{}", d.name, d.arguments, d.start_line, d.end_line);
    if (e.framework_role) row += " role=" + parser::framework_role_text(*e.framework_role);
    rows.push_back(std::move(row));
  }
  for (const parser::ParsedCall& c : file.calls)
    rows.push_back(fmt::format("call {} -> {} {} @{}", c.caller, c.callee, c.arguments, c.line));
  for (const std::string& i : file.imports) rows.push_back("import " + i);
  return rows;
}

struct Fixture {
  const char* path;
  const char* source;
};

// The extension in each path selects the language, so it has to match the source beside it. The
// TypeScript fixture puts two decorators on one method and one on an exported class, so decorators
// are met in different positions.
const Fixture kFixtures[] = {
    {"./a.py",
     "import os\nfrom x import y\n@app.route('/u', methods=['POST'])\ndef f(a: int = 1, *b):\n    g(a, k=b)\n"
     "class C(B, m.D):\n    @staticmethod\n    def h(self):\n        return [i(j) for j in self]\n"},
    {"./a.js",
     "const app = express();\napp.get('/a', (req, res) => res.send(q(req)));\nconst f = function (x) { return g(x); },"
     " h = async () => { await k(); };\nclass A extends B { m() { this.n(); } }\nconst z = require('z');\n"},
    {"./a.ts",
     "@Controller('users')\nexport class A {\n  @Get(':id') @Auth() one(id: string) { return this.s.find(id); }\n"
     "  x = 1;\n  @Post() add() {}\n}\n"},
    {"./a.rs",
     "use std::io;\nstruct S;\nimpl T for S { fn f(&self, a: u8) -> u8 { Self::g(a); self.h() } }\n"
     "fn main() { let c = |x| S::f(x); }\n"},
    {"./a.go", "package p\nimport \"fmt\"\ntype S struct{}\nfunc (s *S) F(a int) { fmt.Println(a); s.G() }\n"},
    {"./a.rb", "require 'x'\nclass A < B\n  def f(a, b = 1)\n    g(a)\n  end\nend\n"},
    {"./a.cpp", "#include <x>\nnamespace n { class A : public B { int f(int a) { return g(a); } }; }\n"},
};

TEST(KeptFlatTree, TheWalkOverTheListFindsWhatTheWalkOverTheTreeFinds) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.path);
    // Cache and tree are new for each fixture, and the tree has to outlive the second walk below,
    // which starts from its root node.
    parser::ParserCache cache;
    parser::SyntaxTree tree;
    auto listed = parser::parse_source_file(cache, f.path, f.source, tree);
    ASSERT_TRUE(listed.has_value());
    ASSERT_TRUE(tree);
    // The same walk once more, over the tree itself.
    parser::ParsedFile unlisted;
    // The walk does not add the file's own entity, so it is copied from the first result; without
    // it the two row lists would differ at their first row.
    unlisted.file_path = listed->file_path;
    unlisted.entities.push_back(listed->entities.front());  // the file entity
    const parser::Language language = listed->language;
    const auto variables = parser::framework_variables(f.source);
    // Framework variables matter only to the JavaScript family, and other languages get a null
    // pointer. The input holds the address of `variables`, so that must live until the walk has
    // run.
    const bool javascript_family = language == parser::Language::JavaScript ||
                                   language == parser::Language::TypeScript || language == parser::Language::Tsx;
    parser::WalkInput input{f.source, unlisted.file_path, javascript_family ? &variables : nullptr};
    // The walk writes its findings into the lists of `unlisted`, which is why they can be compared
    // after `run` without being returned.
    parser::Walk walk(input, parser::WalkOutput{unlisted.entities, unlisted.imports, unlisted.calls});
    walk.run(*parser::walker_table(language), parser::grammar_for(language), ts_tree_root_node(tree.get()));
    EXPECT_EQ(walk_rows(*listed), walk_rows(unlisted));
    // Decorators are read from the list's siblings too.
    if (std::string_view(f.path) == "./a.ts" || std::string_view(f.path) == "./a.py") {
      EXPECT_THAT(walk_rows(*listed), testing::Contains(testing::HasSubstr(" deco=")));
    }
    // This guards against two equally empty results. The file entity is one of those counted, so
    // at least three more entities or calls must have been found.
    EXPECT_GT(listed->entities.size() + listed->calls.size(), 3u);
  }
}

TEST(KeptFlatTree, ListsLiveAsLongAsTheirTrees) {
  parser::ParserCache cache;
  parser::SyntaxTree tree;
  ASSERT_TRUE(parser::parse_source_file(cache, "./a.py", "def f(x):\n    return x\n", tree).has_value());
  // The raw pointer is kept so that the same address can be looked up again once the tree is gone.
  const TSTree* raw = tree.get();
  const cfg::FlatTree* list = cfg::kept_flat_tree(raw);
  ASSERT_NE(list, nullptr);
  const TSNode root = ts_tree_root_node(raw);
  EXPECT_EQ(cfg::kept_flat_tree_of(root), list);
  // The list starts with the root and has one entry per node. Tree-sitter's descendant count
  // includes the node itself, so the sizes match without adding one.
  EXPECT_TRUE(ts_node_eq(list->node(0), root));
  EXPECT_EQ(list->size(), ts_node_descendant_count(root));
  // Only the whole tree's list: a subtree's root finds none.
  EXPECT_EQ(cfg::kept_flat_tree_of(ts_node_named_child(root, 0)), nullptr);

  // The lookup comes straight after the reset, before anything else is parsed, since a new tree
  // could be given the freed address. `root` belongs to the freed tree and must not be used from
  // here on.
  tree.reset();
  EXPECT_EQ(cfg::kept_flat_tree(raw), nullptr);

  // A tree parsed elsewhere has no list.
  cfg::OwnedTree fresh = cfg::parse_fresh(parser::Language::Python, "x = 1\n");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(cfg::kept_flat_tree(fresh.get()), nullptr);
  EXPECT_EQ(cfg::kept_flat_tree(nullptr), nullptr);
}

}  // namespace
