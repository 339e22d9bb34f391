// Traits a crate writes inside an invocation of one of its own macros, at
// item level:
//
//     trait_template! {
//     /// Access to the neighbors of each node
//     pub trait IntoNeighbors : GraphRef {
//         @section type
//         type Neighbors: Iterator<Item=Self::NodeId>;
//         @section self
//         fn neighbors(self, a: Self::NodeId) -> Self::Neighbors;
//     }
//     }
//
// A struct or enum written so is read alike: futures-util declares each of
// its combinators inside `pin_project! { pub struct Fuse<Fut> { #[pin]
// inner: Option<Fut> } }`, which writes the struct out as given beside its
// projection, and `Abortable::new(..)` of such a struct had no target.
//
// The macro writes the trait out as given (petgraph declares every graph
// trait of its `visit` module so, to derive delegating impls from the same
// text), and the compiler places the trait and its methods on those lines.
// The grammar keeps the invocation as a tree of tokens, so the trait was
// unknown and every call on a value bound by it had no target. Such an
// invocation is read as the trait it holds: the macro's name and its
// braces are blanked, and so are the markers the macro strips (`@section
// type`, `@escape [type NodeId]`), in place (same offsets and lines). Each
// trait is kept only when the grammar reads it, whole and without error,
// as a trait; any other invocation stays as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "parse/language.h"
#include "parse/parse_source_file.h"
#include "parse/parse_time_limit.h"

namespace parser {

// `tree`, made of a Rust `source`: when an item-level macro invocation in
// braces holds one trait, struct or enum and nothing else, the source with
// such invocations read as their items is parsed, and that tree replaces
// it; `rewritten` then keeps its text.
void read_rust_macro_traits(TSParser* parser, Language language, std::string_view source, SyntaxTree& tree,
                            std::optional<std::string>& rewritten, ParseDeadline& deadline);

}  // namespace parser
