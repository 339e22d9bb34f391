/*
 * Retries a C# parse that has errors on copies of the source in which conditional directives and
 * the branches not chosen are overwritten with spaces. Newlines stay and no byte is added or
 * removed, so offsets and rows still match the source. The first copy keeps each conditional's
 * opening branch whatever its condition says; the second, tried only while errors remain,
 * evaluates the conditions over the symbols the source itself defines. Both walk the lines in
 * order with a stack of the conditionals still open.
 */
#include "parse/csharp_preprocessor.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "parse/reparse_if_fewer_errors.h"

namespace parser {
namespace {

// The directive a line holds (`if`, `elif`, `else`, `endif`, ...), "" for
// a line of code.
std::string_view directive_of(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line[start] != '#') return {};
  line.remove_prefix(start + 1);
  // A "#" with nothing but blanks after it makes the search return npos; the min turns that into
  // the line's size, as removing more than the view holds is undefined.
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  std::size_t end = 0;
  while (end < line.size() && line[end] >= 'a' && line[end] <= 'z') ++end;
  return line.substr(0, end);
}

// What follows a directive's name on its line, comments left out.
std::string_view directive_argument(std::string_view line, std::string_view directive) {
  // Needs the directive that directive_of found on this same line: only blanks and "#" precede it,
  // so the first match is the directive itself.
  line.remove_prefix(line.find(directive) + directive.size());
  if (const std::size_t comment = line.find("//"); comment != std::string_view::npos) line = line.substr(0, comment);
  // "\r" is trimmed too, or in a file with CRLF endings a symbol would carry it and never match.
  const std::size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const std::size_t end = line.find_last_not_of(" \t\r");
  return line.substr(start, end - start + 1);
}

// A conditional's expression (`A`, `!A && (B || true)`, `A == false`)
// over the symbols defined; nullopt when it is none this reads.
class ConditionReader {
 public:
  // Keeps a view and a reference, so both the text and the symbol list must outlive the reader.
  ConditionReader(std::string_view text, const std::vector<std::string>& defined) : text_(text), defined_(defined) {}

