// The interfaces of Go's standard library that project interfaces embed
// most (`http.Handler` in a router's interface, `io.Closer`, `error`):
// their methods by name, parameter count and result count, so that an
// interface embedding one is no longer one whose satisfiers cannot be
// told. The project holds none of their declarations.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace handlers_core {

struct GoStandardInterface {
  // The import path the embedding file must import for `name`'s package
  // ("" for the predeclared `error`).
  std::string_view import_path;
  std::vector<std::tuple<std::string, std::size_t, std::size_t>> methods;
};

// The interface an embed names as written (`http.Handler`, `io.ReadCloser`,
// `error`), or in lower case with `folded` (`fs.file`, as a node id keeps
// a struct's embedded field); nullopt for any other.
std::optional<GoStandardInterface> go_standard_interface(std::string_view written, bool folded = false);

}  // namespace handlers_core
