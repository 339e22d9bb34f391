// Python functions declared with `typing.overload` stubs. Every stub is a
// `def` of the name with a `...` body, and they come before the one `def`
// that runs; a reader asking for the function wants that one, the stubs
// being its typed signatures. Pure: reads only the text it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace handlers_core {

// Whether the Python `def` on zero-based row `definition_row` of the text
// carries an `@overload` decorator (`@overload`, `@typing.overload`,
// `@typing_extensions.overload`, any module's `overload`).
bool is_overload_stub(std::string_view path, std::string_view content, std::uint64_t definition_row);

// For an overload stub on `stub_row`, the index in `namesake_rows` (the
// zero-based `def` rows of the same name in the same file) of the
// implementation: the first `def` below the stub that is no stub itself
// and stands in the stub's own scope (the same class or function body or
// the module; a branch of an `if TYPE_CHECKING:` or `try` around the stubs
// included). None when the stub is none or no such `def` follows (a
// Protocol's or a `.pyi` file's stubs have no implementation).
std::optional<std::size_t> overload_implementation(std::string_view path, std::string_view content,
                                                   std::uint64_t stub_row, std::span<const std::uint64_t> namesake_rows);

}  // namespace handlers_core
