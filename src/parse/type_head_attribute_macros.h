// Attribute macros between a C type's keyword and its name: `struct
// __packed uc_fw_blob {`, `union __aligned(8) key {`. The grammar takes the
// macro for the type's name and the real name for a declared variable,
// losing the type's body into error recovery; drivers declare their
// wire-format structures so. Blanks keep every byte offset, row and
// column.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with each run of double-underscore macros (with or without
// arguments; `__attribute__((...))` and the grammar's other names kept)
// after `struct`, `union` or `enum` and before a name and the body's "{"
// turned into spaces; none when the source holds no such run. Nothing
// inside a directive is touched.
std::optional<std::string> blank_type_head_attribute_macros(std::string_view source);

}  // namespace parser
