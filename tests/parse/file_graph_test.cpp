// build_file_graph: stable ids, duplicate names, inheritance, routes, calls
// and imports.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <map>
#include <set>

#include "parse/call_evidence.h"
#include "parse/enclosing_entity.h"
#include "parse/file_graph.h"
#include "parse_test_support.h"

namespace {

using parser::EdgeRelation;
using parser::NodeKind;
using parser::ParsedEntity;
using parser::ParsedFile;

ParsedEntity entity(std::string name, NodeKind kind, std::uint64_t line, std::optional<std::string> parent = {},
                    std::vector<std::string> targets = {}) {
  ParsedEntity e;
  e.name = std::move(name);
  e.kind = kind;
  e.start_line = line;
  e.parent = std::move(parent);
  e.targets = std::move(targets);
  return e;
}

ParsedFile file_with(std::string path, std::vector<ParsedEntity> entities) {
  ParsedFile f;
  f.file_path = path;
  f.entities.push_back(entity(path, NodeKind::File, 0));
  for (auto& e : entities) f.entities.push_back(std::move(e));
  return f;
}

std::vector<std::string> edge_rows(const graph::FileGraph& g) {
  std::vector<std::string> rows;
  for (const auto& e : g.edges)
    rows.push_back(std::string(parser::edge_relation_name(e.relation)) + " " + e.source + " -> " + e.target);
  return rows;
}

TEST(FileGraph, IdsAreStableAndRepeatedNamesGetLines) {
  EXPECT_EQ(graph::node_id("src/api/user-service.ts", NodeKind::Function, "getUser"),
            "src_api_user_service_ts_function_getuser");
  auto f = file_with("a.py", {entity("run", NodeKind::Function, 10), entity("run", NodeKind::Function, 30),
                              entity("run", NodeKind::Function, 30), entity("solo", NodeKind::Function, 2)});
  auto g = graph::build_file_graph(f);
  std::vector<std::string> ids;
  for (const auto& n : g.nodes) ids.push_back(n.id);
  EXPECT_THAT(ids, ::testing::ElementsAre("a_py_file_a_py", "a_py_function_run__l10", "a_py_function_run__l30",
                                          "a_py_function_solo"));
  EXPECT_EQ(graph::entity_node_id("a.py", f.entities[4], f.entities), "a_py_function_solo");

  // The same parse gives the same graph on every run.
  std::string source = "class A(B):\n    def m(self):\n        self.save()\n";
  auto first = graph::build_file_graph(parse_testing::parse_ok("./m.py", source));
  auto second = graph::build_file_graph(parse_testing::parse_ok("./m.py", source));
  ASSERT_EQ(first.nodes.size(), second.nodes.size());
  for (std::size_t i = 0; i < first.nodes.size(); ++i) EXPECT_EQ(first.nodes[i].id, second.nodes[i].id);
  EXPECT_EQ(edge_rows(first), edge_rows(second));
}

TEST(FileGraph, IdsLowerCaseEveryScriptAndEachPathOnItsOwn) {
  // ASCII ids take a shortcut; others go through the Unicode rules
  // (a final capital sigma lowers to the final form).
  EXPECT_EQ(graph::node_id("Src/\u00dcn\u00ef.py", NodeKind::Function, "\u039f\u0394\u039f\u03a3"),
            "src_\u00fcn\u00ef_py_function_\u03bf\u03b4\u03bf\u03c2");
  // Ids of one path after another's carry their own path.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(graph::node_id("A.py", NodeKind::Class, "GetUser"), "a_py_class_getuser");
    EXPECT_EQ(graph::node_id("b/C.py", NodeKind::Class, "GetUser"), "b_c_py_class_getuser");
    EXPECT_EQ(graph::node_id("A.pyx", NodeKind::Class, "X"), "a_pyx_class_x");
  }
}

TEST(FileGraph, ParsedPythonClassGivesContainsExtendsAndCalls) {
  auto g = graph::build_file_graph(
      parse_testing::parse_ok("./m.py", "import os\nclass A(B):\n    def m(self):\n        self.save()\n"
                                        "        m2()\nprint(1)\n"));
  EXPECT_THAT(edge_rows(g),
              ::testing::ElementsAre(
                  "CONTAINS __m_py_file___m_py -> __m_py_class_a", "EXTENDS __m_py_class_a -> class_b",
                  "HAS_METHOD __m_py_class_a -> __m_py_method_m", "CALLS __m_py_method_m -> call_self_save",
                  "CALLS __m_py_method_m -> call_m2", "IMPORTS __m_py_file___m_py -> import_import_os"));
  EXPECT_EQ(g.nodes.back().name, "import os");
}

