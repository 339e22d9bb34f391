// `code_hierarchy`: the worked example, cycles, chains, names carried in
// node names, edge-end naming, unknown names and the argument rules.
#include "tools/analysis/type_hierarchy_tool.h"

#include <map>

#include <gtest/gtest.h>

#include "backend/graph_generation.h"
#include "tools/analysis/analysis_graph.h"
#include "tools/refactor/refactor_fixture.h"

namespace {

using backend::EdgeRow;
using handlers_analysis::build_type_hierarchy;
using handlers_analysis::format_type_hierarchy;
using handlers_analysis::NodePair;
using nlohmann::json;

std::string hierarchy(std::string_view name, const std::vector<NodePair>& nodes, const std::vector<EdgeRow>& edges) {
  return format_type_hierarchy(build_type_hierarchy(name, nodes, edges));
}

TEST(TypeHierarchy, WorkedExampleAndInterfacesThroughAncestors) {
  const std::vector<NodePair> nodes = {{"A", "A"}, {"B", "B"}, {"C", "C"}, {"I", "I"}, {"J", "J"}};
  const std::vector<EdgeRow> edges = {
      {"B", "A", "EXTENDS", 0}, {"C", "B", "EXTENDS", 0}, {"B", "I", "IMPLEMENTS", 0}, {"A", "J", "IMPLEMENTS", 0}};
  EXPECT_EQ(hierarchy("B", nodes, edges),
            "Hierarchy of B\n  extends (ancestors): A\n  extended by (descendants): C\n  implements: I, J\n");
  // C and B inherit J from A: a line of their own beside the direct one.
  EXPECT_EQ(hierarchy("J", nodes, edges), "Hierarchy of J\n  implemented by: A\n  implemented through a base: B, C\n");
  EXPECT_EQ(hierarchy("I", nodes, edges), "Hierarchy of I\n  implemented by: B\n  implemented through a base: C\n");
  EXPECT_EQ(hierarchy("C", nodes, edges),
            "Hierarchy of C\n  extends (ancestors): A, B\n  implements: I, J\n");
}

TEST(TypeHierarchy, CyclesNamedPairsEdgeEndsAndUnknownNames) {
  EXPECT_EQ(hierarchy("A", {{"A", "A"}, {"B", "B"}}, {{"A", "B", "EXTENDS", 0}, {"B", "A", "EXTENDS", 0}}),
            "Hierarchy of A\n  extends (ancestors): B\n  extended by (descendants): B\n");
  // A cycle through an implementer (bad code) ends the walk of its heirs,
  // the interface itself never among them (that it reaches itself through
  // its own bases is the ancestors' walk, as before).
  EXPECT_EQ(hierarchy("I", {{"I", "I"}, {"A", "A"}, {"B", "B"}},
                      {{"A", "I", "IMPLEMENTS", 0}, {"B", "A", "EXTENDS", 0}, {"A", "B", "EXTENDS", 0},
                       {"I", "B", "EXTENDS", 0}}),
            "Hierarchy of I\n  extends (ancestors): A, B\n  implements: I\n  implemented by: A\n"
            "  implemented through a base: B\n");
  EXPECT_EQ(hierarchy("Parent", {{"n1", "Child ::extends:: Parent"}}, {}),
            "Hierarchy of Parent\n  extended by (descendants): Child\n");
  // A qualified target id with no node keeps its last part; a bare id
  // finds the node whose id ends with "_" and it.
  EXPECT_EQ(hierarchy("Sub", {{"Sub", "Sub"}}, {{"Sub", "pkg::Base", "EXTENDS", 0}}),
            "Hierarchy of Sub\n  extends (ancestors): Base\n");
  EXPECT_EQ(hierarchy("Sub", {{"Sub", "Sub"}, {"src/a.ts_Root", "Root"}}, {{"Sub", "Root", "EXTENDS", 0}}),
            "Hierarchy of Sub\n  extends (ancestors): Root\n");
  EXPECT_EQ(hierarchy("run", {{"f", "run"}}, {}),
            "Hierarchy of run\n  (no inheritance or implementation relationships)\n");
  EXPECT_EQ(hierarchy("X", {{"f", "run"}}, {}), "No type named 'X' in the graph.");
}

// Two types of one name (jedi's Name(BaseName), parso's Name(Leaf)) are
// two hierarchies: what extends one of them reaches only its own bases.
TEST(TypeHierarchy, TypesSharingANameKeepTheirOwnLinks) {
  const std::vector<NodePair> nodes = {{"api/Name", "Name"},  {"tree/Name", "Name"}, {"BaseName", "BaseName"},
                                       {"Leaf", "Leaf"},      {"Sig", "Signature"},  {"m", "Signature::extends::Marker"}};
  const std::vector<EdgeRow> edges = {{"api/Name", "BaseName", "EXTENDS", 0},
                                      {"tree/Name", "Leaf", "EXTENDS", 0},
                                      {"Sig", "api/Name", "EXTENDS", 0}};
  EXPECT_EQ(hierarchy("Leaf", nodes, edges), "Hierarchy of Leaf\n  extended by (descendants): Name\n");
  EXPECT_EQ(hierarchy("Signature", nodes, edges),
            "Hierarchy of Signature\n  extends (ancestors): BaseName, Marker, Name\n");
  // Asked by name, both types answer.
  EXPECT_EQ(hierarchy("Name", nodes, edges),
            "Hierarchy of Name\n  extends (ancestors): BaseName, Leaf\n  extended by (descendants): Signature\n");
}

// `class Channel(virtual.Channel)` beside virtual's own `class Channel`:
// asked by the name, each is the other's relative, as the links say.
TEST(TypeHierarchy, ATypeExtendingAnotherOfItsName) {
  const std::vector<NodePair> nodes = {{"redis/Channel", "Channel"}, {"virtual/Channel", "Channel"},
                                       {"Base", "Base"},             {"Set", "ChannelSet"}};
  const std::vector<EdgeRow> edges = {{"redis/Channel", "virtual/Channel", "EXTENDS", 0},
                                      {"virtual/Channel", "Base", "EXTENDS", 0},
                                      {"Set", "virtual/Channel", "EXTENDS", 0}};
  EXPECT_EQ(hierarchy("Channel", nodes, edges),
            "Hierarchy of Channel\n  extends (ancestors): Base, Channel\n"
            "  extended by (descendants): Channel, ChannelSet\n");
  EXPECT_EQ(hierarchy("ChannelSet", nodes, edges), "Hierarchy of ChannelSet\n  extends (ancestors): Base, Channel\n");
}

TEST(TypeHierarchyOnStore, ReadsTheGraphAndTheArgumentRules) {
  analysis_testing::AnalysisGraph graph(
      {analysis_testing::node("Base", "Base", "CLASS", "a.ts", 0, 3),
       analysis_testing::node("Sub", "Sub", "CLASS", "a.ts", 4, 9)},
      {analysis_testing::edge("Sub", "Base", parser::EdgeRelation::Extends)});
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_hierarchy, json{{"name", "Base"}}),
            "Hierarchy of Base\n  extended by (descendants): Sub\n");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_hierarchy, json{{"type", 3}, {"name", "Base"}}).error(),
            "Missing 'type' argument");
}

