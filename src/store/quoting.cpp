// Escaping and cleaning of text values for scripts and row imports.
#include "store/quoting.h"

#include <algorithm>

namespace datalog_store {

namespace {

// Turns raw text into a form that can stand inside a script's quotes or in a stored cell. The two
// script quoters share one byte test: text that passes it whole comes back as a view of the input,
// anything else is rebuilt into an owned string. The line-keeping quoter hands the runs between
// breaks to the plain one, so both escape alike.
bool needs_no_quoting(unsigned char byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; }

}  // namespace

QuotedText quote_string(std::string_view text) {
  // Empty text passes and is borrowed; a single non-ASCII byte forces a copy, although it comes
  // out unchanged.
  if (std::all_of(text.begin(), text.end(), [](char c) { return needs_no_quoting(static_cast<unsigned char>(c)); }))
    return QuotedText(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) out += ' ';
    else if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\u0022";
    else out += c;  // bytes of non-ASCII characters pass through unchanged
  }
  return QuotedText(std::move(out));
}

QuotedText quote_text_keeping_lines(std::string_view text) {
  if (text.find_first_of("\n\r\t") == std::string_view::npos) return quote_string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t at = text.find_first_of("\n\r\t", from);
    // Two breaks in a row give an empty run, which adds nothing.
    const std::string_view run = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    out += quote_string(run).view();
    if (at == std::string_view::npos) break;
    out += text[at] == '\n' ? "\\n" : text[at] == '\r' ? "\\r" : "\\t";
    from = at + 1;
  }
  return QuotedText(std::move(out));
}

std::string escape_double_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string text_value(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

}  // namespace datalog_store