// `from ._abc import X` and `from ..abc import X` name two modules; made
// into ids by the plain form alone they were one node holding one text.
TEST(FileGraph, ImportTextsThatReadAlikeGiveTwoNodes) {
  auto own = graph::build_file_graph(parse_testing::parse_ok("./trio/_pipes.py", "from ._abc import Stream\n"));
  auto parent = graph::build_file_graph(parse_testing::parse_ok("./trio/sub/p.py", "from ..abc import Stream\n"));
  auto again = graph::build_file_graph(parse_testing::parse_ok("./trio/other.py", "from ._abc import Stream\n"));
  ASSERT_FALSE(own.nodes.empty() || parent.nodes.empty() || again.nodes.empty());
  EXPECT_EQ(own.nodes.back().name, "from ._abc import Stream");
  EXPECT_EQ(parent.nodes.back().name, "from ..abc import Stream");
  EXPECT_NE(own.nodes.back().id, parent.nodes.back().id);
  EXPECT_EQ(own.nodes.back().id, again.nodes.back().id);
  EXPECT_TRUE(own.nodes.back().id.starts_with("import_from___abc_import_stream~"));
  EXPECT_TRUE(parent.nodes.back().id.starts_with("import_from___abc_import_stream~"));
  // A text that folds to itself keeps the plain form.
  auto plain_module = graph::build_file_graph(parse_testing::parse_ok("./trio/sub/q.py", "from ..abc import stream\n"));
  ASSERT_FALSE(plain_module.nodes.empty());
  EXPECT_EQ(plain_module.nodes.back().id, "import_from___abc_import_stream");
  // Two names of one module that differ only in case.
  auto loud = graph::build_file_graph(parse_testing::parse_ok("./lib/types.py", "from .sqltypes import NUMERIC\n"));
  auto plain = graph::build_file_graph(parse_testing::parse_ok("./lib/types.py", "from .sqltypes import Numeric\n"));
  ASSERT_FALSE(loud.nodes.empty() || plain.nodes.empty());
  EXPECT_NE(loud.nodes.back().id, plain.nodes.back().id);
}

