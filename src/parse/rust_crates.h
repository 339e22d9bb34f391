// Which crate of a Cargo package a Rust source belongs to, by its path
// alone: each file of `tests/`, `examples/` and `benches/` (and each
// `src/bin/` program) is a crate of its own that sees only itself, the
// helper modules of its folder (`tests/common/mod.rs`) and the package's
// library; the library sees none of them. Pure functions on project paths.
#pragma once

#include <string_view>

namespace parser {

// True when code in `caller` can never name anything `candidate` defines:
// two integration tests (or examples, benches, programs) of one package,
// or the library and one of those. Files of other packages of a workspace
// may depend on each other, so they are never apart.
bool rust_crates_apart(std::string_view caller, std::string_view candidate);

}  // namespace parser