// Served from the kept node list, the answer reads only the nodes a
// lookup can reach; each name's answer must still be the one of every node
// and edge: a base tied by its id, by an id's "_" suffix, or to a pass
// node the edge names, a link a node's name writes (its child found whole
// and by a path's last part), a Rust impl, two types of one name.
TEST(TypeHierarchyOnStore, EachAnswerIsTheOneOfTheWholeGraph) {
  using analysis_testing::edge;
  using analysis_testing::node;
  using parser::EdgeRelation;
  const std::vector<parser::CodeNode> nodes = {
      node("a/Base", "Base", "CLASS", "a.ts", 1, 3),          node("a/Iface", "Iface", "INTERFACE", "a.ts", 4, 5),
      node("a/Sub", "Sub", "CLASS", "a.ts", 6, 7),            node("a/Sub2", "Sub2", "CLASS", "a.ts", 8, 9),
      node("b/Leaf", "Leaf", "CLASS", "b.ts", 1, 2),          node("b/link", "Leaf ::extends:: Base", "CLASS", "b.ts", 1, 2),
      node("c/PP", "Outer::Leaf", "CLASS", "c.cpp", 1, 2),    node("lib_Root", "RootBase", "CLASS", "lib.ts", 1, 2),
      node("p/var", "Thing", "variable", "p.ts", 1, 1),       node("r/Foo", "Foo", "STRUCT", "r.rs", 1, 2),
      node("r/impl", "Foo<T>::impl::fmt::Display", "IMPL", "r.rs", 3, 9), node("z/Base", "Base", "CLASS", "z.ts", 1, 2),
      node("z/Other", "Unrelated", "CLASS", "z.ts", 3, 4), node("z/Q", "Outer::Inner", "CLASS", "z.ts", 5, 6)};
  const std::vector<parser::CodeEdge> edges = {
      edge("a/Sub", "a/Base", EdgeRelation::Extends), edge("a/Base", "a/Iface", EdgeRelation::Implements),
      edge("a/Sub2", "Root", EdgeRelation::Extends), edge("a/Sub", "p/var", EdgeRelation::Implements)};
  analysis_testing::AnalysisGraph graph(nodes, edges);
  std::vector<NodePair> pairs;
  for (const parser::CodeNode& n : nodes) pairs.emplace_back(n.id, n.name);
  std::vector<EdgeRow> rows;
  for (const parser::CodeEdge& e : edges)
    rows.push_back({e.source, e.target, e.relation == EdgeRelation::Extends ? "EXTENDS" : "IMPLEMENTS", 0});
  for (const char* name : {"Base", "Sub", "Sub2", "Root", "RootBase", "Leaf", "Outer::Leaf", "Inner", "Thing", "Foo", "Display", "Iface",
                           "Unrelated", "Missing"}) {
    SCOPED_TRACE(name);
    const std::string whole = hierarchy(name, pairs, rows);
    const std::string served = *graph.call(handlers_analysis::handle_code_hierarchy, json{{"name", name}});
    EXPECT_EQ(served.substr(0, whole.size()), whole);
    EXPECT_EQ(served.size() > whole.size(), std::string_view(name) == "Base") << served;
  }
  // A class an edit adds, written as the indexing pass writes a file, is
  // an heir in the next answer.
  graph::FileGraph added;
  added.file_path = "d.ts";
  added.nodes = {node("d/New", "New", "CLASS", "d.ts", 1, 2)};
  added.edges = {edge("d/New", "a/Iface", EdgeRelation::Implements)};
  ASSERT_TRUE(graph.state().backend->replace_file_graph(added));
  backend::bump_graph_generation_for_file("d.ts");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_hierarchy, json{{"name", "Iface"}}),
            "Hierarchy of Iface\n  implemented by: Base, New\n  implemented through a base: Sub\n");
}

}  // namespace

