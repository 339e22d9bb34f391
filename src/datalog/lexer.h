// Splits a script into tokens with their byte positions.
//
// Strings are decoded here (escapes resolved); numbers are parsed here. A
// malformed token is reported as "Syntax error at N. <what>" where N is the
// byte offset of the token's start, which callers parse back out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "datalog/value.h"

namespace datalog {

enum class TokenKind {
  Ident,    // code_node, not, or, default
  Param,    // $name (text holds the name without '$')
  String,   // value holds the decoded text
  Int,
  Float,
  Punct,    // text holds the operator: [ ] { } ( ) , : :: := <- => = == != < <= > >= + - * / % ! ? ; ++ && ||
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  Value value;
  std::size_t pos = 0;

  bool is(std::string_view punct) const { return kind == TokenKind::Punct && text == punct; }
  bool is_word(std::string_view word) const { return kind == TokenKind::Ident && text == word; }
};

// Tokenises the whole script; the last token is End at the script's length.
base::Result<std::vector<Token>> tokenize(std::string_view script);

// "Syntax error at <pos>. <detail>"
base::Error syntax_error(std::size_t pos, std::string_view detail);

}  // namespace datalog