TEST(FileGraph, MethodsOfStructsAndEnumsBelongToThem) {
  auto rows = edge_rows(graph::build_file_graph(parse_testing::parse_ok(
      "./p.rs", "struct Point { x: i32 }\nenum Shape { A }\nimpl Point { fn new() {} }\nimpl Shape { fn area() {} }\n"
                "impl Missing { fn lost() {} }\nimpl Display for Shape {}\nimpl Display for Point {}\n")));
  auto has = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
  EXPECT_TRUE(has("HAS_METHOD __p_rs_struct_point -> __p_rs_method_new")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(has("HAS_METHOD __p_rs_enum_shape -> __p_rs_method_area")) << ::testing::PrintToString(rows);
  // A type defined elsewhere keeps the class form of its name.
  EXPECT_TRUE(has("HAS_METHOD __p_rs_class_missing -> __p_rs_method_lost")) << ::testing::PrintToString(rows);
  // So do their trait impls.
  EXPECT_TRUE(has("IMPLEMENTS __p_rs_enum_shape -> trait_display")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(has("IMPLEMENTS __p_rs_struct_point -> trait_display")) << ::testing::PrintToString(rows);
}

// The distinct CALLS rows of `from` (one edge per call here; the store
// keeps one per caller and target).
std::vector<std::string> calls_from(const std::vector<std::string>& rows, std::string_view from) {
  std::vector<std::string> out;
  for (const std::string& row : rows)
    if (row.starts_with("CALLS " + std::string(from) + " ") && std::ranges::find(out, row) == out.end())
      out.push_back(row);
  return out;
}

TEST(FileGraph, RustCallsByTheirForm) {
  // A bare `span()` is a free function, never the file's method of that
  // name; `x.span()` a method, never the free function; a parameter's or a
  // field's declared type picks its own type's method among same-named ones;
  // a standard library method on an object of unknown type is none of them.
  auto rows = edge_rows(graph::build_file_graph(parse_testing::parse_ok(
      "./p.rs",
      "struct Pos { q: Box<Queue> }\nstruct Queue;\nimpl Pos { fn span(&self) -> u32 { 0 } }\n"
      "impl Queue { fn span(&self) -> u32 { 1 } fn len(&self) -> usize { 2 } }\n"
      "fn span(x: u32) -> u32 { x }\n"
      "fn user(p: &Pos, q: &mut Queue, o: (u8, u8)) {\n    span(1);\n    p.span();\n    q.span();\n"
      "    o.other();\n    o.len();\n    assert_eq!(span(2), 2);\n}\n"
      "impl Pos { fn via(&self) { self.q.span(); } }\n")));
  auto calls = [&](std::string_view from) { return calls_from(rows, from); };
  EXPECT_THAT(calls("__p_rs_function_user"),
              ::testing::UnorderedElementsAre("CALLS __p_rs_function_user -> __p_rs_function_span",
                                              "CALLS __p_rs_function_user -> __p_rs_method_span__l2",
                                              "CALLS __p_rs_function_user -> __p_rs_method_span__l3",
                                              "CALLS __p_rs_function_user -> call_o_other",
                                              "CALLS __p_rs_function_user -> call_assert_eq"))
      << ::testing::PrintToString(rows);
  EXPECT_THAT(calls("__p_rs_method_via"), ::testing::ElementsAre("CALLS __p_rs_method_via -> __p_rs_method_span__l3"))
      << ::testing::PrintToString(rows);
}

TEST(FileGraph, RustReceiversByWhatTheyHold) {
  // A `let` of a constructor, the declared result of a function or method
  // called on, and a type parameter (its trait's method, never another
  // type's of that name) decide which same-named method runs.
  auto rows = edge_rows(graph::build_file_graph(parse_testing::parse_ok(
      "./p.rs",
      "struct Parser;\n"
      "impl Parser { fn new() -> Self { Parser } fn parse(&self) {} fn flags(&self) -> Flags { Flags } "
      "fn run(&self) { self.flags().unicode(); } }\n"
      "struct Flags;\nimpl Flags { fn unicode(&self) {} }\n"
      "struct Other;\nimpl Other { fn parse(&self) {} fn unicode(&self) {} }\n"
      "fn make() -> Other { Other }\ntrait Read { fn peek(&self); }\nimpl Other { fn peek(&self) {} }\n"
      "fn t<R: Read>(r: R) { let p = Parser::new(); p.parse(); make().unicode(); r.peek(); R::peek(&r); }\n")));
  auto calls = [&](std::string_view from) { return calls_from(rows, from); };
  EXPECT_THAT(calls("__p_rs_function_t"),
              ::testing::UnorderedElementsAre("CALLS __p_rs_function_t -> __p_rs_method_new",
                                              "CALLS __p_rs_function_t -> __p_rs_method_parse__l1",
                                              "CALLS __p_rs_function_t -> __p_rs_function_make",
                                              "CALLS __p_rs_function_t -> __p_rs_method_unicode__l5",
                                              "CALLS __p_rs_function_t -> __p_rs_method_peek__l7"))
      << ::testing::PrintToString(rows);
  EXPECT_THAT(calls("__p_rs_method_run"),
              ::testing::UnorderedElementsAre("CALLS __p_rs_method_run -> __p_rs_method_flags",
                                              "CALLS __p_rs_method_run -> __p_rs_method_unicode__l3"))
      << ::testing::PrintToString(rows);
}

TEST(FileGraph, RustCollectionMethodsOnUnknownObjects) {
  // `ranges.iter()` on what the file does not type is the file's own
  // `iter` when it has one, else a slice's or a Vec's: never left for
  // another file's `iter` to take by its name. Other names stay pending.
  auto rows = edge_rows(graph::build_file_graph(parse_testing::parse_ok(
      "./p.rs", "fn walk(ranges: Vec<u8>, s: S) {\n    for r in s.ranges.iter() {}\n    s.scratch.clear();\n"
                "    s.set.union();\n}\n")));
  EXPECT_THAT(calls_from(rows, "__p_rs_function_walk"),
              ::testing::ElementsAre("CALLS __p_rs_function_walk -> call_s_set_union"))
      << ::testing::PrintToString(rows);
  auto own = edge_rows(graph::build_file_graph(parse_testing::parse_ok(
      "./q.rs", "struct Set;\nimpl Set { fn iter(&self) {} }\nfn walk(s: S) { s.set.iter(); }\n")));
  EXPECT_THAT(calls_from(own, "__q_rs_function_walk"),
              ::testing::ElementsAre("CALLS __q_rs_function_walk -> __q_rs_method_iter"))
      << ::testing::PrintToString(own);
}

TEST(FileGraph, RustPatternBindingsAndTraitPaths) {
  // A match arm's or `if let`'s binding holds the variant's field (or the
  // tuple struct's) at its place, within its arm only; `self.0` is a tuple
  // struct's first field; `Seq::end(self)` in another trait's impl runs the
  // type's `end` of its impl of Seq, not the caller's own `end`.
  auto rows = edge_rows(graph::build_file_graph(parse_testing::parse_ok(
      "./p.rs",
      "struct Bytes;\n"
      "impl Bytes { fn negate(&mut self) {} }\n"
      "struct Unicode;\n"
      "impl Unicode { fn negate(&mut self) {} }\n"
      "enum Class { Unicode(Unicode), Bytes(Bytes) }\n"
      "impl Class {\n"
      "    fn negate(&mut self) {\n"
      "        match *self {\n"
      "            Class::Unicode(ref mut x) => x.negate(),\n"
      "            Self::Bytes(ref mut x) => { x.negate() }\n"
      "        }\n"
      "    }\n"
      "}\n"
      "struct Wrap(u8, Unicode);\n"
      "impl Wrap {\n"
      "    fn flip(&mut self, c: Class) {\n"
      "        self.1.negate();\n"
      "        if let Class::Bytes(b) = c { b.negate(); }\n"
      "        let Wrap(_, u) = Wrap(0, Unicode);\n"
      "        u.negate();\n"
      "    }\n"
      "}\n"
      "impl ser::Seq for Wrap { fn end(self) {} }\n"
      "impl ser::Tuple for Wrap { fn end(self) { ser::Seq::end(self) } }\n"
      "struct Pair { bytes: Bytes }\n"
      "enum Hold { One(Pair) }\n"
      "fn hold(h: Hold) { match h { Hold::One(p) => p.bytes.negate() } }\n"
      "struct Matches(other::Matches<u8>);\n"
      "impl Matches { fn negate(&mut self) { self.0.negate() } }\n"
      "impl ser::Map for Wrap { fn end(self) {} }\n")));
  auto calls = [&](std::string_view from) { return calls_from(rows, from); };
  EXPECT_THAT(calls("__p_rs_method_negate__l6"),
              ::testing::UnorderedElementsAre("CALLS __p_rs_method_negate__l6 -> __p_rs_method_negate__l1",
                                              "CALLS __p_rs_method_negate__l6 -> __p_rs_method_negate__l3"))
      << ::testing::PrintToString(rows);
  EXPECT_THAT(calls("__p_rs_method_flip"),
              ::testing::UnorderedElementsAre("CALLS __p_rs_method_flip -> __p_rs_method_negate__l1",
                                              "CALLS __p_rs_method_flip -> __p_rs_method_negate__l3"))
      << ::testing::PrintToString(rows);
  EXPECT_THAT(calls("__p_rs_method_end__l23"), ::testing::ElementsAre("CALLS __p_rs_method_end__l23 -> __p_rs_method_end__l22"))
      << ::testing::PrintToString(rows);
  EXPECT_THAT(calls("__p_rs_function_hold"),
              ::testing::ElementsAre("CALLS __p_rs_function_hold -> __p_rs_method_negate__l1"))
      << ::testing::PrintToString(rows);
  // Another module's Matches held in Matches is not itself.
  EXPECT_THAT(calls("__p_rs_method_negate__l28"),
              ::testing::Not(::testing::Contains("CALLS __p_rs_method_negate__l28 -> __p_rs_method_negate__l28")))
      << ::testing::PrintToString(rows);
}

TEST(FileGraph, NestedMethodsRoutesAndResolution) {
  auto f = file_with("r.ts", {entity("outer", NodeKind::Function, 5), entity("outer", NodeKind::Function, 50),
                              entity("save", NodeKind::Method, 60, "outer"),
                              entity("lost", NodeKind::Method, 70, "Nowhere"),
                              entity("GET /x", NodeKind::Route, 80, {}, {"save"}),
                              entity("GET /y", NodeKind::Route, 81),
                              entity("Iface", NodeKind::Interface, 90),
                              entity("Iface::extends::Base", NodeKind::Type, 90, "Iface", {"Base"}),
                              entity("S::impl::Display", NodeKind::Type, 95, "S", {"Display"}),
                              entity("Q::extends::Z", NodeKind::Type, 96, {}, {"Z"})});
  f.calls.push_back({"ghost", "A::b", {}, 3});
  f.calls.push_back({"outer", "obj.method", {}, 55});
  f.calls.push_back({"outer", "save", {}, 7});
  f.imports = {"import x from './y'", ""};
  auto rows = edge_rows(graph::build_file_graph(f));
  auto has = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
  // A nested definition belongs to its function: defining it is no call.
  EXPECT_TRUE(has("CONTAINS r_ts_function_outer__l50 -> r_ts_method_save"));
  EXPECT_FALSE(has("CALLS r_ts_function_outer__l50 -> r_ts_method_save"));
  EXPECT_TRUE(has("HAS_METHOD r_ts_class_nowhere -> r_ts_method_lost"));
  EXPECT_TRUE(has("HANDLES_ROUTE r_ts_route_get__x -> r_ts_method_save"));
  EXPECT_TRUE(has("HANDLES_ROUTE r_ts_route_get__y -> r_ts_file_r_ts"));
  EXPECT_TRUE(has("EXTENDS r_ts_interface_iface -> interface_base"));
  EXPECT_TRUE(has("IMPLEMENTS r_ts_struct_s -> trait_display"));
  EXPECT_TRUE(has("CALLS r_ts_file_r_ts -> call_a_b"));           // caller names no entity
  EXPECT_TRUE(has("CALLS r_ts_function_outer__l50 -> call_obj_method"));
  EXPECT_TRUE(has("CALLS r_ts_function_outer__l5 -> r_ts_method_save"));
  EXPECT_TRUE(has("IMPORTS r_ts_file_r_ts -> import_import_x_from____y_"));
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("IMPORTS"); }), 1);
  // A marker without a parent gives its node and no edge at all.
  EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const std::string& r) {
    return r.find("q__extends__z") != std::string::npos;
  }));
}