namespace {

using backend::NodeRow;
using handlers_analysis::render_type_graph;

TEST(TypeGraph, WorkedExampleMembersAndUses) {
  const std::vector<NodeRow> nodes = {
      {"Repo", "Repo", "CLASS", "src/repo.ts", 0, 9}, {"find", "find", "METHOD", "src/repo.ts", 1, 2},
      {"save", "save", "METHOD", "src/repo.ts", 3, 4}, {"Db", "Db", "CLASS", "src/db.ts", 0, 3},
      {"handler", "handler", "FUNCTION", "src/api.ts", 0, 3}, {"RepoVar", "Repo", "VARIABLE", "src/x.ts", 0, 0},
      {"Svc", "Service", "CLASS", "src/svc.ts", 0, 9}, {"run", "run", "METHOD", "src/svc.ts", 1, 3},
      {"Cfg", "Config", "INTERFACE", "src/cfg.ts", 0, 2}};
  const std::vector<EdgeRow> edges = {
      {"Repo", "find", "HAS_METHOD", 0},  {"Repo", "save", "HAS_METHOD", 0},
      {"RepoVar", "src/repo.ts::Repo::load", "HAS_METHOD", 0}, {"Repo", "find", "HAS_METHOD", 0},
      {"Repo", "Db", "USES_TYPE", 0},     {"handler", "Repo", "USES_TYPE", 0},
      {"Repo", "RepoVar", "USES_TYPE", 0}, {"Svc", "run", "HAS_METHOD", 0},
      {"run", "Repo", "USES_TYPE", 0},    {"Cfg", "Repo", "USES_TYPE", 0}};
  // Types use it directly or through a method; a function is no type.
  EXPECT_EQ(render_type_graph("Repo", nodes, edges),
            "Type graph of Repo\n  methods: find, load, save\n  uses types: Db\n  used by types: Config, Service\n"
            "  used by functions and variables: handler\n");
  // A method of another class named like the type (`Server.Config(r:
  // Req) -> Config`) is one more user of it: what it takes is no field of
  // the type.
  std::vector<NodeRow> with_method = nodes;
  with_method.push_back({"Srv", "Server", "CLASS", "src/srv.ts", 0, 9});
  with_method.push_back({"SrvCfg", "Config", "METHOD", "src/srv.ts", 1, 3});
  const std::vector<EdgeRow> method_edges = {
      {"Srv", "SrvCfg", "HAS_METHOD", 0}, {"SrvCfg", "Db", "USES_TYPE", 0}, {"SrvCfg", "Cfg", "USES_TYPE", 0}};
  EXPECT_EQ(render_type_graph("Config", with_method, method_edges),
            "Type graph of Config\n  used by types: Server\n");
  EXPECT_EQ(render_type_graph("Db", nodes, {}),
            "Type graph of Db\n  (no relationships, members, or type usages recorded)\n");
  EXPECT_EQ(render_type_graph("Nope", nodes, edges), "No type named 'Nope' in the graph.");
  // Known only through a node name: hierarchy lines, no members.
  EXPECT_EQ(render_type_graph("Iface", {{"n", "Impl ::implements:: Iface", "CLASS", "a.ts", 0, 0}}, {}),
            "Type graph of Iface\n  implemented by: Impl\n");
}

// Served from the kept tables, code_type_graph reads only the nodes and
// edges a name can reach; each answer must still be the one of every
// definition, the pass nodes ending a member or type-use edge and every
// such edge: members, a member no node bears, types used, users (a
// function, a variable, a method of another class, a pass node named like
// the type), an heir, two types of one name, and a name only a variable
// bears.
TEST(TypeGraphOnStore, EachAnswerIsTheOneOfTheWholeGraph) {
  using analysis_testing::edge;
  using analysis_testing::node;
  using parser::EdgeRelation;
  const std::vector<parser::CodeNode> nodes = {
      node("a/Repo", "Repo", "CLASS", "a.ts", 0, 9),          node("a/find", "find", "METHOD", "a.ts", 1, 2),
      node("a/save", "save", "METHOD", "a.ts", 3, 4),         node("b/Db", "Db", "CLASS", "b.ts", 0, 3),
      node("c/handler", "handler", "FUNCTION", "c.ts", 0, 3), node("c/local", "local", "variable", "c.ts", 1, 1),
      node("d/Svc", "Service", "CLASS", "d.ts", 0, 9),        node("d/run", "run", "METHOD", "d.ts", 1, 3),
      node("e/Cfg", "Config", "INTERFACE", "e.ts", 0, 2),     node("f/Sub", "Sub", "CLASS", "f.ts", 0, 2),
      node("g/RepoVar", "Repo", "variable", "g.ts", 0, 0),    node("h/idle", "idle", "variable", "h.ts", 0, 0),
      node("h/Lone", "Lone", "variable", "h.ts", 1, 1),       node("z/Repo", "Repo", "STRUCT", "z.ts", 0, 1)};
  const std::vector<parser::CodeEdge> edges = {
      edge("a/Repo", "a/find", EdgeRelation::HasMethod),   edge("a/Repo", "a/save", EdgeRelation::HasMethod),
      edge("a/Repo", "a.ts::Repo::load", EdgeRelation::HasMethod), edge("a/Repo", "b/Db", EdgeRelation::UsesType),
      edge("c/handler", "a/Repo", EdgeRelation::UsesType), edge("c/local", "a/Repo", EdgeRelation::UsesType),
      edge("d/Svc", "d/run", EdgeRelation::HasMethod),     edge("d/run", "a/Repo", EdgeRelation::UsesType),
      edge("e/Cfg", "a/Repo", EdgeRelation::UsesType),     edge("f/Sub", "a/Repo", EdgeRelation::Extends),
      edge("g/RepoVar", "b/Db", EdgeRelation::UsesType),   edge("h/Lone", "e/Cfg", EdgeRelation::UsesType)};
  analysis_testing::AnalysisGraph graph(nodes, edges);
  // What list_graph reads: every definition, and the pass nodes these
  // edges end at ("h/idle" ends none), by id.
  std::vector<NodeRow> rows;
  for (const parser::CodeNode& n : nodes)
    if (n.id != "h/idle")
      rows.push_back({n.id, n.name, n.node_type, n.file_path, static_cast<std::int64_t>(n.start_line),
                      static_cast<std::int64_t>(n.end_line)});
  std::ranges::stable_sort(rows, {}, &NodeRow::id);
  const std::map<EdgeRelation, const char*> relation_names = {{EdgeRelation::HasMethod, "HAS_METHOD"},
                                                              {EdgeRelation::UsesType, "USES_TYPE"},
                                                              {EdgeRelation::Extends, "EXTENDS"}};
  std::vector<EdgeRow> edge_rows;
  for (const parser::CodeEdge& e : edges) edge_rows.push_back({e.source, e.target, relation_names.at(e.relation), 0});
  for (const char* name : {"Repo", "Db", "Config", "Service", "Sub", "local", "Lone", "idle", "find", "Nope"}) {
    SCOPED_TRACE(name);
    const std::string whole = render_type_graph(name, rows, edge_rows);
    const std::string served = *graph.call(handlers_analysis::handle_code_type_graph, json{{"name", name}});
    EXPECT_EQ(served.substr(0, whole.size()), whole);
    // (Two types named Repo, noted after the lines.)
    EXPECT_EQ(served.size() > whole.size(), std::string_view(name) == "Repo") << served;
  }
}

}  // namespace

