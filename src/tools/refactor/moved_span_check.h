// Whether the rows the graph gives a declaration still hold it in the
// file's text as it is now. A move cuts those rows out of the file, and a
// rename picks the symbol among others of its name by them; when the file
// was edited after it was indexed (lines added above, the function grown)
// the rows hold other code, and the move would take the user's code with
// it, the rename another symbol or none.
//
// Pure: parses the given text with a parser of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace handlers_refactor {

// Nothing when a declaration named `name` spans the zero-based rows
// `start_row`..`end_row` of `text` (the language taken from `file`), or
// when no grammar reads the file; else the refusal, saying where the file
// has the name now.
std::optional<std::string> stale_declaration_rows(std::string_view file, std::string_view text,
                                                  std::string_view name, std::int64_t start_row,
                                                  std::int64_t end_row);

}  // namespace handlers_refactor
