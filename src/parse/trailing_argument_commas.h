// A comma right before the ")" that closes an argument list: Linux's
// sound codecs declare their gain tables as `static const
// DECLARE_TLV_DB_RANGE(name, 0, 1, TLV_DB_SCALE_ITEM(-9000, 600, 0),\n);`.
// The preprocessor takes the empty last argument; the grammar knows no
// such list, and its recovery from the error takes the function below the
// declaration along (the function is lost). No C or C++ list is valid
// with a comma there, so blanking it changes nothing the grammar read
// right. Blanks keep every byte offset, row and column.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with each code comma followed by nothing but white space and
// comments before a ")" turned into a space; commas inside a directive,
// a comment or a literal are kept. None when nothing is blanked.
std::optional<std::string> blank_trailing_argument_commas(std::string_view source);

}  // namespace parser
