// The Rust walker on a small service module: impl blocks as parents, trait
// implementations as inheritance, the three contexts of calls and the
// shortening of path callees.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <map>

#include "parse/file_graph.h"
#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using ::testing::ElementsAre;

constexpr std::string_view kService = R"(use std::io;
use crate::repo::{Repo, User};

const LIMIT: usize = compute_limit();

pub struct Point { x: i32 }

enum Shape { Circle, Square }

impl Display for Point {
    fn fmt(&self) {
        self.render();
        self.repo.save(x);
    }
}

impl Point {
    fn new() -> Self {
        let helper = |v| transform(v);
        Self::new_raw();
        Vec::new();
        util::parse();
        foo::Bar::baz();
        std::fs::read_to_string(p);
        core::mem::swap(a, b);
        client.get(url).send();
        println!(msg);
        fn inner() { nested(); }
        Self::default()
    }
}

impl<T> From<T> for Wrapper<T> {}

trait Greeter { fn hello() {} }

fn main() {
    self.render();
    Point::new();
}
mod util;
mod foo;
)";

TEST(RustWalker, ServiceModuleEntities) {
  auto file = parse_ok("./src/lib.rs", kService);
  EXPECT_EQ(file.language, parser::Language::Rust);
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./src/lib.rs - 0", "STRUCT Point - 5", "ENUM Shape - 7",
                          "TYPE Point::impl::Display Point 9", "METHOD fmt Point 10", "METHOD new Point 17",
                          "FUNCTION inner - 27", "TYPE Wrapper<T>::impl::From<T> Wrapper 32",
                          "INTERFACE Greeter - 34", "METHOD hello Greeter 34", "FUNCTION main - 36"));
  EXPECT_THAT(file.imports, ElementsAre("use std::io;", "use crate::repo::{Repo, User};"));
  const auto* display = find_entity(file, "Point::impl::Display");
  ASSERT_NE(display, nullptr);
  EXPECT_THAT(display->targets, ElementsAre("Display"));
  EXPECT_EQ(display->end_line, 14u);
}

TEST(RustWalker, CallersAndCallees) {
  auto file = parse_ok("./src/lib.rs", kService);
  EXPECT_THAT(call_rows(file),
              ElementsAre("./src/lib.rs -> compute_limit @4",  // a top-level initialiser
                          "fmt -> Point::render @12", "fmt -> Point::repo.save @13",
                          "new -> transform @19",  // a closure calls as its function
                          "new -> Point::new_raw @20", "new -> Vec::new @21", "new -> parse @22",
                          "new -> foo::Bar::baz @23",  // the module names which `Bar`
                          "new -> std::fs::read_to_string @24",
                          "new -> core::mem::swap @25", "new -> client.get(url).send @26", "new -> client.get @26",
                          "new -> println! @27",
                          // a fn nested in a method is no method, but self still names the impl's type
                          "inner -> nested @28", "new -> Point::default @29",
                          "main -> self.render @38", "main -> Point::new @39"));
  EXPECT_THAT(file.calls[3].arguments, ElementsAre("v"));
  EXPECT_TRUE(file.calls[12].arguments.empty());  // println!(msg)
  EXPECT_THAT(file.calls[1].arguments, ElementsAre());
  EXPECT_THAT(file.calls[2].arguments, ElementsAre("x"));
}

TEST(RustWalker, TraitsAndGenericImpls) {
  // A trait's methods, with a body or without, are its own, and its
  // supertraits its bases; an extern
  // block's signatures are foreign functions, no definitions. An impl of a
  // generic or borrowed type is the declared type's: its methods, self
  // calls and trait link name `Node`, as its struct node does.
  auto file = parse_ok("t.rs",
                       "pub trait Visit: Clone {\n    fn visit(&self);\n    fn twice(&self) { self.visit(); }\n}\n"
                       "extern \"C\" { fn abs(x: i32) -> i32; }\n"
                       "impl<'a, T> fmt::Display for &'a Node<T> {\n    fn fmt(&self) { self.show(); }\n}\n"
                       "impl<T: Clone> crate::tree::Node<T> { fn show(&self) {} }\n");
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE t.rs - 0", "INTERFACE Visit - 0", "TYPE Visit::extends::Clone Visit 0",
                          "METHOD visit Visit 1", "METHOD twice Visit 2",
                          "TYPE &'a Node<T>::impl::fmt::Display Node 5", "METHOD fmt Node 6", "METHOD show Node 8"));
  const auto* display = find_entity(file, "&'a Node<T>::impl::fmt::Display");
  ASSERT_NE(display, nullptr);
  EXPECT_THAT(display->targets, ElementsAre("Display"));
  EXPECT_THAT(call_rows(file), ElementsAre("twice -> Visit::visit @3", "fmt -> Node::show @7"));
}

