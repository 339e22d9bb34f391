// Literate Haskell (`.lhs`) as the grammar can read it.
#pragma once

#include <string>
#include <string_view>

namespace parser {

// The code of a literate Haskell file at the offsets it is written at: a
// Bird-track line (`> f x = x`) loses its `>`, the lines between
// `\begin{code}` and `\end{code}` stay, and every other character of the
// prose becomes a space, so that the grammar reads the program GHC
// compiles and every row and column stays the file's.
std::string haskell_literate_code(std::string_view source);

}  // namespace parser
