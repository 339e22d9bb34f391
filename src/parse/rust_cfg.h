// Whether a Rust `#[cfg(..)]` can hold in an ordinary build of the crate
// (`cargo build` or `cargo test`, with whatever features and target): a
// flag only a special build passes (`--cfg loom`, miri's, docs.rs's) is
// off there, so an item under `cfg(all(loom, test))` is never the one
// built beside its `cfg(not(all(loom, test)))` twin. A flag a build
// script may set stays open. Pure over the text.
#pragma once

#include <string_view>

#include "parse/rust_features.h"

namespace parser {

// False when no ordinary build meets the predicate of the attribute
// `attribute` (`#[cfg(miri)]`, `#[cfg(all(test, loom))]`); true when it
// is no `cfg`, or some build may meet it (features, targets, `test`, a
// build script's flag, a predicate it cannot read). With the crate's
// `features`, a `feature = ".."` the manifest declares is settled as its
// default build has it. An inner attribute (`#![cfg(..)]`) reads as
// an outer one.
bool rust_cfg_may_hold(std::string_view attribute, const RustFeatures* features = nullptr);

}  // namespace parser
