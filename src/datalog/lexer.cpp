// Tokeniser for the Datalog dialect.
#include "datalog/lexer.h"

#include "base/text.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

namespace datalog {

namespace {

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  base::Result<std::vector<Token>> run() {
    std::vector<Token> tokens;
    while (true) {
      if (auto skipped = skip_space(); !skipped) return std::unexpected(skipped.error());
      if (i_ >= s_.size()) break;
      auto token = next();
      if (!token) return std::unexpected(token.error());
      tokens.push_back(std::move(*token));
    }
    Token end;
    end.pos = s_.size();
    tokens.push_back(end);
    return tokens;
  }

 private:
  base::Status skip_space() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++i_;
      } else if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        std::size_t start = i_;
        auto close = s_.find("*/", i_ + 2);
        if (close == std::string_view::npos) return std::unexpected(syntax_error(start, "unterminated comment"));
        i_ = close + 2;
      } else {
        break;
      }
    }
    return {};
  }

  base::Result<Token> next() {
    Token t;
    t.pos = i_;
    char c = s_[i_];
    if (is_ident_start(c)) {
      std::size_t start = i_;
      while (i_ < s_.size() && is_ident_char(s_[i_])) ++i_;
      t.kind = TokenKind::Ident;
      t.text = std::string(s_.substr(start, i_ - start));
      return t;
    }
    if (c == '$') {
      ++i_;
      std::size_t start = i_;
      while (i_ < s_.size() && is_ident_char(s_[i_])) ++i_;
      if (i_ == start) return std::unexpected(syntax_error(t.pos, "expected a parameter name after '$'"));
      t.kind = TokenKind::Param;
      t.text = std::string(s_.substr(start, i_ - start));
      return t;
    }
    if (is_digit(c)) return number(t);
    if (c == '"' || c == '\'') return string(t, c);
    static const char* two[] = {":=", "::", "<-", "=>", "==", "!=", "<=", ">=", "++", "&&", "||"};
    for (const char* op : two) {
      if (s_.substr(i_, 2) == op) {
        i_ += 2;
        t.kind = TokenKind::Punct;
        t.text = op;
        return t;
      }
    }
    static const std::string_view one = "[]{}(),:=<>+-*/%!?;";
    if (one.find(c) != std::string_view::npos) {
      ++i_;
      t.kind = TokenKind::Punct;
      t.text = std::string(1, c);
      return t;
    }
    return std::unexpected(syntax_error(t.pos, "unexpected character"));
  }

  base::Result<Token> number(Token t) {
    std::size_t start = i_;
    bool is_float = false;
    while (i_ < s_.size() && (is_digit(s_[i_]) || s_[i_] == '_')) ++i_;
    if (i_ + 1 < s_.size() && s_[i_] == '.' && is_digit(s_[i_ + 1])) {
      is_float = true;
      ++i_;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      std::size_t save = i_;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ < s_.size() && is_digit(s_[i_])) {
        is_float = true;
        while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      } else {
        i_ = save;
      }
    }
    std::string text;
    for (char ch : s_.substr(start, i_ - start))
      if (ch != '_') text += ch;
    if (i_ < s_.size() && is_ident_start(s_[i_])) return std::unexpected(syntax_error(t.pos, "malformed number"));
    if (is_float) {
      errno = 0;
      char* end = nullptr;
      double d = std::strtod(text.c_str(), &end);
      t.kind = TokenKind::Float;
      t.value = Value(d);
    } else {
      std::int64_t n = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || ptr != text.data() + text.size())
        return std::unexpected(syntax_error(t.pos, "integer out of range"));
      t.kind = TokenKind::Int;
      t.value = Value(n);
    }
    t.text = std::move(text);
    return t;
  }

  base::Result<Token> string(Token t, char quote) {
    ++i_;
    std::string out;
    while (true) {
      if (i_ >= s_.size()) return std::unexpected(syntax_error(t.pos, "unterminated string"));
      char c = s_[i_];
      if (c == quote) {
        ++i_;
        break;
      }
      if (c != '\\') {
        out += c;
        ++i_;
        continue;
      }
      std::size_t escape_pos = i_;
      if (i_ + 1 >= s_.size()) return std::unexpected(syntax_error(t.pos, "unterminated string"));
      char e = s_[i_ + 1];
      i_ += 2;
      switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case '/': out += '/'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          auto cp = hex4(escape_pos);
          if (!cp) return std::unexpected(cp.error());
          unsigned code = *cp;
          if (code >= 0xD800 && code < 0xDC00 && s_.substr(i_, 2) == "\\u") {
            std::size_t low_pos = i_;
            i_ += 2;
            auto low = hex4(low_pos);
            if (!low) return std::unexpected(low.error());
            if (*low >= 0xDC00 && *low < 0xE000) code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            else return std::unexpected(syntax_error(escape_pos, "invalid surrogate pair in string escape"));
          } else if (code >= 0xD800 && code < 0xE000) {
            return std::unexpected(syntax_error(escape_pos, "invalid surrogate in string escape"));
          }
          base::append_utf8(out, static_cast<char32_t>(code));
          break;
        }
        default:
          return std::unexpected(syntax_error(escape_pos, "invalid escape in string"));
      }
    }
    t.kind = TokenKind::String;
    t.value = Value(std::move(out));
    return t;
  }

  // Reads four hex digits at i_ (just after "\u").
  base::Result<unsigned> hex4(std::size_t escape_pos) {
    if (i_ + 4 > s_.size()) return std::unexpected(syntax_error(escape_pos, "invalid \\u escape in string"));
    unsigned code = 0;
    for (int k = 0; k < 4; ++k) {
      int h = hex_digit(s_[i_ + k]);
      if (h < 0) return std::unexpected(syntax_error(escape_pos, "invalid \\u escape in string"));
      code = code * 16 + static_cast<unsigned>(h);
    }
    i_ += 4;
    return code;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

base::Error syntax_error(std::size_t pos, std::string_view detail) {
  return base::Error(fmt::format("Syntax error at {}. {}", pos, detail));
}

base::Result<std::vector<Token>> tokenize(std::string_view script) { return Lexer(script).run(); }

}  // namespace datalog