namespace {

// code_hierarchy's answer for `name` over the fixture's graph ("" and a
// failure when it fails).
std::string hierarchy_answer(refactor_testing::RefactorFixture& fx, std::string_view name) {
  auto context = mcp::RequestContext::unlimited();
  auto answer = handlers_analysis::handle_code_hierarchy(fx.state(), {{"type", name}}, context);
  EXPECT_TRUE(answer) << answer.error();
  return answer ? *answer : std::string();
}

// Parsed with the real parser: a qualified base (Django's models.Model,
// abc.ABC) is a base, and a base the graph never tied to a class shows by
// its written name, never as the placeholder id the link holds.
TEST(TypeHierarchyParsed, QualifiedBasesAndNoPlaceholderIds) {
  refactor_testing::RefactorFixture fx(
      {{"app/models.py",
        "import abc\nfrom django.db import models\n\nclass Thread(models.Model):\n    pass\n\n"
        "class Store(StorageBase, abc.ABC):\n    pass\n\nclass Failure(ValueError):\n    pass\n"}},
      true);
  auto context = mcp::RequestContext::unlimited();
  auto thread = handlers_analysis::handle_code_hierarchy(fx.state(), {{"type", "Thread"}}, context);
  ASSERT_TRUE(thread) << thread.error();
  EXPECT_EQ(*thread, "Hierarchy of Thread\n  extends (ancestors): models.Model\n");
  auto store = handlers_analysis::handle_code_hierarchy(fx.state(), {{"type", "Store"}}, context);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(*store, "Hierarchy of Store\n  extends (ancestors): StorageBase, abc.ABC\n");
  auto failure = handlers_analysis::handle_code_hierarchy(fx.state(), {{"type", "Failure"}}, context);
  ASSERT_TRUE(failure) << failure.error();
  EXPECT_EQ(failure->find("class_"), std::string::npos) << *failure;
}

// A C++ class defined outside the class it is nested in, by its path
// (TagLib's `class ASF::Picture::PicturePrivate : public RefCounter`), is
// asked by its own name; a name no class ends with is still unknown.
TEST(TypeHierarchyParsed, CppClassDefinedByItsPath) {
  refactor_testing::RefactorFixture fx(
      {{"rc.h", "#pragma once\nnamespace TagLib {\n  class RefCounter\n  {\n  public:\n    RefCounter();\n  };\n"
                "  namespace ASF {\n    class Picture {\n      class PicturePrivate;\n      PicturePrivate *d;\n"
                "    };\n  }\n}\n"},
       {"pic.cpp", "#include \"rc.h\"\nusing namespace TagLib;\n"
                   "class ASF::Picture::PicturePrivate : public RefCounter\n{\npublic:\n  int x;\n};\n"}},
      true);
  auto context = mcp::RequestContext::unlimited();
  auto nested = handlers_analysis::handle_code_hierarchy(fx.state(), {{"type", "PicturePrivate"}}, context);
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_EQ(*nested, "Hierarchy of PicturePrivate\n  extends (ancestors): RefCounter\n");
  auto unknown = handlers_analysis::handle_code_hierarchy(fx.state(), {{"type", "Private"}}, context);
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_EQ(*unknown, "No type named 'Private' in the graph.");
}

// What implements an interface, asked of the interface: the classes naming
// it, then their heirs and the implementers of an interface extending it,
// in every language that writes the notion; the heir's own ancestors and
// interfaces stay as they were.
TEST(TypeHierarchyParsed, InterfacesAreImplementedThroughAnImplementersHeirs) {
  struct Case {
    const char* language;
    refactor_testing::Files files;
    // For each name asked, the lines of the answer after its first.
    std::vector<std::pair<std::string, std::string>> answers;
  };
  const std::vector<Case> cases = {
      // C# cannot tell a base class from an interface: the first base is
      // extended, the others implemented (gdata's `AtomBase :
      // IExtensionContainer, IVersionAware`).
      {"C#",
       {{"Version.cs", "namespace Atom {\n  public interface IVersionAware { int Version { get; } }\n"
                       "  public interface IExtensionContainer { }\n  public interface IEntry : IVersionAware { }\n}\n"},
        {"AtomBase.cs", "namespace Atom {\n  public abstract class AtomBase : IExtensionContainer, IVersionAware {\n"
                        "    public int Version => 1;\n  }\n}\n"},
        {"Feeds.cs", "namespace Atom {\n  public class AtomFeed : AtomBase { }\n  public class EventFeed : AtomFeed { }\n"
                     "  public class AtomEntry : AtomBase, IEntry { }\n  public class Plain { }\n}\n"}},
       {{"IVersionAware",
         "  extended by (descendants): IEntry\n  implemented by: AtomBase\n"
         "  implemented through a base: AtomEntry, AtomFeed, EventFeed\n"},
        {"IEntry", "  extends (ancestors): IVersionAware\n  implemented by: AtomEntry\n"},
        {"EventFeed", "  extends (ancestors): AtomBase, AtomFeed, IExtensionContainer\n  implements: IVersionAware\n"}}},
      {"Java",
       {{"Shape.java", "interface Shape { double area(); }\n"},
        {"Solid.java", "interface Solid extends Shape { }\n"},
        {"Polygon.java", "abstract class Polygon implements Shape { }\n"},
        {"Square.java", "class Square extends Polygon { public double area() { return 1; } }\n"},
        {"Cube.java", "class Cube implements Solid { public double area() { return 6; } }\n"}},
       {{"Shape",
         "  extended by (descendants): Solid\n  implemented by: Polygon\n  implemented through a base: Cube, Square\n"},
        {"Square", "  extends (ancestors): Polygon\n  implements: Shape\n"}}},
      {"TypeScript",
       {{"shapes.ts", "export interface Shape { area(): number; }\n"
                      "export abstract class Polygon implements Shape { abstract area(): number; }\n"
                      "export class Square extends Polygon { area() { return 1; } }\n"
                      "export class Tile extends Square { }\n"}},
       {{"Shape", "  implemented by: Polygon\n  implemented through a base: Square, Tile\n"},
        {"Polygon", "  extended by (descendants): Square, Tile\n  implements: Shape\n"}}},
      // Python writes no interfaces: an abstract base's heirs are its
      // descendants already, and no line is added.
      {"Python",
       {{"shapes.py", "import abc\n\nclass Shape(abc.ABC):\n    pass\n\nclass Polygon(Shape):\n    pass\n\n"
                      "class Square(Polygon):\n    pass\n"}},
       {{"Shape", "  extends (ancestors): abc.ABC\n  extended by (descendants): Polygon, Square\n"}}},
  };
  for (const Case& c : cases) {
    refactor_testing::RefactorFixture fx(c.files, true);
    for (const auto& [name, lines] : c.answers)
      EXPECT_EQ(hierarchy_answer(fx, name), "Hierarchy of " + name + "\n" + lines) << c.language << " " << name;
  }
}

}  // namespace

