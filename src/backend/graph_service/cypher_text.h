// Pieces of Cypher statement text that are not quoted literals: labels and
// numbers. Text values go through `backend::quote_literal` instead. Pure;
// safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace backend {

// A node label or relationship type as written into a statement: unchanged
// when it is a plain identifier (the node kinds and relation names all
// are), otherwise in backticks with backticks doubled, so that a kind never
// seen before cannot change what the statement does.
std::string cypher_label(std::string_view label);

// The shortest decimal text that reads back to the same double, without
// an exponent (1.0 as "1", 0.85 as "0.85").
std::string cypher_decimal(double value);

}  // namespace backend