// A decorator factory and the def it makes share a name: a call the outer
// def makes after the inner one ends is the outer one's, a call inside
// the inner one its own.
TEST(FileGraph, CallsBelongToTheDefWhoseLinesHoldThem) {
  auto rows = edge_rows(graph::build_file_graph(parse_testing::parse_ok(
      "./m.py", "def _tidy(fn):\n    return fn\n\n\ndef append(fn):\n    def append(self, item):\n"
                "        fn(self, item)\n        _tidy(item)\n\n    _tidy(append)\n    return append\n")));
  EXPECT_THAT(rows, ::testing::Contains("CALLS __m_py_function_append__l4 -> __m_py_function__tidy"));
  EXPECT_THAT(rows, ::testing::Contains("CALLS __m_py_function_append__l5 -> __m_py_function__tidy"));
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("CALLS") && r.ends_with("_tidy"); }), 2)
      << ::testing::PrintToString(rows);
}

// Names that differ only in letter case fold to one id; each entity keeps
// a node of its own (the later one's id set apart by a suffix), the first
// keeps its id unchanged, and calls and pass owners name the right one.
TEST(FileGraph, NamesThatFoldTogetherKeepEveryEntity) {
  struct Case {
    const char* path;
    const char* source;
    std::vector<std::string> names;  // in source order, each one entity
    const char* caller;              // a later entity that calls `g`
  };
  const std::vector<Case> cases = {
      {"./typing.py",
       "@_SpecialForm\ndef Final(self, parameters):\n    pass\n\ndef final(f):\n    g()\n    return f\n\n"
       "class IO:\n    pass\n\nclass io:\n    IO = IO\n",
       {"Final", "final", "IO", "io"}, "final"},
      {"./csv.py",
       "class Dialect:\n    pass\n\nclass Sniffer:\n    def sniff(self):\n        class dialect(Dialect):\n"
       "            pass\n        g()\n",
       {"Dialect", "dialect"}, "sniff"},
      {"./config.go", "package c\n\nfunc Config() {}\n\nfunc config() {\n\tg()\n}\n", {"Config", "config"}, "config"},
      {"./A.java", "class A {\n  void getURL() {}\n  void getUrl() { g(); }\n}\n", {"getURL", "getUrl"}, "getUrl"},
      {"./fuse.c", "int fuse_direct_IO(int a) { return a; }\nint fuse_direct_io(int a) { return g(a); }\n",
       {"fuse_direct_IO", "fuse_direct_io"}, "fuse_direct_io"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto parsed = parse_testing::parse_ok(c.path, c.source);
    auto g = graph::build_file_graph(parsed);
    std::set<std::string> ids;
    for (const auto& n : g.nodes) EXPECT_TRUE(ids.insert(n.id).second) << n.id;
    std::map<std::string, std::string> id_of;
    for (const auto& n : g.nodes) id_of[n.name] = n.id;
    for (const std::string& name : c.names)
      EXPECT_EQ(std::count_if(g.nodes.begin(), g.nodes.end(), [&](const auto& n) { return n.name == name; }), 1)
          << name;
    // The first of each folding pair keeps the id it always had.
    const auto* first = parse_testing::find_entity(parsed, c.names.front());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(id_of[c.names.front()], graph::node_id(c.path, first->kind, first->name));
    EXPECT_NE(id_of[c.names[1]], id_of[c.names[0]]);
    // Every reader of an entity's id agrees with the graph.
    const auto* caller = parse_testing::find_entity(parsed, c.caller);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(graph::entity_node_id(c.path, *caller, parsed.entities), id_of[c.caller]);
    EXPECT_EQ(graph::enclosing_entity_id(c.path, parsed.entities, caller->start_line + 1, graph::LineSpan::start_only),
              id_of[c.caller]);
    graph::EnclosingEntityIds owners(c.path, parsed.entities);
    EXPECT_EQ(owners.id_for(caller->start_line + 1, graph::LineSpan::start_only), id_of[c.caller]);
    auto call = std::find_if(g.edges.begin(), g.edges.end(), [](const auto& e) { return e.target == "call_g"; });
    ASSERT_NE(call, g.edges.end());
    EXPECT_EQ(call->source, id_of[c.caller]);
  }
  // The suffix comes from the name alone: the same on every run and
  // whatever else the file holds.
  auto again = graph::build_file_graph(parse_testing::parse_ok("./config.go", "package c\n\nfunc Config() {}\nfunc other() {}\n\nfunc config() {}\n"));
  auto lower = std::find_if(again.nodes.begin(), again.nodes.end(), [](const auto& n) { return n.name == "config"; });
  ASSERT_NE(lower, again.nodes.end());
  EXPECT_TRUE(lower->id.starts_with("__config_go_function_config__u")) << lower->id;
  // Entities of one name, kind and line stay one node.
  auto twice = file_with("d.py", {entity("run", NodeKind::Function, 3), entity("run", NodeKind::Function, 3)});
  EXPECT_EQ(graph::build_file_graph(twice).nodes.size(), 2u);
}

// A call's target in its own file is a function, method or class: never a
// variable; and a `super` call never names the caller's own method.
TEST(FileGraph, CallTargetsInTheFile) {
  auto f = file_with("v.py", {entity("name", NodeKind::Variable, 1), entity("main", NodeKind::Function, 2)});
  f.calls.push_back({"main", "name", {}, 3});
  auto rows = edge_rows(graph::build_file_graph(f));
  EXPECT_THAT(rows, ::testing::Contains("CALLS v_py_function_main -> call_name"));

  // Letter case decides, but in PHP, whose names ignore it.
  auto py = edge_rows(graph::build_file_graph(parse_testing::parse_ok(
      "./c.py", "class Foo:\n    pass\n\ndef foo():\n    pass\n\ndef main():\n    foo()\n    FOO()\n")));
  EXPECT_THAT(py, ::testing::Contains("CALLS __c_py_function_main -> __c_py_function_foo"));
  EXPECT_THAT(py, ::testing::Contains("CALLS __c_py_function_main -> call_foo"));
  auto php = edge_rows(graph::build_file_graph(
      parse_testing::parse_ok("./c.php", "<?php\nfunction foo() {}\nfunction main() { FOO(); }\n")));
  EXPECT_THAT(php, ::testing::Contains("CALLS __c_php_function_main -> __c_php_function_foo"));

  // A C file's struct and function of one name: the call is the
  // function's (C has no constructors); a C call of a type alone is left
  // to the resolver, which never links a C call to a type either.
  auto c = edge_rows(graph::build_file_graph(parse_testing::parse_ok(
      "./btf.c", "struct btf_show { int x; };\nstruct only_type { int y; };\n"
                 "static void btf_show(int v) { }\n"
                 "void main_fn(void) { btf_show(1); only_type(2); }\n")));
  EXPECT_THAT(c, ::testing::Contains("CALLS __btf_c_function_main_fn -> __btf_c_function_btf_show"));
  EXPECT_THAT(c, ::testing::Contains("CALLS __btf_c_function_main_fn -> call_only_type"));

  auto js = graph::build_file_graph(parse_testing::parse_ok(
      "./s.js", "class A {\n  next(v) {}\n}\nclass B extends A {\n  next(v) {\n    super.next(v);\n  }\n}\n"
                "class C extends Remote {\n  next(v) {\n    super.next(v);\n  }\n}\n"));
  // B.next's super call is A.next (the first `next`); C's base lies in no
  // file here, so the call is left for the cross-file resolver.
  std::vector<std::string> super_calls;
  for (const auto& e : js.edges)
    if (e.relation == EdgeRelation::Calls && e.target_name == "super.next") super_calls.push_back(e.source + " -> " + e.target);
  ASSERT_EQ(super_calls.size(), 2u);
  EXPECT_EQ(super_calls[0], "__s_js_method_next__l4 -> __s_js_method_next__l1");
  EXPECT_EQ(super_calls[1], "__s_js_method_next__l9 -> call_super_next");
}

TEST(FileGraph, FileRoutes) {
  struct Case { const char* path; const char* route; };
  for (const Case& c : {Case{"app/blog/[slug]/page.tsx", "GET /blog/:slug"}, {"app/page.tsx", "GET /"},
                        {"app/(shop)/cart/[id]/page.tsx", "GET /cart/:id"},
                        {"src/app/blog/[...slug]/page.jsx", "GET /blog/*"}, {"src/pages/index.astro", "GET /"},
                        {"src/pages/docs/[topic].astro", "GET /docs/:topic"}, {"app\\blog\\page.tsx", "GET /blog"},
                        {"myapp/page.ts", "GET /"}, {"app/Page.tsx", ""}}) {
    auto g = graph::build_file_graph(file_with(c.path, {}));
    std::string found;
    for (const auto& n : g.nodes)
      if (n.node_type == "ROUTE") found = n.name;
    EXPECT_EQ(found, c.route) << c.path;
  }
  auto g = graph::build_file_graph(file_with("app/blog/[slug]/page.tsx", {}));
  EXPECT_EQ(g.nodes.back().id, "fileroute_get__blog_:slugapp_blog_[slug]_page_tsx");
  EXPECT_EQ(g.nodes.back().framework_role, "FileRoute");
}

TEST(FileGraph, RoleTextsAndProvenance) {
  EXPECT_EQ(parser::framework_role_text(parser::FrameworkRole::route(parser::HttpMethod::Post, "/users")),
            "Route { method: Post, path: \"/users\" }");
  EXPECT_EQ(parser::framework_role_text(parser::FrameworkRole::unit(parser::FrameworkRole::Kind::Controller)),
            "Controller");
  auto calls = graph::edge_provenance("CALLS", true);
  EXPECT_EQ(calls.tier, "may");
  EXPECT_EQ(calls.confidence, 0.6);
  EXPECT_EQ(graph::edge_provenance("CALLS", false).extractor, "ast");
  EXPECT_EQ(graph::edge_provenance("IMPORTS", false).confidence, 0.95);
  EXPECT_EQ(graph::edge_provenance("TAINTS", false).extractor, "unknown");
}

}  // namespace