TEST(RustWalker, CallsInMacroArgumentsAndConstructors) {
  // A macro's arguments are tokens to the grammar, yet the calls written
  // there run: a path, a chain before `.`, a nested macro's. A tuple
  // struct's or variant's constructor (`Some(x)`, `Ast::Empty(s)`) runs
  // no function; a `fn` an item macro declares is no call, nor is an
  // arm's head of a macro that matches tokens (`select!`'s `recv(r) ->`).
  auto file = parse_ok("m.rs",
                       "impl P {\n    fn check(&self, p: &P) {\n"
                       "        assert_eq!(parse(\"a\"), Some(Ast::Empty(span(0))));\n"
                       "        write!(f, \"{}\", self.name(), p.nested(x)\n            .depth())?;\n"
                       "        let v = Point(1, 2);\n"
                       "        vec![m::build(), format!(\"{}\", v.len())];\n"
                       "        define! { fn made() {} }\n"
                       "        select! { recv(r) -> msg => drop(msg), send(s, 1) -> res => {}, default() => done() }\n"
                       "    }\n}\n");
  EXPECT_THAT(call_rows(file),
              ElementsAre("check -> assert_eq! @3", "check -> parse @3", "check -> span @3", "check -> write! @4",
                          "check -> P::name @4", "check -> p.nested @4", "check -> p.nested(x).depth @4",
                          "check -> vec! @7", "check -> build @7", "check -> v.len @7", "check -> define! @8",
                          "check -> select! @9", "check -> drop @9", "check -> done @9"));
}

TEST(RustWalker, StructFieldsKeepTheirTypes) {
  // A named field's type, through references, is what `self.field.method()`
  // is called on; a tuple's or array's says nothing. An outer Box, Rc or
  // Arc is kept around what it holds (its own impls answer `clone` and
  // `cmp`), one inside another once; a pointer to a trait object keeps
  // the trait (`Box<Visit>` of `Box<dyn Visit>`: its methods, or the
  // crate's impl for the pointer, run), a slice says nothing. A tuple
  // struct's fields are named by
  // their places. A type named through a module keeps its path (another
  // module's type), and a generic type its arguments (what a guard or
  // cell of it derefs to).
  auto file = parse_ok("f.rs", "struct S<'a> {\n    set: IntervalSet<u8>,\n    p: &'a mut Parser<'a>,\n"
                               "    b: Box<ast::Node>,\n    t: (u8, u8),\n    n: usize,\n    r: Rc<RefCell<Inner>>,\n"
                               "    a: &'a Arc<Box<Shared>>,\n    d: Box<dyn Visit>,\n    s: Box<[u8]>,\n"
                               "    o: Option<Box<Node>>,\n}\nstruct T(u8, Box<Node>);\nstruct Node;\n");
  std::vector<std::string> fields;
  for (const auto& local : file.locals) fields.push_back(local.scope + " " + local.name + " " + local.type);
  EXPECT_THAT(fields, ElementsAre("S self.set IntervalSet<u8>", "S self.p Parser<'a>", "S self.b Box<ast::Node>",
                                  "S self.n usize", "S self.r Rc<RefCell<Inner>>", "S self.a Arc<Shared>",
                                  "S self.d Box<Visit>", "S self.o Option<Box<Node>>", "T self.0 u8", "T self.1 Box<Node>"));
  // The struct's node keeps them, with an entry saying the pointers are
  // kept (a list an older store wrote has none).
  std::map<std::string, std::string> kept;
  for (const parser::CodeNode& node : graph::build_file_graph(file).nodes)
    if (node.return_type && !node.return_type->empty()) kept[node.name] = *node.return_type;
  EXPECT_EQ(kept["T"], "0 u8;1 Box<Node>;<pointers> kept");
  // A field's Box names the type it holds as one the struct uses, never
  // Box itself.
  std::vector<std::string> uses;
  for (const parser::CodeEdge& edge : graph::build_file_graph(parse_ok("g.rs", "struct T(Box<Node>);\nstruct Node;\n")).edges)
    if (edge.relation == parser::EdgeRelation::UsesType) uses.push_back(edge.target_name.value_or(edge.target));
  EXPECT_THAT(uses, ElementsAre("Node"));
}

TEST(RustWalker, TypeArgumentsOfAPathNameNoSegment) {
  // `make_hasher::<K, V, S>(..)` calls make_hasher, never a function named
  // by its type arguments; `Vec::<u8>::new()` is Vec's new.
  auto file = parse_ok("./src/map.rs", "fn a() {\n    make_hasher::<K, V, S>(&h);\n    Vec::<u8>::new();\n"
                                       "    raw::Table::<T>::with_capacity(4);\n}\nmod raw;\n");
  std::vector<std::string> callees;
  for (const auto& call : file.calls) callees.push_back(call.callee);
  EXPECT_THAT(callees, ElementsAre("make_hasher", "Vec::new", "raw::Table::with_capacity"));
}

TEST(RustWalker, UppercaseAndMalformedInput) {
  // A non-ASCII capital marks a type segment as well (its module kept,
  // a plain function's dropped); broken input still yields what parsed.
  auto file = parse_ok("u.rs", "mod outer; fn a() { modul::Ärger::neu(); outer::inner::f(); }\nfn broken( { x(\nfn b() { y(); }\n");
  ASSERT_GE(file.calls.size(), 2u);
  EXPECT_EQ(file.calls[0].callee, "modul::Ärger::neu");
  EXPECT_EQ(file.calls[1].callee, "f");
  EXPECT_NE(find_entity(file, "a"), nullptr);
}

}  // namespace
