// The features a Rust crate's default build turns on, as its `Cargo.toml`
// says: `[features] default = [...]` and what each of those enables in
// turn (`std = ["alloc"]`), an optional dependency named there counting as
// the feature of its name (clap's `vec_map`). Under them an item's
// `#[cfg(feature = "x")]` is settled: of object's `U32` struct beside its
// `U32` alias under the opposite switch, the one `cargo build` compiles.
// Both stay in the graph; the call linker and resolver prefer it.
// Pure over the manifest's text; the caller reads the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/code_records.h"

namespace parser {

struct RustFeatures {
  // What the default build turns on.
  std::unordered_set<std::string> enabled;
  // Every feature the manifest names (its `[features]` keys and optional
  // dependencies): only these are settled off when not enabled, so a name
  // the reading missed stays open as before.
  std::unordered_set<std::string> declared;
  // Set for one file alone: the `mod` item naming it in its parent module's
  // file is one the build leaves out (once_cell's `#[cfg(all(feature =
  // "std", feature = "parking_lot"))] #[path = "imp_pl.rs"] mod imp;`
  // beside the `imp_std.rs` one), so the whole file is.
  bool module_left_out = false;
};

// A `mod name;` item at the top of a file, which names another file: its
// `#[path = ".."]` ("" for none), and whether the default build makes it
// (each `#[cfg(..)]` on it may hold under the features).
struct RustModuleFile {
  std::string name;
  std::string path;
  bool built = true;
};
struct RustModuleFiles {
  // Whether the file's own `#![cfg(..)]` may hold.
  bool file_built = true;
  std::vector<RustModuleFile> declared;
};
// What `source`, a Rust file, says of the module files it declares.
RustModuleFiles read_rust_module_files(std::string_view source, const RustFeatures& features);

// The manifest's features; nullopt when it is no TOML or has no
// `[features]` table nor optional dependency (nothing to settle).
std::optional<RustFeatures> read_cargo_features(std::string_view manifest);

// A left-out item's stored signature ends with this mark, which the
// cross-file resolver reads (as a Go definition's keeps its build line);
// a reader of the signature itself takes rust_declaration's part.
// One that stands in for another crate's item bears the longer mark.
inline constexpr std::string_view kRustLeftOutMark = " // not in the default build";
inline constexpr std::string_view kRustStandInMark = " // not in the default build, which takes another crate's";
inline bool rust_signature_stands_in(std::string_view signature) { return signature.ends_with(kRustStandInMark); }
inline bool rust_signature_left_out(std::string_view signature) {
  return signature.ends_with(kRustLeftOutMark) || rust_signature_stands_in(signature);
}
inline std::string_view rust_declaration(std::string_view signature) {
  if (rust_signature_stands_in(signature)) signature.remove_suffix(kRustStandInMark.size());
  else if (signature.ends_with(kRustLeftOutMark)) signature.remove_suffix(kRustLeftOutMark.size());
  return signature;
}

// Marks each entity of the file that the default build leaves out (an
// item whose `#[cfg(..)]` the features settle false, or one inside such
// an item) as `default_left_out`, and `default_stand_in` inside a module
// standing in for another crate; the entities stay. `root` is the file's
// syntax tree, `source` its text.
void mark_rust_default_left_out(TSNode root, std::string_view source, const RustFeatures& features,
                                std::vector<ParsedEntity>& entities);

}  // namespace parser