namespace {

// "source -> target (name)" of each USES_TYPE edge.
std::vector<std::string> type_uses(const graph::FileGraph& g) {
  std::vector<std::string> rows;
  for (const auto& e : g.edges)
    if (e.relation == EdgeRelation::UsesType) rows.push_back(e.source + " -> " + e.target + " (" + e.target_name.value_or("") + ")");
  return rows;
}

TEST(FileGraph, DeclarationsUseTheTypesTheyWrite) {
  // A type of the file is linked at once; another file's waits as a call
  // does; a base, the type itself and a variable's constructor are none.
  auto c = graph::build_file_graph(parse_testing::parse_ok(
      "./a.h", "struct list { struct list *next; struct other *o; };\n"
               "struct node { struct list *items; int n; };\n"
               "struct node *find(struct list *from, const struct other *o, unsigned long k);\n"
               "static inline struct node *first(struct list *l) { return 0; }\n"));
  EXPECT_THAT(type_uses(c), ::testing::UnorderedElementsAre(
                                "__a_h_struct_list -> call_other (other)", "__a_h_struct_node -> __a_h_struct_list (list)",
                                "__a_h_function_first -> __a_h_struct_list (list)",
                                "__a_h_function_first -> __a_h_struct_node (node)"));
  for (const auto& e : c.edges)
    if (e.relation == EdgeRelation::UsesType && e.target.starts_with("call_")) {
      ASSERT_TRUE(e.call_evidence.has_value());
      EXPECT_TRUE(parser::is_type_use(*e.call_evidence));
    }

  auto py = graph::build_file_graph(parse_testing::parse_ok(
      "./svc.py", "from typing import Optional\nfrom models import User\n"
                  "class Base: pass\nclass Svc(Base):\n    pass\n"
                  "def find(name: str, base: Base, who: 'User', other: Unknown) -> Optional[User]:\n    pass\n"
                  "def made():\n    return Svc()\n"));
  // `Unknown` is no import and no class of the file: only a match by name
  // could say, so it is left out; `made` writes no type at all.
  EXPECT_THAT(type_uses(py), ::testing::UnorderedElementsAre("__svc_py_function_find -> __svc_py_class_base (Base)",
                                                             "__svc_py_function_find -> call_user (User)"));
}

// A field a method declares on a None (`self._task: Optional[tasks.Task] =
// None`) holds that class whatever a later assignment's value says: a call
// of a parameter's method names no class, and the declaration binds it.
TEST(FileGraph, APythonFieldDeclaredInAMethodKeepsItsClassOverLaterValues) {
  auto g = graph::build_file_graph(parse_testing::parse_ok(
      "./timeouts.py", "from typing import Optional\nfrom . import tasks\nfrom .events import Handle\n\n"
                       "class Timeout:\n    def __init__(self):\n"
                       "        self._task: Optional[tasks.Task] = None\n        self._handle: Handle = None\n\n"
                       "    def enter(self, loop):\n        self._task = tasks.current_task()\n"
                       "        self._handle = loop.call_soon(self.enter)\n"));
  EXPECT_THAT(type_uses(g), ::testing::UnorderedElementsAre("__timeouts_py_class_timeout -> call_tasks_task (tasks.Task)",
                                                            "__timeouts_py_class_timeout -> call_handle (Handle)"));
}

}  // namespace

