#include "parse/rust_crates.h"

#include <optional>
#include <string>

namespace parser {
namespace {

struct CrateOf {
  std::string_view package;  // the path up to the crate folder's parent ("./crates/x/")
  std::string_view kind;     // "src", "bin", "tests", "examples" or "benches"
  std::string_view unit;     // the crate's own name within its kind ("" for the library)
  bool shared = false;       // a helper module folder of tests/, examples/ or benches/
};

// The first folder named like a crate folder decides (`crates/x/src/..`);
// a path with none is no crate's that the rule knows.
std::optional<CrateOf> crate_of(std::string_view path) {
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view folder = path.substr(start, slash - start);
    const std::string_view rest = path.substr(slash + 1);
    if (folder == "src") {
      // `src/bin/name.rs` and `src/bin/name/main.rs` are programs; the
      // rest of src/ (main.rs with the library) is treated as one crate.
      if (rest.starts_with("bin/")) {
        std::string_view program = rest.substr(4);
        const std::size_t end = program.find('/');
        const bool folder_program = end != std::string_view::npos;
        program = folder_program ? program.substr(0, end) : program.substr(0, program.rfind(".rs"));
        return CrateOf{path.substr(0, start), "bin", program};
      }
      return CrateOf{path.substr(0, start), "src", {}};
    }
    if (folder == "tests" || folder == "examples" || folder == "benches") {
      const std::size_t end = rest.find('/');
      if (end == std::string_view::npos) return CrateOf{path.substr(0, start), folder, rest.substr(0, rest.rfind(".rs"))};
      // A folder there holds modules the crates beside it declare
      // (`mod common;`), or, for examples, a program of several files
      // (`examples/name/main.rs`): either way shared with that folder's crates.
      return CrateOf{path.substr(0, start), folder, rest.substr(0, end), true};
    }
    start = slash + 1;
  }
  return std::nullopt;
}

}  // namespace

bool rust_crates_apart(std::string_view caller, std::string_view candidate) {
  const std::optional<CrateOf> from = crate_of(caller);
  const std::optional<CrateOf> to = crate_of(candidate);
  if (!from || !to || from->package != to->package) return false;
  if (to->kind == "src") return false;  // the library: every crate of the package sees it
  if (from->kind != to->kind) return true;
  if (from->unit == to->unit) return false;
  // A crate sees its folder's helper modules; a helper sees the crates'
  // items only as much as they are one program, which is no rule to lean on.
  return !(to->shared || from->shared);
}

}  // namespace parser