namespace {

// Go types never name the interfaces they satisfy: the method sets say it.
// A method of another result count or arity is no match, an embedded
// pointer promotes its type's methods, an embedded interface adds its
// methods, the standard library's (`io.Closer`, `http.Handler` of an
// imported net/http) included, and an interface embedding one the project
// does not declare otherwise is left without implementers rather than
// given guessed ones.
TEST(TypeHierarchyParsed, GoTypesImplementTheInterfacesTheirMethodsCover) {
  refactor_testing::RefactorFixture fx(
      {{"route/matcher.go",
        "package route\n\nimport \"io\"\n\n"
        "type matcher interface {\n\t// Match reports whether r matches.\n\tMatch(r *Request, m *Match) bool\n}\n\n"
        "type named interface {\n\tmatcher\n\tName() string\n}\n\n"
        "type closer interface {\n\tio.Closer\n}\n\n"
        "type foreign interface {\n\tyaml.Marshaler\n\tName() string\n}\n\n"
        "type secret interface {\n\thidden()\n}\n\n"
        "type Request struct{}\ntype Match struct{}\n"},
       // An unexported method is its package's own: this one satisfies
       // nothing of route's.
       {"other/other.go", "package other\n\ntype outsider struct{}\n\nfunc (outsider) hidden() {}\n"},
       // A router's interface embedding net/http's Handler: what serves
       // HTTP besides routing is one; a package's own `http.Handler`
       // (no net/http import) is another interface.
       {"mux/router.go",
        "package mux\n\nimport (\n\t\"net/http\"\n)\n\n"
        "type Router interface {\n\thttp.Handler\n\tRoute(pattern string) Router\n}\n\n"
        "type Mux struct{}\n\nfunc (m *Mux) ServeHTTP(w http.ResponseWriter, r *http.Request) {}\n\n"
        "func (m *Mux) Route(pattern string) Router { return m }\n\n"
        "type Half struct{}\n\nfunc (h *Half) Route(pattern string) Router { return nil }\n"},
       {"fake/fake.go",
        "package fake\n\nimport \"example.com/http\"\n\n"
        "type Served interface {\n\thttp.Handler\n}\n\n"
        "type Server struct{}\n\nfunc (Server) ServeHTTP(a, b int) {}\n"},
       {"route/types.go",
        "package route\n\n"
        "type byValue map[string]string\n\n"
        "func (b byValue) Match(r *Request, m *Match) bool { return len(b) > 0 }\n\n"
        "func (b byValue) hidden() {}\n\n"
        "type byPointer struct{ n int }\n\n"
        "func (p *byPointer) Match(req *Request,\n\tmatch *Match) bool {\n\treturn p.n > 0\n}\n\n"
        "func (p *byPointer) Name() string { return \"p\" }\n\n"
        "func (p *byPointer) Close() error { return nil }\n\n"
        "type noResult struct{}\n\nfunc (noResult) Match(r *Request, m *Match) {}\n\n"
        "type oneParameter struct{}\n\nfunc (oneParameter) Match(r *Request) bool { return true }\n\n"
        "type wrapper struct {\n\t*byPointer\n}\n"}},
      true);
  auto context = mcp::RequestContext::unlimited();
  auto ask = [&](std::string_view name) { return hierarchy_answer(fx, name); };
  EXPECT_EQ(ask("matcher"),
            "Hierarchy of matcher\n  extended by (descendants): named\n  implemented by: byPointer, byValue, wrapper\n");
  EXPECT_EQ(ask("named"), "Hierarchy of named\n  extends (ancestors): matcher\n  implemented by: byPointer, wrapper\n");
  EXPECT_EQ(ask("closer"), "Hierarchy of closer\n  extends (ancestors): io.Closer\n  implemented by: byPointer, wrapper\n");
  EXPECT_EQ(ask("foreign").find("implemented by"), std::string::npos) << ask("foreign");
  EXPECT_NE(ask("Router").find("  implemented by: Mux\n"), std::string::npos) << ask("Router");
  EXPECT_EQ(ask("Served").find("implemented by"), std::string::npos) << ask("Served");
  EXPECT_EQ(ask("secret"), "Hierarchy of secret\n  implemented by: byValue\n");
  EXPECT_NE(ask("byPointer").find("  implements: closer, matcher, named\n"), std::string::npos) << ask("byPointer");
  EXPECT_EQ(ask("noResult"), "Hierarchy of noResult\n  (no inheritance or implementation relationships)\n");
  auto graph = handlers_analysis::handle_code_type_graph(fx.state(), {{"type", "matcher"}}, context);
  ASSERT_TRUE(graph) << graph.error();
  EXPECT_NE(graph->find("  implemented by: byPointer, byValue, wrapper\n  methods: Match\n"), std::string::npos) << *graph;
  // A Go type's methods lie beside it: its receiver's are its own, in
  // whichever file of the package.
  auto type = handlers_analysis::handle_code_type_graph(fx.state(), {{"type", "byPointer"}}, context);
  ASSERT_TRUE(type) << type.error();
  EXPECT_NE(type->find("  methods: Close, Match, Name\n"), std::string::npos) << *type;
}

}  // namespace