namespace {

// A static method reached through a path of classes, `Errors.Refused.fromCode()`,
// is the one of the class the path names, never the first method of that
// name in the file.
TEST(FileGraph, TypeScriptStaticCallsThroughNestedClassPaths) {
  const std::string source =
      "namespace Local {\n"
      "  export class Timeout { static fromCode(c: number) { return c; } }\n"
      "  export class Refused { static fromCode(c: number) { return -c; } }\n"
      "}\n"
      "class Outer {\n"
      "  static Timeout = class { static fromCode(c: number) { return c; } };\n"
      "  static Refused = class { static fromCode(c: number) { return -c; } };\n"
      "}\n"
      "export function viaNamespace() { return Local.Refused.fromCode(1); }\n"
      "export function viaStaticField() { return Outer.Refused.fromCode(1); }\n";
  auto g = graph::build_file_graph(parse_testing::parse_ok("./e.ts", source));
  auto rows = edge_rows(g);
  EXPECT_EQ(calls_from(rows, "__e_ts_function_vianamespace"),
            std::vector<std::string>{"CALLS __e_ts_function_vianamespace -> __e_ts_method_fromcode__l2"});
  EXPECT_EQ(calls_from(rows, "__e_ts_function_viastaticfield"),
            std::vector<std::string>{"CALLS __e_ts_function_viastaticfield -> __e_ts_method_fromcode__l6"});
}

}  // namespace
