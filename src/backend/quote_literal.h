// Escaping of text values for Cypher statements: every text placed between
// single quotes in a graph-service statement goes through quote_literal, so
// no value from source code or from a caller can end the literal early.
// Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace backend {

// Backslash, single quote, line feed, carriage return and tab become
// backslash sequences (backslashes first, so inserted ones are not doubled);
// nothing else changes and no quotes are added.
std::string quote_literal(std::string_view text);

}  // namespace backend
