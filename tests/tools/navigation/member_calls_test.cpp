// code_callers and code_callees of a member named through its owner: two
// methods of one name in one module stay apart, a class name held by two
// modules is listed to pick from, and a name without such an owner keeps
// the answer by name.
#include "tools/navigation/member_calls.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "parse/code_records.h"
#include "tools/navigation/callees.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/callers_callees_project.h"
#include "tools/navigation/symbol_search.h"
#include "tools/navigation/symbol_source.h"

namespace {

parser::CodeNode node(const char* id, const char* name, const char* type, const char* file, std::uint64_t first,
                      std::uint64_t last) {
  return parser::CodeNode{.id = id, .name = name, .node_type = type, .file_path = file, .start_line = first,
                          .end_line = last};
}

parser::CodeEdge call_edge(const char* from, const char* to, const char* name, std::uint64_t line) {
  return {from, to, name, line, parser::EdgeRelation::Calls};
}

// shapes.py holds Circle.area and Square.area (stored as "area", as Python
// stores methods); each is called from a module of its own, and Circle's
// calls itself and a helper, and holds a nested function. figures.py holds
// a second Square.
class OwnerMemberProject : public nav_testing::CallGraphProject {
 public:
  OwnerMemberProject() {
    EXPECT_TRUE(backend().put_graph(
        {"./geo/shapes.py",
         {node("circle", "Circle", "CLASS", "./geo/shapes.py", 0, 5),
          // The record of Circle's base spans the class's lines too.
          node("circle_base", "Circle::extends::Shape", "TYPE", "./geo/shapes.py", 0, 5),
          node("circle_area", "area", "METHOD", "./geo/shapes.py", 1, 3),
          node("square", "Square", "CLASS", "./geo/shapes.py", 7, 12),
          node("square_area", "area", "METHOD", "./geo/shapes.py", 8, 9),
          node("square_grow", "grow", "METHOD", "./geo/shapes.py", 11, 12),
          node("radius", "radius", "FUNCTION", "./geo/shapes.py", 14, 15),
          node("scale", "scale", "FUNCTION", "./geo/shapes.py", 2, 3)},
         {call_edge("circle_area", "radius", "radius", 3), call_edge("circle_area", "circle_area", "area", 4),
          call_edge("square_grow", "square_area", "area", 13)}}));
    EXPECT_TRUE(backend().put_graph({"./app/draw.py",
                                     {node("draw_circle", "draw_circle", "FUNCTION", "./app/draw.py", 0, 2)},
                                     {call_edge("draw_circle", "circle_area", "area", 2)}}));
    EXPECT_TRUE(backend().put_graph({"./app/fill.py",
                                     {node("fill_square", "fill_square", "FUNCTION", "./app/fill.py", 0, 3)},
                                     {call_edge("fill_square", "square_area", "area", 3),
                                      call_edge("fill_square", "scale", "scale", 2)}}));
    EXPECT_TRUE(backend().put_graph({"./old/figures.py",
                                     {node("old_square", "Square", "CLASS", "./old/figures.py", 0, 3),
                                      node("old_area", "area", "METHOD", "./old/figures.py", 1, 2)},
                                     {}}));
    backend::bump_graph_generation();
  }
};

struct Case {
  nlohmann::json arguments;
  std::string expected;
};

TEST(OwnerMemberCalls, TheCallersAndCalleesAreThoseOfTheOwnersMember) {
  OwnerMemberProject project;
  const Case callers[] = {
      // Its own caller only, recursion counted as itself; not Square's.
      {{{"name", "Circle.area"}},
       "Functions that call 'Circle.area':\n- draw_circle (./app/draw.py:1 → calls at :2)\n"
       "(1 self/same-file caller omitted)"},
      {{{"name", "Circle::area"}, {"file", "geo/shapes.py"}},
       "Functions that call 'Circle::area':\n- draw_circle (./app/draw.py:1 → calls at :2)\n"
       "(1 self/same-file caller omitted)"},
      {{{"name", "geo.shapes.Square.area"}, {"file", "shapes.py"}},
       "Functions that call 'geo.shapes.Square.area':\n- fill_square (./app/fill.py:1 → calls at :3)\n"
       "(1 self/same-file caller omitted)"},
      {{{"name", "Square.area"}, {"file", "figures.py"}}, "No callers found for 'Square.area'"},
  };
  for (const Case& c : callers) {
    auto result = handlers_core::handle_code_callers(project.state(), c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
  const Case callees[] = {
      {{{"name", "Circle.area"}},
       "Functions called by 'Circle.area':\n- radius (./geo/shapes.py:15 ← called at :3)\n"
       "- area (./geo/shapes.py:2 ← called at :4)"},
      {{{"name", "Square.grow"}}, "Functions called by 'Square.grow':\n- area (./geo/shapes.py:9 ← called at :13)"},
      {{{"name", "Square.area"}, {"file", "geo/shapes.py"}}, "'Square.area' doesn't call any tracked functions"},
  };
  for (const Case& c : callees) {
    auto result = handlers_core::handle_code_callees(project.state(), c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
}

// A member the class does not define itself is its nearest base's, through
// the bases' own bases (`Flask.route` is Scaffold's); a name no base
// defines stays unknown, and a cycle of bases ends.
TEST(OwnerMemberCalls, AMemberTheClassInheritsIsItsBasesOwn) {
  nav_testing::CallGraphProject project;
  EXPECT_TRUE(project.backend().put_graph(
      {"./web/base.py",
       {node("scaffold", "Scaffold", "CLASS", "./web/base.py", 0, 4),
        node("route", "route", "METHOD", "./web/base.py", 1, 2),
        node("mixin", "Mixin", "CLASS", "./web/base.py", 6, 9),
        node("mixin_base", "Mixin::extends::Scaffold", "TYPE", "./web/base.py", 6, 9),
        node("loop_a", "LoopA", "CLASS", "./web/base.py", 11, 12),
        node("loop_a_base", "LoopA::extends::LoopB", "TYPE", "./web/base.py", 11, 12),
        node("loop_b", "LoopB", "CLASS", "./web/base.py", 14, 15),
        node("loop_b_base", "LoopB::extends::LoopA", "TYPE", "./web/base.py", 14, 15)},
       {}}));
  EXPECT_TRUE(project.backend().put_graph(
      {"./web/app.py",
       {node("app", "App", "CLASS", "./web/app.py", 0, 3),
        node("app_base", "App::extends::base.Mixin", "TYPE", "./web/app.py", 0, 3),
        node("serve", "serve", "FUNCTION", "./web/app.py", 5, 6)},
       {call_edge("serve", "route", "route", 6)}}));
  backend::bump_graph_generation();
  const Case callers[] = {
      {{{"name", "App.route"}},
       "Functions that call 'App.route':\n- serve (./web/app.py:6 → calls at :6)"},
      {{{"name", "LoopA.route"}},
       "No callers found for 'LoopA.route'\n(no symbol named 'LoopA.route' is in the graph: find the exact name with "
       "code_search(query=\"LoopA.route\"))"},
      // A member that is in the graph, asked in a file that holds none: it
      // is no unknown symbol, and the hint is left out, not applied to an
      // answer it empties.
      {{{"name", "Scaffold.route"}, {"file", "web/app.py"}},
       "Note: no file matching `file` 'web/app.py' defines 'Scaffold.route' ('Scaffold.route' is defined in "
       "./web/base.py), so it was not applied: the list below is of every 'Scaffold.route' the graph holds.\n\n"
       "Functions that call 'Scaffold.route':\n- serve (./web/app.py:6 \u2192 calls at :6)"},
  };
  for (const Case& c : callers) {
    auto result = handlers_core::handle_code_callers(project.state(), c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
  project.write("web/base.py", "class Scaffold:\n    def route(self):\n        pass\n");
  auto source = handlers_core::handle_code_get(project.state(), {{"name", "App.route"}});
  ASSERT_TRUE(source) << source.error();
  EXPECT_TRUE(source->starts_with("// File: ./web/base.py:2-3")) << *source;
}

// Of several bases defining the member, the one Python's method order
// reaches first: the bases in the order the header writes them (a mixin
// before the class it guards, whatever order the records are listed in),
// and a branch's own base before the next branch (`Frozen(Guard, Plain)`
// with `Guard(Base)`: Base's `pop` before Plain's).
TEST(OwnerMemberCalls, AnInheritedMemberFollowsPythonsMethodOrder) {
  nav_testing::CallGraphProject project;
  const std::string text =
      "class Base:\n    def pop(self):\n        pass\n\n"           // rows 0-2
      "class Plain:\n    def pop(self):\n        pass\n\n"          // rows 4-6
      "class Guard(Base):\n    pass\n\n"                            // rows 8-9
      "class Frozen(Guard, Plain):\n    pass\n\n"                   // rows 11-12
      "class Mixin:\n    def get(self):\n        pass\n\n"          // rows 14-16
      "class Store:\n    def get(self):\n        pass\n\n"          // rows 18-20
      "class Kept(Mixin, Store):\n    pass\n";                       // rows 22-23
  project.write("dicts.py", text);
  EXPECT_TRUE(project.backend().put_graph(
      {"./dicts.py",
       {node("base", "Base", "CLASS", "./dicts.py", 0, 2), node("base_pop", "pop", "METHOD", "./dicts.py", 1, 2),
        node("plain", "Plain", "CLASS", "./dicts.py", 4, 6), node("plain_pop", "pop", "METHOD", "./dicts.py", 5, 6),
        node("guard", "Guard", "CLASS", "./dicts.py", 8, 9),
        node("guard_base", "Guard::extends::Base", "TYPE", "./dicts.py", 8, 9),
        node("frozen", "Frozen", "CLASS", "./dicts.py", 11, 12),
        // Listed in the opposite order to the header's.
        node("frozen_a", "Frozen::extends::Plain", "TYPE", "./dicts.py", 11, 12),
        node("frozen_b", "Frozen::extends::Guard", "TYPE", "./dicts.py", 11, 12),
        node("mixin", "Mixin", "CLASS", "./dicts.py", 14, 16), node("mixin_get", "get", "METHOD", "./dicts.py", 15, 16),
        node("store", "Store", "CLASS", "./dicts.py", 18, 20), node("store_get", "get", "METHOD", "./dicts.py", 19, 20),
        node("kept", "Kept", "CLASS", "./dicts.py", 22, 23),
        node("kept_a", "Kept::extends::Store", "TYPE", "./dicts.py", 22, 23),
        node("kept_b", "Kept::extends::Mixin", "TYPE", "./dicts.py", 22, 23)},
       {}}));
  backend::bump_graph_generation();
  for (const auto& [name, first_line] : {std::pair{"Frozen.pop", "// File: ./dicts.py:2-3"},
                                         std::pair{"Kept.get", "// File: ./dicts.py:16-17"}}) {
    auto source = handlers_core::handle_code_get(project.state(), {{"name", name}});
    ASSERT_TRUE(source) << source.error();
    EXPECT_TRUE(source->starts_with(first_line)) << name << ": " << *source;
  }
}

TEST(OwnerMemberCalls, AClassNameHeldByTwoModulesIsListedToPickFrom) {
  OwnerMemberProject project;
  const std::string listing =
      "'Square.area' is ambiguous: 2 types named Square define it. Pass file to pick one:\n"
      "- Square.area (./geo/shapes.py:9)\n- Square.area (./old/figures.py:2)";
  auto callers = handlers_core::handle_code_callers(project.state(), {{"name", "Square.area"}});
  ASSERT_TRUE(callers) << callers.error();
  EXPECT_EQ(*callers, listing);
  auto callees = handlers_core::handle_code_callees(project.state(), {{"name", "Square.area"}});
  ASSERT_TRUE(callees) << callees.error();
  EXPECT_EQ(*callees, listing);
}

// A `.pyi` stub of a class of the name (jedi's typeshed `io.pyi` beside
// parso's own FileIO) is no second owner to pick from: the module's class
// answers; a file hint still picks the stub.
TEST(OwnerMemberCalls, AStubsClassOfTheNameLeavesTheSourcesOwn) {
  OwnerMemberProject project;
  ASSERT_TRUE(project.backend().put_graph({"./typeshed/stdlib/io.pyi",
                                           {node("stub_circle", "Circle", "CLASS", "./typeshed/stdlib/io.pyi", 0, 3),
                                            node("stub_area", "area", "METHOD", "./typeshed/stdlib/io.pyi", 1, 2)},
                                           {}}));
  backend::bump_graph_generation();
  auto callers = handlers_core::handle_code_callers(project.state(), {{"name", "Circle.area"}});
  ASSERT_TRUE(callers) << callers.error();
  EXPECT_EQ(*callers,
            "Functions that call 'Circle.area':\n- draw_circle (./app/draw.py:1 → calls at :2)\n"
            "(1 self/same-file caller omitted)");
  auto stub = handlers_core::handle_code_callers(project.state(), {{"name", "Circle.area"}, {"file", "io.pyi"}});
  ASSERT_TRUE(stub) << stub.error();
  EXPECT_EQ(*stub, "No callers found for 'Circle.area'");
}

// A hint naming a file whole picks its class, though the path of a copy
// elsewhere holds the hint too (`legacy_geo/shapes.py`, as a single-header
// library's `single_include/x.hpp` holds `include/x.hpp`); a hint only part
// of both paths still lists both.
TEST(OwnerMemberCalls, AHintNamingAFileWholePicksItsClassBesideACopy) {
  OwnerMemberProject project;
  ASSERT_TRUE(project.backend().put_graph({"./legacy_geo/shapes.py",
                                           {node("copy_square", "Square", "CLASS", "./legacy_geo/shapes.py", 0, 3),
                                            node("copy_area", "area", "METHOD", "./legacy_geo/shapes.py", 1, 2)},
                                           {}}));
  backend::bump_graph_generation();
  for (const char* hint : {"geo/shapes.py", "./geo/shapes.py"}) {
    auto callers = handlers_core::handle_code_callers(project.state(), {{"name", "Square.area"}, {"file", hint}});
    ASSERT_TRUE(callers) << callers.error();
    EXPECT_EQ(*callers,
              "Functions that call 'Square.area':\n- fill_square (./app/fill.py:1 → calls at :3)\n"
              "(1 self/same-file caller omitted)")
        << hint;
  }
  auto part = handlers_core::handle_code_callers(project.state(), {{"name", "Square.area"}, {"file", "shapes.py"}});
  ASSERT_TRUE(part) << part.error();
  EXPECT_NE(part->find("is ambiguous: 2 types named Square"), std::string::npos) << *part;
}

TEST(OwnerMemberCalls, ANameWithoutSuchAnOwnerKeepsTheAnswerByName) {
  OwnerMemberProject project;
  // The bare member name answers for every function of the name, as before.
  auto bare = handlers_core::handle_code_callers(project.state(), {{"name", "area"}});
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_NE(bare->find("draw_circle"), std::string::npos) << *bare;
  EXPECT_NE(bare->find("fill_square"), std::string::npos) << *bare;
  // No class of that name holds the member (scale is nested in a method of
  // Circle, not one of its own): not a member of an owner.
  for (const char* name : {"Triangle.area", "Circle.grow", "Circle.scale", "draw.draw_circle"}) {
    auto result = handlers_core::handle_code_callers(project.state(), {{"name", name}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->find("Functions that call"), std::string::npos) << name << ": " << *result;
  }
}

TEST(OwnerMemberCalls, AGoMethodIsTheOneItsReceiverNames) {
  // A Go method lies beside its type, not inside it: its receiver says
  // whose it is.
  nav_testing::NavFixture project(nav_testing::ProjectFiles{
      {"srv/server.go",
       "package srv\n"
       "\n"
       "type Server struct{}\n"
       "type Client struct{}\n"
       "\n"
       "func (s *Server) Start() int { return helper() }\n"
       "\n"
       "func (c Client) Start() int {\n"
       "\treturn 2\n"
       "}\n"
       "\n"
       "func helper() int { return 1 }\n"}});
  auto server = handlers_core::handle_code_callees(project.state(), {{"name", "Server.Start"}});
  ASSERT_TRUE(server) << server.error();
  EXPECT_EQ(*server, "Functions called by 'Server.Start':\n- helper (./srv/server.go:12 ← called at :6)");
  auto client = handlers_core::handle_code_callees(project.state(), {{"name", "Client.Start"}});
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ(*client, "'Client.Start' doesn't call any tracked functions");
  auto code = handlers_core::handle_code_get(project.state(), {{"name", "Client.Start"}});
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, "// File: ./srv/server.go:8-10\n\n   8 | func (c Client) Start() int {\n   9 | \treturn 2\n  10 | }");
}

// A Ruby class or module written qualified (`class Gem::StreamUI`) is its
// methods' owner by its last name or its whole one, and Ruby's own
// `Owner#method` names the method too.
TEST(OwnerMemberCalls, ARubyMethodIsItsQualifiedClasssOrModules) {
  nav_testing::NavFixture project(nav_testing::ProjectFiles{
      {"lib/gem/ui.rb",
       "module Gem::UserInteraction\n"
       "  def say(statement = '')\n"
       "    statement\n"
       "  end\n"
       "end\n"
       "\n"
       "class Gem::StreamUI\n"
       "  def say(statement = \"\")\n"
       "    @outs.puts statement\n"
       "  end\n"
       "end\n"}});
  const Case codes[] = {
      {{{"name", "StreamUI.say"}}, "// File: ./lib/gem/ui.rb:8-10\n\n   8 |   def say(statement = \"\")\n"
                                   "   9 |     @outs.puts statement\n  10 |   end"},
      {{{"name", "Gem::StreamUI#say"}}, "// File: ./lib/gem/ui.rb:8-10\n\n   8 |   def say(statement = \"\")\n"
                                        "   9 |     @outs.puts statement\n  10 |   end"},
      {{{"name", "Gem::UserInteraction.say"}},
       "// File: ./lib/gem/ui.rb:2-4\n\n   2 |   def say(statement = '')\n   3 |     statement\n   4 |   end"},
  };
  for (const Case& c : codes) {
    auto result = handlers_core::handle_code_get(project.state(), c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
}

// A Rust method of an inherent impl has no node around it (the impl block
// is none), one of a trait's impl a node named after the impl: either is
// its self type's, as `Type::method` and `Type.method` name it.
TEST(OwnerMemberCalls, ARustMethodIsItsImplBlocksType) {
  nav_testing::NavFixture project(nav_testing::ProjectFiles{
      {"src/units.rs",
       "pub struct Meters(pub f64);\n"
       "pub struct Seconds(pub f64);\n"
       "\n"
       "impl Meters {\n"
       "    pub fn value(&self) -> f64 {\n"
       "        helper(self.0)\n"
       "    }\n"
       "}\n"
       "\n"
       "impl<'a> std::fmt::Display for &'a Seconds where Seconds: Sized {\n"
       "    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result { Ok(()) }\n"
       "}\n"
       "\n"
       "impl Seconds {\n"
       "    /// The raw count; `{` in a comment and \"}\" in a string are no block.\n"
       "    pub fn value(&self) -> f64 {\n"
       "        let _s = \"}\";\n"
       "        self.0\n"
       "    }\n"
       "}\n"
       "\n"
       "fn helper(x: f64) -> f64 { x }\n"}});
  auto meters = handlers_core::handle_code_callees(project.state(), {{"name", "Meters::value"}});
  ASSERT_TRUE(meters) << meters.error();
  EXPECT_EQ(*meters, "Functions called by 'Meters::value':\n- helper (./src/units.rs:22 \u2190 called at :6)");
  struct Case {
    const char* name;
    const char* first_line;
  };
  for (const Case& c : {Case{"Seconds::value", "// File: ./src/units.rs:16-19"}, Case{"Seconds.value", "// File: ./src/units.rs:16-19"},
                        Case{"Seconds::fmt", "// File: ./src/units.rs:11-11"}, Case{"Meters.value", "// File: ./src/units.rs:5-7"}}) {
    auto code = handlers_core::handle_code_get(project.state(), {{"name", c.name}});
    ASSERT_TRUE(code) << code.error();
    EXPECT_TRUE(code->starts_with(c.first_line)) << c.name << ": " << *code;
  }
  auto found = handlers_core::handle_code_search(project.state(), {{"query", "Seconds::value"}});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "Found 1 matches for 'Seconds::value':\n  value (method) ./src/units.rs:16\n");
  auto none = handlers_core::handle_code_get(project.state(), {{"name", "Minutes::value"}});
  ASSERT_TRUE(none) << none.error();
  EXPECT_NE(none->find("not found"), std::string::npos) << *none;
}

}  // namespace

// Two outer classes each nest a class of one name (Java's `Client.State`
// and `Server.State`, each method stored under its own name): the dotted
// path names which, so callers and source answer for that one alone; the
// nested class's name by itself still lists both to pick from.
class NestedOwnerProject : public nav_testing::CallGraphProject {
 public:
  NestedOwnerProject() {
    for (const char* outer : {"Client", "Server"}) {
      const std::string file = fmt::format("./src/p/{}.java", outer);
      const std::string state = fmt::format("{}_state", outer);
      const std::string set = fmt::format("{}_set", outer);
      write(file.substr(2), fmt::format("package p;\npublic class {} {{\n  public static class State {{\n"
                                        "    public void set(int v) {{}}\n  }}\n}}\n",
                                        outer));
      EXPECT_TRUE(backend().put_graph({file,
                                       {node(outer, outer, "CLASS", file.c_str(), 1, 5),
                                        node(state.c_str(), "State", "CLASS", file.c_str(), 2, 4),
                                        node(set.c_str(), "set", "METHOD", file.c_str(), 3, 3)},
                                       {}}));
    }
    EXPECT_TRUE(backend().put_graph({"./src/p/User.java",
                                     {node("user", "User", "CLASS", "./src/p/User.java", 1, 4),
                                      node("on_client", "onClient", "METHOD", "./src/p/User.java", 2, 2),
                                      node("on_server", "onServer", "METHOD", "./src/p/User.java", 3, 3)},
                                     {call_edge("on_client", "Client_set", "set", 3),
                                      call_edge("on_server", "Server_set", "set", 4)}}));
    backend::bump_graph_generation();
  }
};

TEST(OwnerMemberCalls, ANestedClassIsTheOneItsOuterClassNames) {
  NestedOwnerProject project;
  const Case callers[] = {
      {{{"name", "Client.State.set"}},
       "Functions that call 'Client.State.set':\n- onClient (./src/p/User.java:3 → calls at :3)"},
      {{{"name", "p.Server.State.set"}},
       "Functions that call 'p.Server.State.set':\n- onServer (./src/p/User.java:4 → calls at :4)"},
  };
  for (const Case& c : callers) {
    auto result = handlers_core::handle_code_callers(project.state(), c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
  auto code = handlers_core::handle_code_get(project.state(), {{"name", "Server.State.set"}});
  ASSERT_TRUE(code) << code.error();
  EXPECT_NE(code->find("// File: ./src/p/Server.java:4-4"), std::string::npos) << *code;
  for (const char* name : {"State.set", "Other.State.set"}) {
    auto listing = handlers_core::handle_code_callers(project.state(), {{"name", name}});
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_NE(listing->find("is ambiguous: 2 types named State"), std::string::npos) << name << ": " << *listing;
  }
}