namespace {

// A method set counts what embedding gives, from another package of the
// project too (`funcr.Formatter`) and from an embedded interface; a
// method whose results name other types (`WithCallDepth(int) Logger`,
// `Open() (fs.File, error)` beside afero's `File`) is another method,
// whichever package spells the type.
TEST(TypeHierarchyParsed, GoMethodSetsThroughEmbeddingAndResultTypes) {
  refactor_testing::RefactorFixture fx(
      {{"logr.go",
        "package logr\n\n"
        "type Sink interface {\n\tInfo(msg string)\n\tWithName(name string) Sink\n}\n\n"
        "type DepthSink interface {\n\tWithCallDepth(depth int) Sink\n}\n\n"
        "type Logger struct{}\n\nfunc (l Logger) WithCallDepth(depth int) Logger { return l }\n"},
       {"funcr/funcr.go",
        "package funcr\n\nimport \"example.com/logr\"\n\n"
        "type Formatter struct{}\n\nfunc (f Formatter) Info(msg string) {}\n\n"
        "type fnlogger struct {\n\tFormatter\n}\n\n"
        "func (l fnlogger) WithName(name string) logr.Sink { return l }\n\n"
        "func (l fnlogger) WithCallDepth(depth int) logr.Sink { return l }\n"},
       {"testr/testr.go",
        "package testr\n\nimport (\n\t\"example.com/logr\"\n\t\"example.com/logr/funcr\"\n)\n\n"
        "type testlogger struct {\n\tfuncr.Formatter\n}\n\n"
        "func (l testlogger) WithName(name string) logr.Sink { return l }\n\n"
        "type wrapped struct {\n\tlogr.Sink\n}\n"},
       {"afero/afero.go",
        "package afero\n\nimport \"io/fs\"\n\n"
        "type File interface {\n\tName() string\n}\n\n"
        "type Fs interface {\n\tOpen(name string) (File, error)\n}\n\n"
        "type OsFs struct{}\n\nfunc (OsFs) Open(name string) (File, error) { return nil, nil }\n\n"
        "type IOFS struct{}\n\nfunc (IOFS) Open(name string) (fs.File, error) { return nil, nil }\n"},
       {"afero/zipfs/fs.go",
        "package zipfs\n\nimport \"example.com/afero\"\n\n"
        "type Fs struct{}\n\nfunc (Fs) Open(name string) (afero.File, error) { return nil, nil }\n"}},
      true);
  auto ask = [&](std::string_view name) { return hierarchy_answer(fx, name); };
  EXPECT_NE(ask("Sink").find("  implemented by: fnlogger, testlogger, wrapped\n"), std::string::npos) << ask("Sink");
  EXPECT_NE(ask("DepthSink").find("  implemented by: fnlogger\n"), std::string::npos) << ask("DepthSink");
  EXPECT_NE(ask("Fs").find("  implemented by: Fs, OsFs\n"), std::string::npos) << ask("Fs");
}

// A struct embedding a standard interface (`fs.File` of io/fs) has its
// methods: with its own, they cover the project's interface.
TEST(TypeHierarchyParsed, GoStructsEmbeddingAStandardInterface) {
  refactor_testing::RefactorFixture fx(
      {{"afero.go",
        "package afero\n\nimport (\n\t\"io\"\n\t\"os\"\n)\n\n"
        "type File interface {\n\tio.Closer\n\tio.Reader\n\tName() string\n\tStat() (os.FileInfo, error)\n}\n"},
       {"iofs.go",
        "package afero\n\nimport \"io/fs\"\n\n"
        "type fromIOFSFile struct {\n\tfs.File\n\tname string\n}\n\n"
        "func (f fromIOFSFile) Name() string { return f.name }\n\n"
        "type nameOnly struct {\n\tname string\n}\n\n"
        "func (f nameOnly) Name() string { return f.name }\n"}},
      true);
  const std::string answer = hierarchy_answer(fx, "File");
  EXPECT_NE(answer.find("  implemented by: fromIOFSFile\n"), std::string::npos) << answer;
}

}  // namespace

