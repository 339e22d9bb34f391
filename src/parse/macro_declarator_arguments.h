// A file-level table declared through a macro standing in for its
// declarator: `static const DECLARE_TLV_DB_RANGE(mic_gain_tlv,\n\t0, 1,
// TLV_DB_SCALE_ITEM(-9000, 600, 0),\n\t...);` (Linux's sound codecs).
// The grammar reads a prototype whose parameters are expressions; past a
// few lines of them its recovery takes the function below along, which is
// lost. Only the arguments after the first (the table's name) are blanked:
// what is left, `static const DECLARE_TLV_DB_RANGE(mic_gain_tlv );`, reads
// as a declaration that defines nothing. Blanks keep every byte offset,
// row and column.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with, for each line that opens at the left margin with
// `static` (and `const`) and then a macro word's call closed by ";", the
// call's arguments from its first top-level comma to its ")" turned into
// spaces (line breaks kept). A call whose arguments read as parameters is
// kept. None when nothing is blanked.
std::optional<std::string> blank_macro_declarator_arguments(std::string_view source);

}  // namespace parser
