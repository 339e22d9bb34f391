// Traits written inside an item-level invocation of a crate's own macro
// (petgraph's `trait_template! { pub trait IntoNeighbors .. }`), and structs
// and enums written so (`pin_project! { pub struct Fuse<Fut> { .. } }`), are
// read as the items they are, on their own lines; invocations holding
// anything else stay macro calls.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using ::testing::Contains;
using ::testing::Not;

constexpr std::string_view kTemplates = R"(trait_template! {
/// Base graph trait.
pub trait GraphBase {
    @escape [type NodeId]
    @section nodelegate
    type NodeId: Copy;
}
}

GraphBase! {delegate_impl []}

trait_template! {
#[allow(clippy::needless_arbitrary_self_type)]
pub trait NodeIndexable : GraphBase {
    @section self
    fn node_bound(self: &Self) -> usize;
    fn to_index(self: &Self, a: Self::NodeId) -> usize;
    @section nodelegate
    fn ready(&self) -> bool { match self.state() { s @ 1..=3 => s > 1, _ => false } }
}
}

mod inner {
    declare! {
        pub(crate) trait Shown { fn show(&self); }
    }
}

other_crate::declare! { pub trait Foreign { fn far(&self); } }
two! { pub trait A { fn a(&self); } pub trait B { fn b(&self); } }
broken! { pub trait Broken { @section fn half(; } }

fn user<G: NodeIndexable>(g: G) -> usize { g.to_index(g.node_bound()) }
)";

TEST(RustMacroTraits, TraitsInAnInvocationAreReadOnTheirLines) {
  auto file = parse_ok("./src/visit/mod.rs", kTemplates);
  // (Entity rows count from zero, call lines from one.)
  const std::vector<std::string> rows = entity_rows(file);
  EXPECT_THAT(rows, Contains("INTERFACE GraphBase - 2"));
  EXPECT_THAT(rows, Contains("INTERFACE NodeIndexable - 13"));
  EXPECT_THAT(rows, Contains("METHOD to_index NodeIndexable 16"));
  EXPECT_THAT(rows, Contains("INTERFACE Shown - 24"));
  // A default method's body (a pattern's `@` included) is still read.
  EXPECT_THAT(call_rows(file), Contains("ready -> NodeIndexable::state @19"));
  // Another crate's macro, two traits in one invocation and a trait the
  // grammar cannot read stay as they were written.
  for (std::string_view name : {"Foreign", "A", "B", "Broken"}) EXPECT_EQ(find_entity(file, name), nullptr) << name;
  EXPECT_THAT(call_rows(file), Contains("./src/visit/mod.rs -> two! @30"));
  EXPECT_THAT(call_rows(file), Contains("./src/visit/mod.rs -> broken! @31"));
  EXPECT_THAT(call_rows(file), Contains("./src/visit/mod.rs -> other_crate::declare! @29"));
  EXPECT_THAT(call_rows(file), Contains("./src/visit/mod.rs -> GraphBase! @10"));
  EXPECT_THAT(call_rows(file), Not(Contains("./src/visit/mod.rs -> trait_template! @1")));
}

TEST(RustMacroTraits, StructsAndEnumsInAnInvocationAreReadOnTheirLines) {
  constexpr std::string_view kPinned = R"(pin_project! {
    /// A future.
    #[must_use = "futures do nothing"]
    pub struct Fuse<Fut> {
        #[pin]
        inner: Option<Fut>,
    }
}
pin_project! {
    #[project = StateProj]
    enum State<F> {
        Pending { #[pin] f: F },
        Done,
    }
}
bitflags! { pub struct Flags: u32 { const A = 1; } }
)";
  auto file = parse_ok("./src/fuse.rs", kPinned);
  const std::vector<std::string> rows = entity_rows(file);
  EXPECT_THAT(rows, Contains("STRUCT Fuse - 3"));
  EXPECT_THAT(rows, Contains("ENUM State - 10"));
  // (A struct the grammar cannot read, bitflags' `struct Flags: u32`, stays
  // the macro call it was written as.)
  EXPECT_EQ(find_entity(file, "Flags"), nullptr);
  EXPECT_THAT(call_rows(file), Contains("./src/fuse.rs -> bitflags! @16"));
  EXPECT_THAT(call_rows(file), Not(Contains("./src/fuse.rs -> pin_project! @1")));
}

}  // namespace