namespace {

// A Rust type implements the traits its impl blocks name, the library's
// too (`fmt::Debug`, `Extend<(K, V)>` shown without its arguments), for a
// reference to it as well; an inherent impl names no trait.
TEST(TypeHierarchyParsed, RustTypesImplementTheTraitsTheirImplsName) {
  refactor_testing::RefactorFixture fx(
      {{"src/map.rs",
        "use std::fmt;\n\n"
        "trait Entries {\n    fn into_entries(self) -> Vec<u8>;\n}\n\n"
        "pub struct IndexMap<K, V> {\n    k: Vec<K>,\n    v: Vec<V>,\n}\n\n"
        "impl<K, V> IndexMap<K, V> {\n    pub fn len(&self) -> usize { 0 }\n}\n\n"
        "impl<K, V> Entries for IndexMap<K, V> {\n    fn into_entries(self) -> Vec<u8> { Vec::new() }\n}\n\n"
        "impl<K: fmt::Debug, V> fmt::Debug for IndexMap<K, V> {\n"
        "    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result { Ok(()) }\n}\n\n"
        "impl<K, V> Extend<(K, V)> for IndexMap<K, V> {\n"
        "    fn extend<I: IntoIterator<Item = (K, V)>>(&mut self, iter: I) {}\n}\n\n"
        "impl<'a, K, V> IntoIterator for &'a IndexMap<K, V> {\n"
        "    type Item = (&'a K, &'a V);\n    type IntoIter = std::vec::IntoIter<(&'a K, &'a V)>;\n"
        "    fn into_iter(self) -> Self::IntoIter { Vec::new().into_iter() }\n}\n"}},
      true);
  auto ask = [&](std::string_view name) { return hierarchy_answer(fx, name); };
  EXPECT_EQ(ask("IndexMap"), "Hierarchy of IndexMap\n  implements: Entries, Extend, IntoIterator, fmt::Debug\n");
  EXPECT_EQ(ask("Entries"), "Hierarchy of Entries\n  implemented by: IndexMap\n");
  EXPECT_EQ(ask("Extend"), "Hierarchy of Extend\n  implemented by: IndexMap\n");
}

}  // namespace
