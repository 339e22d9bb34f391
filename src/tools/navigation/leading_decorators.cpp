// Decorator lines above a definition; see leading_decorators.h.
#include "tools/navigation/leading_decorators.h"

#include <optional>
#include <vector>

#include "base/text.h"
#include "parse/call_rules.h"
#include "tools/navigation/rows_above.h"

namespace handlers_core {
namespace {

// How a language writes the decorators that stand outside its definition
// nodes: the text a decorator line starts with and its line comment.
struct DecoratorSyntax {
  parser::Language language;
  std::string_view opener;
  std::string_view line_comment;
};

constexpr DecoratorSyntax kDecoratorSyntax[] = {
    {parser::Language::Python, "@", "#"},
    // A class member's decorators stand beside it in the class body (a
    // class's own are inside its node already).
    {parser::Language::JavaScript, "@", "//"},
    {parser::Language::TypeScript, "@", "//"},
    {parser::Language::Tsx, "@", "//"},
    {parser::Language::Dart, "@", "//"},
    // Attributes (`#[derive(Debug)]`, `#[test]`) are items of their own.
    {parser::Language::Rust, "#[", "//"},
    // A template's parameter list (`template <typename Mutex>` above an
    // out-of-class member) wraps the definition's node; a header of either
    // grammar may hold one (a `.h` path names no language apart).
    {parser::Language::Cpp, "template", "//"},
    {parser::Language::C, "template", "//"},
};

const DecoratorSyntax* decorator_syntax(std::string_view path) {
  const parser::Language language = parser::language_of_path(path);
  for (const DecoratorSyntax& syntax : kDecoratorSyntax)
    if (syntax.language == language) return &syntax;
  return nullptr;
}

// Opening minus closing brackets of a line, outside its string literals
// and its comment: a decorator whose arguments span lines balances only
// over all of them.
int bracket_balance(std::string_view line, std::string_view line_comment) {
  int balance = 0;
  base::code_before_comment(line, line_comment, [&](char c) {
    if (c == '(' || c == '[' || c == '{') ++balance;
    else if (c == ')' || c == ']' || c == '}') --balance;
  });
  return balance;
}

// The same for a template head, whose parameter list is in angle brackets
// and may span lines (`template <typename T,\n enable_if_t<..., int> = 0>`):
// an arrow (`->`) and a comparison (`<=`, `>=`) are no brackets.
int template_head_balance(std::string_view line, std::string_view line_comment) {
  int balance = 0;
  char previous = 0;
  base::code_before_comment(line, line_comment, [&](char c) {
    if (c == '(' || c == '[' || c == '{' || c == '<') ++balance;
    else if (c == ')' || c == ']' || c == '}' || (c == '>' && previous != '-')) --balance;
    else if (c == '=' && (previous == '<' || previous == '>')) balance += previous == '<' ? -1 : 1;
    previous = c;
  });
  return balance;
}

// A decorator's arguments rarely run this long; past it the scan gives up
// rather than read a whole file upwards.
constexpr std::uint64_t kMostRowsPerDecorator = 60;

}  // namespace

std::uint64_t first_decorator_row(std::string_view path, std::string_view content, std::uint64_t definition_row) {
  const DecoratorSyntax* syntax = decorator_syntax(path);
  if (syntax == nullptr || definition_row == 0) return definition_row;
  const std::vector<std::string_view> rows = leading_rows(content, definition_row);
  if (rows.size() < definition_row) return definition_row;
  std::uint64_t first = definition_row;
  // Rows above `first` that are comments, taken only once a decorator
  // stands above them.
  std::uint64_t below = first;
  while (below > 0) {
    const std::string_view text = base::trim_white_space(rows[below - 1]);
    if (text.starts_with(syntax->line_comment)) {
      --below;
      continue;
    }
    // The decorator ending on row below - 1: the nearest row above whose
    // text opens a decorator and from which the brackets balance.
    const std::optional<std::uint64_t> opener = balanced_opener_above(
        rows, below, kMostRowsPerDecorator,
        [&](std::string_view line) {
          return syntax->opener == "template" ? template_head_balance(line, syntax->line_comment)
                                              : bracket_balance(line, syntax->line_comment);
        },
        [&](std::string_view line) { return base::trim_white_space(line).starts_with(syntax->opener); });
    if (!opener) break;
    first = below = *opener;
  }
  return first;
}

}  // namespace handlers_core