  // Descends from the loosest operator to the tightest: either, both, equality, unary. Text left
  // over after a whole expression, as in "A B", makes the result nullopt.
  std::optional<bool> read() {
    std::optional<bool> value = either();
    skip_blanks();
    if (!value || at_ < text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool take(std::string_view token) {
    skip_blanks();
    if (!text_.substr(at_).starts_with(token)) return false;
    at_ += token.size();
    return true;
  }
  std::optional<bool> either() {
    std::optional<bool> value = both();
    while (value && take("||")) {
      // The right side is read even when the left already decides the value, since its text must
      // be consumed and may be malformed.
      const std::optional<bool> right = both();
      if (!right) return std::nullopt;
      value = *value || *right;
    }
    return value;
  }
  std::optional<bool> both() {
    std::optional<bool> value = equality();
    while (value && take("&&")) {
      const std::optional<bool> right = equality();
      if (!right) return std::nullopt;
      value = *value && *right;
    }
    return value;
  }
  std::optional<bool> equality() {
    std::optional<bool> value = unary();
    while (value) {
      bool same;
      if (take("==")) same = true;
      else if (take("!=")) same = false;
      else break;
      const std::optional<bool> right = unary();
      if (!right) return std::nullopt;
      // Groups from the left. With only A defined, "A != B" is (true == false) == false, which is
      // true.
      value = (*value == *right) == same;
    }
    return value;
  }
  std::optional<bool> unary() {
    if (take("!")) {
      // Takes a single operand, so "!A == B" negates A alone.
      const std::optional<bool> value = unary();
      if (!value) return std::nullopt;
      return !*value;
    }
    if (take("(")) {
      const std::optional<bool> value = either();
      if (!value || !take(")")) return std::nullopt;
      return value;
    }
    skip_blanks();
    const std::size_t start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
    const std::string_view name = text_.substr(start, at_ - start);
    if (name.empty()) return std::nullopt;
    if (name == "true") return true;
    if (name == "false") return false;
    // A symbol not in the list is simply false; only a missing name, as after "A &&", is an error.
    return std::ranges::find(defined_, name) != defined_.end();
  }

  std::string_view text_;
  const std::vector<std::string>& defined_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string> csharp_first_branches_only(std::string_view source) {
  std::string out(source);
  // One entry per open conditional: whether its current branch is left out.
  std::vector<bool> left_out;
  // Counts "#elif" and "#else" lines alone, so a source with no further branches gives nullopt
  // even if it has an "#if".
  std::size_t blanked_lines = 0;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view directive = directive_of(std::string_view(out).substr(start, end - start));
    // The conditional directives go too: the grammar reads a conditional
    // as a node of whole statements, which a branch that opens a block
    // without closing it is not.
    bool blank = directive == "if" || directive == "elif" || directive == "else" || directive == "endif";
    if (directive == "if") {
      left_out.push_back(false);
    } else if (directive == "elif" || directive == "else") {
      // Stays true until the "#endif", which leaves out every later branch of the conditional as
      // well.
      if (!left_out.empty()) left_out.back() = true;
      ++blanked_lines;
    } else if (directive == "endif") {
      if (!left_out.empty()) left_out.pop_back();
    } else {
      // An outer branch left out also hides the conditionals nested in it, whose own entries may
      // say false.
      blank = std::find(left_out.begin(), left_out.end(), true) != left_out.end();
    }
    if (blank)
      for (std::size_t i = start; i < end; ++i)
        if (out[i] != ' ' && out[i] != '\t' && out[i] != '\r') out[i] = ' ';
    start = end + 1;
  }
  if (blanked_lines == 0) return std::nullopt;
  return out;
}

std::optional<std::string> csharp_undefined_symbols_build(std::string_view source) {
  std::string out(source);
  std::vector<std::string> defined;
  // One entry per open conditional: whether its current branch is read,
  // and whether one of its branches was.
  struct Open {
    // These start values are replaced on every push: a true "#if" gives both true, a false one
    // both false.
    bool reading = true;
    bool taken = false;
  };
  std::vector<Open> open;
  bool conditional = false;
  // True with no conditional open, so code outside all of them is kept.
  const auto reading = [&] { return std::ranges::all_of(open, [](const Open& o) { return o.reading; }); };
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    // A view into the copy being edited: the condition must be evaluated before the blanking below
    // overwrites it.
    const std::string_view line = std::string_view(out).substr(start, end - start);
    const std::string_view directive = directive_of(line);
    const auto holds = [&] {
      // A condition the reader cannot make out counts as true, which keeps its branch.
      return ConditionReader(directive_argument(line, directive), defined).read().value_or(true);
    };
    bool blank = directive == "if" || directive == "elif" || directive == "else" || directive == "endif";
    if (directive == "if") {
      conditional = true;
      const bool value = holds();
      open.push_back({value, value});
    } else if (directive == "elif" || directive == "else") {
      if (!open.empty()) {
        const bool value = directive == "else" || holds();
        // Uses taken as it was before this branch, so it must come before the next line. With A
        // undefined, "#if A", "#elif !A", "#else" reads the second branch, and the "#else" finds
        // taken already set.
        open.back().reading = !open.back().taken && value;
        open.back().taken = open.back().taken || value;
      }
    } else if (directive == "endif") {
      if (!open.empty()) open.pop_back();
    } else if ((directive == "define" || directive == "undef") && reading()) {
      const std::string name(directive_argument(line, directive));
      // Erasing first keeps one entry per symbol however often it is defined. A "#define" inside a
      // branch not read never gets here and is blanked like code.
      std::erase(defined, name);
      if (directive == "define") defined.push_back(name);
    } else {
      blank = !reading();
    }
    if (blank)
      for (std::size_t i = start; i < end; ++i)
        if (out[i] != ' ' && out[i] != '\t' && out[i] != '\r') out[i] = ' ';
    start = end + 1;
  }
  // One "#if" is enough here, even without other branches, because its block may be left out.
  if (!conditional) return std::nullopt;
  return out;
}

void read_csharp_for_grammar(TSParser* parser, Language language, std::string_view source, SyntaxTree& tree,
                             std::optional<std::string>& rewritten, ParseDeadline& deadline) {
  if (language != Language::CSharp || !tree || !ts_node_has_error(ts_tree_root_node(tree.get()))) return;
  if (std::optional<std::string> text = csharp_first_branches_only(source))
    reparse_if_fewer_errors(parser, language, std::move(*text), tree, rewritten, deadline);
  // Looks at the tree again because the call above receives it by reference and may have replaced
  // it. The second copy starts from the source, not from the first copy.
  if (!ts_node_has_error(ts_tree_root_node(tree.get()))) return;
  if (std::optional<std::string> text = csharp_undefined_symbols_build(source))
    reparse_if_fewer_errors(parser, language, std::move(*text), tree, rewritten, deadline);
}

}  // namespace parser
