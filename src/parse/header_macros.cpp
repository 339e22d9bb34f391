// Macros a C file defines whatever the build; see header_macros.h.
#include "parse/header_macros.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <unordered_set>

#include "parse/comment_blanking.h"
#include "parse/logical_lines.h"
#include "parse/macro_functions.h"
#include "parse/overload_shapes.h"
#include "parse/value_macro_uses.h"

namespace parser {

namespace {

constexpr std::string_view kMacros = "#define ";
constexpr std::string_view kAlternatives = "#else ";
constexpr std::string_view kNarrow = "#word32 ";
constexpr std::string_view kArgumentCalls = "#call ";
constexpr std::string_view kBodies = "#body ";
constexpr std::string_view kDefinesAround = "#before ";
constexpr std::string_view kBuilt = "#built ";
constexpr std::string_view kUnbuiltIncludes = "#unbuilt ";
constexpr std::string_view kDropping = "#drops ";

// One tagged part of a file's macro text: the tag, then the words with one
// space between them; nothing at all for no words, so an empty part is
// never written.
std::string tagged_words(std::string_view tag, const std::vector<std::string>& words) {
  if (words.empty()) return {};
  std::string out(tag);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

// The names of the part of `text` that `tag` opens (parts are split by
// ';', names by ' ').
std::vector<std::string_view> names_tagged(std::string_view text, std::string_view tag) {
  std::vector<std::string_view> names;
  if (!text.starts_with(kMacros) && !text.starts_with(kAlternatives) && !text.starts_with(kNarrow) &&
      !text.starts_with(kArgumentCalls) && !text.starts_with(kBodies) && !text.starts_with(kDefinesAround) &&
      !text.starts_with(kBuilt) && !text.starts_with(kUnbuiltIncludes))
    return names;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    std::string_view part = text.substr(0, end);
    if (part.starts_with(tag)) {
      part.remove_prefix(tag.size());
      while (!part.empty()) {
        const std::size_t space = part.find(' ');
        if (std::string_view name = part.substr(0, space); !name.empty()) names.push_back(name);
        if (space == std::string_view::npos) break;
        part.remove_prefix(space + 1);
      }
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return names;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool has_lower_case(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\\') out += c;
  return out;
}

// One directive: its keyword, the name after it and what follows the name.
struct Directive {
  std::string_view keyword, name, rest;
};

Directive read_directive(std::string_view line) {
  Directive d;
  std::size_t at = line.find('#') + 1;
  auto blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  auto word = [&] {
    const std::size_t from = at;
    while (at < line.size() && is_name_char(line[at])) ++at;
    return line.substr(from, at - from);
  };
  blanks();
  d.keyword = word();
  blanks();
  d.name = word();
  d.rest = line.substr(at);
  return d;
}

// Whether `configuration` compiles the branch a directive opens: nullopt
// where it does not say (no configuration, a test of another macro).
std::optional<bool> built_by_configuration(const Directive& d, const BuildConfiguration* configuration) {
  if (configuration == nullptr) return std::nullopt;
  if (d.keyword == "else") return true;
  if (d.keyword == "ifdef" || d.keyword == "ifndef")
    return condition_holds((d.keyword == "ifndef" ? "!defined(" : "defined(") + std::string(d.name) + ")",
                           *configuration);
  return condition_holds(std::string(d.name) + " " + std::string(d.rest), *configuration);
}

// Calls `visit(directive, first)` for each preprocessor directive of
// `text` (comments blanked), in the order written, `first` for the
// file's first one, which alone may open its include guard.
template <typename Visit>
void visit_directives(std::string_view text, Visit&& visit) {
  bool first_directive = true;
  // (A C file's parse has its text's directive lines found once.)
  if (BlankedCommentsReuse* reuse = BlankedCommentsReuse::current())
    if (const BlankedCommentsReuse::Spans* lines = reuse->directive_lines(text)) {
      for (const auto& [offset, length] : *lines) {
        const bool was_first = first_directive;
        first_directive = false;
        visit(read_directive(text.substr(offset, length)), was_first);
      }
      return;
    }
  for (std::size_t line = 0; line < text.size();) {
    const std::size_t end = logical_line_end(text, line);
    const std::string_view logical = text.substr(line, end - line);
    line = end + 1;
    const std::size_t first = logical.find_first_not_of(" \t");
    if (first == std::string_view::npos || logical[first] != '#') continue;
    const bool was_first = first_directive;
    first_directive = false;
    visit(read_directive(logical), was_first);
  }
}

// Calls `visit` with each `#define` outside every conditional (the include
// guard's own `#define` aside, the guard's body counting as outside) and
// each `#undef` there, in the order written, on the text with its
// comments blanked. On a configured tree (`configuration`), the branch of
// a conditional whose tests the build decides, and compiles, counts as
// outside it too (dynamic debug's `_dynamic_func_call_no_desc` under
// `#if defined(CONFIG_DYNAMIC_DEBUG) ..`), as macro_body_calls reads them.
template <typename Visit>
void visit_unconditional_directives(std::string_view source, Visit&& visit,
                                    const BuildConfiguration* configuration = nullptr) {
  const std::string text = blank_comments(source, CommentStyle::CFamily);
  // Each open conditional: whether it is the file's include guard, which
  // every includer passes, or the branch the build compiles, and whether
  // a branch so far was that one, or one the build does not decide.
  struct Open {
    bool outside = false;
    bool built = false, undecided = false;
  };
  std::vector<Open> open;
  auto hidden = [&] { return std::ranges::any_of(open, [](const Open& group) { return !group.outside; }); };
  auto take_branch = [&](Open& group, const Directive& d) {
    const std::optional<bool> built = group.built ? std::optional<bool>(false) : built_by_configuration(d, configuration);
    group.outside = built && *built && !group.undecided;
    if (built && *built) group.built = true;
    if (!built) group.undecided = true;
  };
  std::string_view pending_guard;  // the first directive's `#ifndef G`, until `#define G` follows
  visit_directives(text, [&](const Directive& d, bool was_first) {
    const std::string_view guard = pending_guard;
    pending_guard = {};
    if (d.keyword == "if" || d.keyword == "ifdef" || d.keyword == "ifndef") {
      // Taken for a plain conditional until its `#define` shows it a guard.
      open.emplace_back();
      take_branch(open.back(), d);
      if (was_first && d.keyword == "ifndef") pending_guard = d.name;
    } else if (d.keyword == "elif" || d.keyword == "else") {
      if (!open.empty()) take_branch(open.back(), d);
    } else if (d.keyword == "endif") {
      if (!open.empty()) open.pop_back();
    } else if (d.keyword == "define" && !d.name.empty()) {
      if (!guard.empty() && d.name == guard && open.size() == 1) {
        open.back().outside = true;
        return;
      }
      if (!hidden()) visit(d);
    } else if (d.keyword == "undef" && !hidden()) {
      visit(d);
    }
  });
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\\'; }

// A function-like macro's parameters and the body after their list, read
// from its text after its name (`( NAME )  do { .. NAME(); .. } while
// (false)`); none for an object-like macro.
std::optional<std::pair<std::vector<std::string_view>, std::string_view>> parameters_and_body(std::string_view rest) {
  if (rest.empty() || rest.front() != '(') return std::nullopt;
  const std::size_t close = rest.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parameters;
  for (std::string_view list = rest.substr(1, close - 1); !list.empty();) {
    const std::size_t comma = list.find(',');
    std::string_view parameter = list.substr(0, comma);
    while (!parameter.empty() && is_blank(parameter.front())) parameter.remove_prefix(1);
    while (!parameter.empty() && is_blank(parameter.back())) parameter.remove_suffix(1);
    // (GNU's named variadic parameter, `arg...`, is `arg` in the body.)
    if (parameter.ends_with("...") && parameter.size() > 3) {
      parameter.remove_suffix(3);
      while (!parameter.empty() && is_blank(parameter.back())) parameter.remove_suffix(1);
    }
    parameters.push_back(parameter);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return std::pair{std::move(parameters), rest.substr(close + 1)};
}

// A name of a macro's body with what stands beside it: the nearest
// characters before and after it past blanks ('(' and ')' at the body's
// ends) and their places.
struct BodyWord {
  std::string_view word;
  char previous;
  char next;
  std::size_t before;  // where the blanks before the word start
  std::size_t after;   // the first place past the blanks after it
  // `.NAME`, `->NAME`: a member, never the name itself.
  bool member(std::string_view body) const {
    return previous == '.' || (previous == '>' && before > 1 && body[before - 2] == '-');
  }
};

// Calls `visit(BodyWord)` for each name of `body` outside its text and
// character literals.
template <typename Visit>
void visit_body_words(std::string_view body, Visit&& visit) {
  for (std::size_t i = 0; i < body.size();) {
    if (body[i] == '"' || body[i] == '\'') {
      const char quote = body[i];
      for (++i; i < body.size() && body[i] != quote; i += body[i] == '\\' ? 2 : 1) {
      }
      ++i;
      continue;
    }
    if (!is_name_char(body[i]) || (i > 0 && is_name_char(body[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < body.size() && is_name_char(body[end])) ++end;
    std::size_t before = i;
    while (before > 0 && is_blank(body[before - 1])) --before;
    std::size_t after = end;
    while (after < body.size() && is_blank(body[after])) ++after;
    const BodyWord word{body.substr(i, end - i), before > 0 ? body[before - 1] : '(',
                        after < body.size() ? body[after] : ')', before, after};
    i = end;
    visit(word);
  }
}

// Calls `visit(word, open)` for each name of a macro's `body` written as a
// call, `open` the place of its `(`. A name pasted (`##`), made text (`#`)
// or reached as a member (`.NAME(`, `->NAME(`) is no such call.
// C++ (`cpp`): a template's call with its arguments written, `GetTypeId<
// T>()`, is a call too, `open` the `(` after them (the `<` must follow the
// name at once: `a < b && c > (d)` is no call).
template <typename Visit>
void visit_called_words(std::string_view body, Visit&& visit, bool cpp = false) {
  visit_body_words(body, [&](const BodyWord& found) {
    const bool made_otherwise = found.before > 0 && (found.previous == '#' || found.member(body));
    if (made_otherwise || found.after >= body.size()) return;
    if (found.next == '(') {
      visit(found.word, found.after);
      return;
    }
    const std::size_t end = static_cast<std::size_t>(found.word.data() - body.data()) + found.word.size();
    if (!cpp || found.next != '<' || found.after != end) return;
    int depth = 0;
    std::size_t at = end;
    for (; at < body.size(); ++at) {
      const char c = body[at];
      if (c == '<') ++depth;
      else if (c == '>' && --depth == 0) break;
      else if (c == ';' || c == '{' || c == '}' || c == '"' || c == '\'' || c == '|' || c == '?') return;
      else if (c == '&' && at + 1 < body.size() && body[at + 1] == '&') return;
    }
    if (at >= body.size()) return;
    ++at;
    while (at < body.size() && is_blank(body[at])) ++at;
    if (at < body.size() && body[at] == '(') visit(found.word, at);
  });
}

// Calls `visit(word)` for each bare name a macro's `body` reads as a
// value: `current` in `WRITE_ONCE(current->__state, (v))`, which expands
// where the macro is used, so that an object-like macro of the name runs
// its calls there. A name written as a call, pasted, made text, reached
// as a member, or standing beside another name (a declaration's type, a
// cast's `unsigned long`) is none; nor is a number.
template <typename Visit>
void visit_read_words(std::string_view body, Visit&& visit) {
  visit_body_words(body, [&](const BodyWord& found) {
    if (found.word.front() >= '0' && found.word.front() <= '9') return;
    // (Nor is a C++ scope, `testing::` of `testing::Fail(..)`.)
    if (found.member(body) || found.previous == '#' || found.next == '#' || found.next == '(' ||
        is_name_char(found.previous) || is_name_char(found.next) ||
        (found.next == ':' && found.after + 1 < body.size() && body[found.after + 1] == ':'))
      return;
    visit(found.word);
  });
}

void add_place(std::vector<std::size_t>& places, std::size_t place) {
  if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
}

// The places of the parameters a macro's body calls as a function:
// `NAME()` runs whatever function the invocation names there.
std::vector<std::size_t> called_parameters(std::string_view rest) {
  std::vector<std::size_t> called;
  const auto read = parameters_and_body(rest);
  if (!read) return called;
  const auto& [parameters, body] = *read;
  visit_called_words(body, [&](std::string_view word, std::size_t) {
    for (std::size_t p = 0; p < parameters.size(); ++p)
      if (parameters[p] == word) add_place(called, p);
  });
  return called;
}

// A call a macro's body makes of a name pasted together from written parts
// and its parameters: Linux's `bitop(op, nr, addr)` runs `const##op(nr,
// addr)` beside `op(nr, addr)`, so `bitop(_test_bit, nr, addr)` calls
// `const_test_bit` too, and seqlock's `__seqprop_case(s, lockname, prop)`
// runs `__seqprop_##lockname##_##prop(..)`, whose two parameters
// `__seqprop(s, prop)` and `seqprop_ptr(s)` hand down in turn. A paste that
// ends the body is called by the parentheses after the invocation
// (`CLASS(name, var)` ends in `class_##name##_constructor`, written
// `CLASS(fd, f)(fd)`). Each segment is a written part or the place of a
// parameter.
std::string_view trimmed(std::string_view text);

struct PasteSegment {
  std::string text;  // a written part; empty for a parameter
  std::size_t place = 0;
  bool parameter = false;
};
struct PastedCall {
  std::vector<PasteSegment> segments;
  // The paste ends the body: only parentheses after the invocation call
  // what it makes (`&JC_CONCAT3(json_object_, t, _to_json_string)` takes
  // a function's address).
  bool ends_body = false;
};

// Whether an invocation at `open` of a macro whose paste ends its body
// calls the name made, `(` after it; nullopt where the invocation ends the
// body of the macro it is written in, whose own use's parentheses say.
std::optional<bool> called_after_invocation(std::string_view body, std::size_t open) {
  std::size_t next = invocation_end(body, open);
  while (next < body.size() && (body[next] == ' ' || body[next] == '\t' || body[next] == '\\' || body[next] == '\n'))
    ++next;
  if (next >= body.size()) return std::nullopt;
  return body[next] == '(';
}

std::vector<PastedCall> pasted_parameter_calls(std::string_view rest) {
  std::vector<PastedCall> calls;
  const auto read = parameters_and_body(rest);
  if (!read) return calls;
  const auto& [parameters, body] = *read;
  if (body.find("##") == std::string_view::npos) return calls;
  auto parameter_place = [&](std::string_view word) -> std::optional<std::size_t> {
    for (std::size_t p = 0; p < parameters.size(); ++p)
      if (parameters[p] == word) return p;
    return std::nullopt;
  };
  std::vector<BodyWord> words;
  visit_body_words(body, [&](const BodyWord& found) { words.push_back(found); });
  auto pasted_to_next = [&](std::size_t w) {
    const auto left_end = static_cast<std::size_t>(words[w].word.data() + words[w].word.size() - body.data());
    const auto right_start = static_cast<std::size_t>(words[w + 1].word.data() - body.data());
    return trimmed(body.substr(left_end, right_start - left_end)) == "##";
  };
  for (std::size_t w = 0; w + 1 < words.size();) {
    std::size_t last = w;
    while (last + 1 < words.size() && pasted_to_next(last)) ++last;
    const std::size_t first = w;
    w = last + 1;
    if (last == first) continue;
    const BodyWord& head = words[first];
    const BodyWord& tail = words[last];
    // (`#x##y` and a member's `->a##b(` are no such call, nor a paste
    // standing beside another name: a declaration's `struct name##_ops`.)
    if (head.previous == '#' || head.member(body) || is_name_char(head.previous)) continue;
    const bool ends_body = tail.after >= body.size();
    if (!ends_body && tail.next != '(') continue;
    PastedCall call;
    call.ends_body = ends_body;
    for (std::size_t k = first; k <= last; ++k) {
      if (const auto place = parameter_place(words[k].word)) call.segments.push_back({{}, *place, true});
      else call.segments.push_back({std::string(words[k].word), 0, false});
    }
    if (std::ranges::any_of(call.segments, [](const PasteSegment& segment) { return segment.parameter; }))
      calls.push_back(std::move(call));
  }
  return calls;
}

// A pasted call of a macro invoked with `arguments` inside the body of a
// macro of `parameters`: the name it makes (no parameter segment left), or
// the invoker's own pasted call where it hands on one of its parameters;
// nullopt where an argument pasted is no bare name (`cast((v))`).
bool is_bare_name(std::string_view text);


std::optional<PastedCall> handed_paste(const PastedCall& call, const std::vector<std::string>& arguments,
                                       const std::vector<std::string_view>& parameters) {
  PastedCall made;
  made.ends_body = call.ends_body;
  for (const PasteSegment& segment : call.segments) {
    if (!segment.parameter) {
      made.segments.push_back(segment);
      continue;
    }
    if (segment.place >= arguments.size()) return std::nullopt;
    const std::string_view argument = trimmed(arguments[segment.place]);
    if (!is_bare_name(argument)) return std::nullopt;
    if (const auto own = std::find(parameters.begin(), parameters.end(), argument); own != parameters.end())
      made.segments.push_back({{}, static_cast<std::size_t>(own - parameters.begin()), true});
    else
      made.segments.push_back({std::string(argument), 0, false});
  }
  return made;
}

std::optional<std::string> pasted_name(const PastedCall& call) {
  std::string name;
  for (const PasteSegment& segment : call.segments) {
    if (segment.parameter) return std::nullopt;
    name += segment.text;
  }
  return name;
}

// The spans of an invocation's arguments in `body`, from the `(` at
// `open`: split at the commas outside nested brackets, text and character
// literals read as such; none when it is never closed.
std::vector<std::pair<std::size_t, std::size_t>> argument_spans(std::string_view body, std::size_t open) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  if (open >= body.size() || body[open] != '(') return spans;
  int depth = 0;
  std::size_t start = open + 1;
  for (std::size_t i = open; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"' || c == '\'') {
      for (++i; i < body.size() && body[i] != c; i += body[i] == '\\' ? 2 : 1) {
      }
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && --depth == 0) {
      spans.emplace_back(start, i);
      return spans;
    }
    if (c == ',' && depth == 1) {
      spans.emplace_back(start, i);
      start = i + 1;
    }
  }
  return {};
}

// The places of the parameters a function-like macro's body never names:
// `# define seqcount_lockdep_reader_access(x)` without lockdep drops its
// argument, so a call written there in another macro's body
// (`seqcount_lockdep_reader_access(seqprop_ptr(s))`) never runs. A
// variadic list is never dropped so.
std::vector<std::size_t> unused_parameters(std::string_view rest) {
  std::vector<std::size_t> unused;
  const auto read = parameters_and_body(rest);
  if (!read) return unused;
  const auto& [parameters, body] = *read;
  std::vector<bool> named(parameters.size(), false);
  visit_body_words(body, [&](const BodyWord& found) {
    for (std::size_t p = 0; p < parameters.size(); ++p)
      if (parameters[p] == found.word) named[p] = true;
  });
  for (std::size_t p = 0; p < parameters.size(); ++p)
    if (!named[p] && !parameters[p].empty() && parameters[p] != "...") unused.push_back(p);
  return unused;
}

// The places of the parameters a macro's body hands on to a place that
// another macro of `calling` calls: Linux's `DO_ONCE_LITE(func, ...)` is
// `DO_ONCE_LITE_IF(true, func, ##__VA_ARGS__)`, whose body runs
// `func(__VA_ARGS__)`, so `DO_ONCE_LITE(skb_dump, ..)` calls `skb_dump`.
std::vector<std::size_t> handed_on_parameters(std::string_view rest,
                                              const std::vector<std::pair<std::string, std::vector<std::size_t>>>& calling) {
  std::vector<std::size_t> handed;
  const auto read = parameters_and_body(rest);
  if (!read) return handed;
  const auto& [parameters, body] = *read;
  visit_called_words(body, [&](std::string_view word, std::size_t open) {
    auto callee = std::find_if(calling.begin(), calling.end(), [&](const auto& entry) { return entry.first == word; });
    if (callee == calling.end() || callee->second.empty()) return;
    const auto arguments = invocation_arguments(body, open);
    if (!arguments) return;
    for (std::size_t place : callee->second) {
      if (place >= arguments->size()) continue;
      std::string_view argument = (*arguments)[place];
      while (!argument.empty() && is_blank(argument.front())) argument.remove_prefix(1);
      while (!argument.empty() && is_blank(argument.back())) argument.remove_suffix(1);
      for (std::size_t p = 0; p < parameters.size(); ++p)
        if (parameters[p] == argument) add_place(handed, p);
    }
  });
  return handed;
}

// Whether a C++ macro's body writes the name before the `(` at `found` as
// a declaration's, not a call's: a class-defining macro declares and
// defines members (`static void Run() {`, `virtual void run();`, `void
// test_runner_helper_##name::run()`), which run nothing where the macro is
// used. C++ never writes a call right after a name (a type) or after a
// type's `*` or `&`, but after the words that start an expression
// (`return f()`, `new T()`). A qualified name is read from its first
// part (`= ::testing::AssertionResult(e)` is a call).
bool declared_in_cpp_body(std::string_view body, std::size_t before) {
  auto skip_blanks = [&](std::size_t at) {
    while (at > 0 && is_blank(body[at - 1])) --at;
    return at;
  };
  std::size_t at = skip_blanks(before);
  // (Back over `a::b::` and pasted parts, `x##name::`, to what precedes
  // the whole name; a leading `::` ends it: `operator ::testing::Action<F>()`
  // is preceded by `operator`, which no name part is.)
  while (at >= 2 && body[at - 1] == ':' && body[at - 2] == ':') {
    at -= 2;
    std::size_t start = at;
    while (start > 0 && (is_name_char(body[start - 1]) || body[start - 1] == '#')) --start;
    if (start == at) {
      at = skip_blanks(at);
      break;
    }
    at = skip_blanks(start);
  }
  if (at == 0) return false;
  const char previous = body[at - 1];
  if (previous == '~') return true;  // a destructor's
  auto word_before = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && is_name_char(body[start - 1])) --start;
    return body.substr(start, end - start);
  };
  auto starts_expression = [](std::string_view word) {
    static constexpr std::string_view kWords[] = {"return", "new",    "else", "throw",    "case",     "do",
                                                  "and",    "or",     "not",  "co_await", "co_yield", "co_return",
                                                  "delete", "sizeof", "typeid"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords) ||
           (!word.empty() && word.front() >= '0' && word.front() <= '9');
  };
  if (is_name_char(previous)) return !starts_expression(word_before(at));
  // `Test* Create()`, `T& get()`: a type's pointer or reference (but
  // `a && f()`, `return *f()`).
  if ((previous == '*' || previous == '&') && !(at >= 2 && body[at - 2] == '&')) {
    const std::size_t type_end = skip_blanks(at - 1);
    if (type_end > 0 && body[type_end - 1] == '>') return true;
    if (type_end > 0 && is_name_char(body[type_end - 1])) return !starts_expression(word_before(type_end));
  }
  return false;
}

// The scope a C++ body's call at `start` is written under, without its
// template arguments: "::testing::internal::SuiteApiResolver" of
// `::testing::internal::SuiteApiResolver<parent_class>::GetSetUpCaseOrSuite(`,
// the leading "::" kept where it is written. "" for a bare call, one of
// the global namespace alone (`::f()`), and one whose scope only the use
// can say: a parameter, a pasted part, another macro's expansion.
std::string cpp_call_scope(std::string_view body, std::size_t start, const std::vector<std::string_view>& parameters) {
  auto skip_blanks = [&](std::size_t at) {
    while (at > 0 && is_blank(body[at - 1])) --at;
    return at;
  };
  auto colons_before = [&](std::size_t at) { return at >= 2 && body[at - 1] == ':' && body[at - 2] == ':'; };
  std::size_t at = skip_blanks(start);
  if (!colons_before(at)) return {};
  std::vector<std::string_view> parts;
  bool rooted = false;
  // (Each name stands right before its `::` or its template's `<`: a word
  // apart from them is what precedes the whole name, `else ::testing::f`.)
  while (colons_before(at)) {
    at -= 2;
    // (Back over a template's arguments, `<T, Sel<U>>`, to its name.)
    if (at > 0 && body[at - 1] == '>') {
      int depth = 0;
      do {
        const char c = body[--at];
        if (c == '>') ++depth;
        else if (c == '<') --depth;
        else if (c == ';' || c == '{' || c == '}') return {};
      } while (at > 0 && depth > 0);
      if (depth != 0) return {};
    }
    std::size_t name_start = at;
    while (name_start > 0 && is_name_char(body[name_start - 1])) --name_start;
    const std::string_view name = body.substr(name_start, at - name_start);
    if (name.empty()) {
      // `::f()` of the global namespace, or a scope made otherwise.
      if (parts.empty() || (at > 0 && (body[at - 1] == ')' || body[at - 1] == '#' || body[at - 1] == '>'))) return {};
      rooted = true;
      break;
    }
    if (!is_bare_name(name) || std::ranges::find(parameters, name) != parameters.end() ||
        (name_start > 0 && body[name_start - 1] == '#'))
      return {};
    parts.push_back(name);
    at = name_start;
  }
  std::string scope = rooted ? "::" : "";
  for (auto part = parts.rbegin(); part != parts.rend(); ++part)
    scope += std::string(*part) + (std::next(part) == parts.rend() ? "" : "::");
  return scope;
}

// Words a macro's body writes before a `(` that no function is named:
// the language's own, and the compiler's builtins.
bool is_never_a_function(std::string_view word) {
  static constexpr std::string_view kWords[] = {"if",     "while",      "for",     "switch",   "return",
                                                "sizeof", "typeof",     "__typeof__", "__typeof", "_Generic",
                                                "defined", "do",        "alignof", "_Alignof", "__alignof__",
                                                "asm",    "__asm__",    "__asm",   "volatile", "__volatile__",
                                                "__attribute__", "_Static_assert", "static_assert", "case", "else"};
  return word.starts_with("__builtin") || std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// C++'s own words that C leaves free (Linux names variables `new` and
// `class`): no value a C++ body reads.
bool is_cpp_keyword(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "template", "typename", "class",    "operator", "this",     "nullptr",   "public",   "private",
      "protected", "virtual", "explicit", "override", "noexcept", "constexpr", "namespace", "using",
      "new",      "delete",   "auto",     "final",    "mutable",  "decltype",  "friend",   "static_cast"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// Whether a bare word a macro's body reads may be an object-like macro
// that calls (`current`): a name with a lower-case letter, longer than
// two letters, that is none of C's own words (a cast's `(int)`), as for
// the value uses of a function's body (value_macro_uses.h).
bool may_name_a_value_macro(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "int",    "char",   "long",     "short",   "void",      "signed",   "unsigned", "float", "double", "const",
      "struct", "union",  "enum",     "_Bool",   "bool",      "true",     "false",    "break", "continue", "goto",
      "static", "inline", "register", "restrict", "__func__", "__FUNCTION__", "default"};
  return word.size() > 2 && has_lower_case(word) && !is_never_a_function(word) &&
         std::find(std::begin(kWords), std::end(kWords), word) == std::end(kWords);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether a conditional's directive tests `__ASSEMBLY__` or `__KERNEL__`
// alone, and if so whether its first branch is the one a kernel's C
// compile reads: `#ifndef __ASSEMBLY__` and `#if !defined(__ASSEMBLY__)`
// yes, `#ifdef __ASSEMBLY__` no; `#ifdef __KERNEL__`, which kbuild defines
// for every unit (Linux's `inetdevice.h` and `skbuff.h` hold all their
// macros under one), yes, `#ifndef __KERNEL__` (a uapi header's user-space
// side) no. A conjunction of such tests is one too, its C side where
// every term's is.
std::optional<bool> tests_assembly_alone(const Directive& d) {
  auto c_side_of = [](std::string_view name, bool defined_first) -> std::optional<bool> {
    if (name == "__ASSEMBLY__") return !defined_first;
    if (name == "__KERNEL__") return defined_first;
    return std::nullopt;
  };
  if (d.keyword == "ifdef" || d.keyword == "ifndef") {
    if (!trimmed(d.rest).empty()) return std::nullopt;
    return c_side_of(d.name, d.keyword == "ifdef");
  }
  if (d.keyword != "if") return std::nullopt;
  const std::string expression = without_blanks(std::string(d.name) + std::string(d.rest));
  auto term = [&](std::string_view text) -> std::optional<bool> {
    for (std::string_view name : {std::string_view("__ASSEMBLY__"), std::string_view("__KERNEL__")}) {
      const std::string plain(name);
      if (text == "!defined(" + plain + ")" || text == "!defined" + plain) return c_side_of(name, false);
      if (text == "defined(" + plain + ")" || text == "defined" + plain) return c_side_of(name, true);
    }
    return std::nullopt;
  };
  // Several such tests joined by `&&` (x86's cpufeature.h holds every
  // macro under `#if defined(__KERNEL__) && !defined(__ASSEMBLY__)`): the
  // C side where each term is; any other operator or term is no such test.
  if (expression.find("||") != std::string::npos) return std::nullopt;
  bool c_side = true;
  for (std::size_t from = 0;;) {
    const std::size_t end = expression.find("&&", from);
    const std::optional<bool> side =
        term(std::string_view(expression).substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (!side) return std::nullopt;
    c_side = c_side && *side;
    if (end == std::string::npos) return c_side;
    from = end + 2;
  }
}

// The one name a conditional's directive tests for being defined, and
// whether its first branch is the one read where it is: `#ifdef X`,
// `#if defined(X)`, `#if defined X` yes, `#ifndef X` and `#if
// !defined(X)` no. Any other test (values, `&&`, several names) is none.
std::optional<std::pair<std::string_view, bool>> tests_definition_alone(const Directive& d) {
  if (d.keyword == "ifdef" || d.keyword == "ifndef") {
    if (d.name.empty() || !trimmed(d.rest).empty()) return std::nullopt;
    return std::pair{d.name, d.keyword == "ifdef"};
  }
  if (d.keyword != "if") return std::nullopt;
  std::string_view text = d.name.empty() ? trimmed(d.rest) : std::string_view{};
  bool defined_first = true;
  if (d.name.empty()) {
    if (!text.starts_with('!')) return std::nullopt;
    defined_first = false;
    text = trimmed(text.substr(1));
    if (!text.starts_with("defined")) return std::nullopt;
    text = text.substr(7);
  } else if (d.name != "defined") {
    return std::nullopt;
  } else {
    text = d.rest;
  }
  text = trimmed(text);
  if (text.starts_with('(') && text.ends_with(')')) text = trimmed(text.substr(1, text.size() - 2));
  if (!is_bare_name(text) || (text.front() >= '0' && text.front() <= '9')) return std::nullopt;
  return std::pair{text, defined_first};
}

// The names a test requires all undefined (`#if !defined(HASHED_PAGE_VIRTUAL)
// && !defined(WANT_PAGE_VIRTUAL)`, `#ifndef DEBUG`, `#if !NAME`), none of them a
// `CONFIG_` option; empty for any other test. (With an `#else`, a test of
// one name is keyed by tests_definition_alone.)
std::vector<std::string_view> tests_all_undefined(const Directive& d) {
  std::vector<std::string_view> names;
  if (d.keyword == "ifndef") {
    if (!d.name.empty() && trimmed(d.rest).empty() && !d.name.starts_with("CONFIG_")) names.push_back(d.name);
    return names;
  }
  if (d.keyword != "if" || !d.name.empty()) return names;
  std::string_view text = trimmed(d.rest);
  while (!text.empty()) {
    const std::size_t and_at = text.find("&&");
    std::string_view part = trimmed(text.substr(0, and_at));
    text = and_at == std::string_view::npos ? std::string_view{} : trimmed(text.substr(and_at + 2));
    if (!part.starts_with('!')) return {};
    part = trimmed(part.substr(1));
    // (`#if !GTEST_DONT_DEFINE_TEST`: a switch read for its value, whose
    // branch is read where it is not defined; where some file defines it,
    // even to 0, the macro stays the build's to say.)
    if (part.starts_with("defined") && !is_bare_name(part)) {
      part = trimmed(part.substr(7));
      if (part.starts_with('(') && part.ends_with(')')) part = trimmed(part.substr(1, part.size() - 2));
    } else if (part == "defined") {
      return {};
    }
    if (!is_bare_name(part) || part.starts_with("CONFIG_")) return {};
    names.push_back(part);
  }
  return names;
}

// What a C++ body's call passes, where it hands on a parameter of the
// macro: "@" and one item per argument joined by "|", "$N" the macro's
// parameter N, a literal's kind (overload_shapes.h; a parameter made text
// by `#` is text), "" anything else; "" where no argument is a parameter.
std::string argument_sources(const std::vector<std::string>& arguments, const std::vector<std::string_view>& parameters) {
  std::string out = "@";
  bool handed = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = trimmed(arguments[i]);
    if (i > 0) out += '|';
    if (const auto at = std::find(parameters.begin(), parameters.end(), argument); at != parameters.end()) {
      out += '$' + std::to_string(at - parameters.begin());
      handed = true;
    } else if (argument.size() > 1 && argument.front() == '#' && argument[1] != '#') {
      out += '"';
    } else {
      const std::string kind = literal_kind(argument);
      // (Kinds hold none of the marks that part the entries.)
      if (kind.find_first_of(" ,;=|@") == std::string::npos) out += kind;
    }
  }
  return handed ? out : std::string();
}

// A C++ function's name written under its scope, as a whole argument
// (`::testing::internal::EqHelper::Compare`): names joined by "::", the
// last with a lower-case letter, none of them a parameter (which would
// make the scope at each use).
bool scoped_function_name(std::string_view text, const std::vector<std::string_view>& parameters) {
  if (text.starts_with("::")) text.remove_prefix(2);
  if (text.find("::") == std::string_view::npos) return false;
  std::string_view last;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t cut = rest.find("::");
    last = rest.substr(0, cut);
    if (!is_bare_name(last) || std::find(parameters.begin(), parameters.end(), last) != parameters.end())
      return false;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 2);
    if (rest.empty()) return false;
  }
  return has_lower_case(last);
}

bool is_bare_name(std::string_view text) {
  return !text.empty() && !(text.front() >= '0' && text.front() <= '9') && std::all_of(text.begin(), text.end(), is_name_char);
}

// The pasted names each of the file's macros calls (`const##op(`), by
// the place of the parameter pasted; a later `#define` or an `#undef`
// takes back what an earlier one said, as for argument_calling_macros.
std::vector<std::pair<std::string, std::vector<PastedCall>>> macro_pastes(std::string_view source,
                                                                         const BuildConfiguration* configuration) {
  // A macro that hands one of its own parameters to such a place pastes
  // it too (`__seqprop(s, prop)` hands `prop` to `__seqprop_case`), read
  // from the macros defined before it.
  std::vector<std::pair<std::string, std::vector<PastedCall>>> pasted;
  visit_unconditional_directives(source, [&](const Directive& d) {
    std::erase_if(pasted, [&](const auto& entry) { return entry.first == d.name; });
    if (d.keyword == "undef") return;
    std::vector<PastedCall> calls = pasted_parameter_calls(d.rest);
    if (const auto read = parameters_and_body(d.rest); read && !pasted.empty())
      visit_called_words(read->second, [&](std::string_view word, std::size_t open) {
        std::optional<std::vector<std::string>> arguments;
        for (const auto& [macro, handed] : pasted) {
          if (macro != word) continue;
          if (!arguments) arguments = invocation_arguments(read->second, open);
          if (!arguments) return;
          for (const PastedCall& call : handed) {
            auto made = handed_paste(call, *arguments, read->first);
            if (!made || pasted_name(*made)) continue;
            if (call.ends_body) {
              const std::optional<bool> called = called_after_invocation(read->second, open);
              if (called == false) continue;
              made->ends_body = !called.has_value();
            }
            calls.push_back(*made);
          }
        }
      });
    if (!calls.empty()) pasted.emplace_back(std::string(d.name), std::move(calls));
  }, configuration);
  return pasted;
}

}  // namespace

std::vector<std::string> unconditional_macro_names(std::string_view source) {
  std::vector<std::string> names;
  visit_unconditional_directives(source, [&](const Directive& d) {
    if (d.keyword == "undef") {
      std::erase(names, d.name);
      return;
    }
    if (!has_lower_case(d.name)) return;
    std::string body = without_blanks(d.rest);
    // `#define f f` and `#define f(a) f(a)` leave the function callable.
    if (body == d.name) return;
    if (!d.rest.empty() && d.rest.front() == '(') {
      const std::size_t close = body.find(')');
      if (close != std::string::npos && body.substr(close + 1) == std::string(d.name) + body.substr(0, close + 1))
        return;
    }
    if (std::find(names.begin(), names.end(), d.name) == names.end()) names.emplace_back(d.name);
  });
  return names;
}

std::vector<std::string> argument_calling_macros(std::string_view source, const BuildConfiguration* configuration) {
  std::vector<std::string> found;
  // Cheap test first: most files define no macro at all.
  if (source.find("define") == std::string_view::npos) return found;
  // Each macro in the order of its (last) definition, with its text and
  // the places it calls; a later `#define` or an `#undef` takes back what
  // an earlier one said.
  struct Defined {
    std::string name, rest;
  };
  std::vector<Defined> macros;
  std::vector<std::pair<std::string, std::vector<std::size_t>>> calling;
  visit_unconditional_directives(source, [&](const Directive& d) {
    std::erase_if(macros, [&](const Defined& m) { return m.name == d.name; });
    std::erase_if(calling, [&](const auto& entry) { return entry.first == d.name; });
    if (d.keyword == "undef") return;
    macros.push_back({std::string(d.name), std::string(d.rest)});
    calling.emplace_back(std::string(d.name), called_parameters(d.rest));
  }, configuration);
  // A macro that hands a parameter on to one that calls it calls it too;
  // each round adds a place or stops, so the rounds are few.
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t m = 0; m < macros.size(); ++m)
      for (std::size_t place : handed_on_parameters(macros[m].rest, calling))
        if (std::find(calling[m].second.begin(), calling[m].second.end(), place) == calling[m].second.end()) {
          calling[m].second.push_back(place);
          grew = true;
        }
  }
  for (auto& [name, places] : calling) {
    std::sort(places.begin(), places.end());
    for (std::size_t place : places) found.push_back(name + ':' + std::to_string(place));
  }
  return found;
}

namespace {

// What one `#define` of a function-like macro calls, as macro_body_calls
// reads it; `passthrough` for `#define f(a) f(a)`, which leaves the
// function callable.
struct MacroDefinition {
  std::vector<std::string> called;
  // The bare names the body reads as values (visit_read_words): where one
  // is an object-like macro that calls, a use of this macro runs those
  // calls too (`set_current_state` reads `current`).
  std::vector<std::string> read;
  bool passthrough = false;
  // `#define current get_current()`: the bare name, not a call of it, is
  // what expands.
  bool object_like = false;
  // `#define be32_to_cpup __be32_to_cpup`: another name of a function,
  // kept only where every build defines it (a sanitizer's `#define memcpy
  // __msan_memcpy` in one branch makes no conditional macro of `memcpy`).
  bool alias = false;
  // Defined in both branches of `#ifndef __WARN_FLAGS` ... `#else`, with
  // bodies that differ: `called` and `read` hold what both call, and each
  // side what its branch does, for the callers whose files show which
  // branch their build reads (the name is defined before the test or not).
  struct Side {
    std::vector<std::string> called, read;
  };
  std::string keyed_on;
  Side when_defined, when_undefined;
};
using MacroDefinitions = std::vector<std::pair<std::string, MacroDefinition>>;

void define_in(MacroDefinitions& scope, std::string name, MacroDefinition definition) {
  std::erase_if(scope, [&](const auto& entry) { return entry.first == name; });
  scope.emplace_back(std::move(name), std::move(definition));
}

const MacroDefinition* defined_in(const MacroDefinitions& scope, std::string_view name) {
  auto found = std::find_if(scope.begin(), scope.end(), [&](const auto& entry) { return entry.first == name; });
  return found == scope.end() ? nullptr : &found->second;
}

// One open conditional of macro_body_calls' walk: the definitions of each
// of its branches, whether one is an `#else`, and the name an `#ifndef`
// tests (a fallback: `#ifndef WARN_ON` / `#define WARN_ON(c) ..`).
struct OpenConditional {
  bool guard = false;  // the file's include guard, whose body every includer reads
  // A test of `__ASSEMBLY__` alone, which a C compile never defines: the
  // branch C reads counts as outside the test, the assembler's as
  // nowhere (`#ifndef __ASSEMBLY__` around x86's `#define current
  // get_current()`).
  bool assembly = false;
  bool assembler_side = false;  // the branch being read is the assembler's
  // On a configured tree, a branch whose test the build decides: the one
  // it compiles counts as outside the conditional (the others are blank
  // lines already), one it leaves out as read by nobody. A branch whose
  // test it cannot decide is weighed with the others of that kind, as
  // without a configuration.
  enum class Role { Plain, Through, LeftOut };
  Role role = Role::Plain;
  bool built = false;       // a branch so far is the one the build compiles
  bool plain_seen = false;  // a branch so far is weighed as without a configuration
  MacroDefinitions left_out;
  std::string_view tested;
  bool has_else = false;
  // A test of one name's definition alone that the build does not decide
  // (`#ifdef DEBUG`), whose first branch is read where the name is defined
  // (`keyed_first_defined`) or where it is not.
  std::string_view keyed;
  bool keyed_first_defined = true;
  // The names a test with no `#else` requires all undefined, where the
  // build does not decide it (`#if !defined(A) && !defined(B)`): its
  // macros are read where none of them is defined.
  std::vector<std::string_view> all_undefined;
  std::vector<MacroDefinitions> branches{1};
};

}  // namespace

std::vector<std::string> macro_body_calls(std::string_view source, const std::vector<std::string>& calling,
                                          const BuildConfiguration* configuration, bool cpp) {
  std::vector<std::string> found;
  if (source.find("define") == std::string_view::npos) return found;
  const std::string blanked_once = blank_comments(source, CommentStyle::CFamily);
  // The places each of the file's macros calls, from its "NAME:place" list.
  std::vector<std::pair<std::string_view, std::size_t>> places;
  for (const std::string& entry : calling)
    if (const std::size_t colon = entry.rfind(':'); colon != std::string::npos && colon > 0) {
      std::size_t place = 0;
      if (std::from_chars(entry.data() + colon + 1, entry.data() + entry.size(), place).ptr == entry.data() + entry.size())
        places.emplace_back(std::string_view(entry).substr(0, colon), place);
    }
  const std::vector<std::pair<std::string, std::vector<PastedCall>>> pasted = macro_pastes(source, configuration);
  // The names the file defines as function-like macros, anywhere.
  std::unordered_set<std::string_view> function_like;
  visit_directives(std::string_view(blanked_once), [&](const Directive& d, bool) {
    if (d.keyword == "define" && !d.name.empty() && d.rest.starts_with('(')) function_like.insert(d.name);
  });
  // The function-like macros of the file that drop an argument, by the
  // places dropped, in a definition the build reads or may read: a call
  // another macro's body writes there runs in no build that drops it, and
  // which build it is, a branch of its own, is the build's to say, as for a
  // macro one branch defines (no call of it is followed).
  std::vector<std::pair<std::string, std::vector<std::size_t>>> dropping;
  // The file's macros whose whole body is one of their parameters, by its
  // place: `#define KVFREE_GET_MACRO(_1, _2, NAME, ...) NAME` picks a name
  // by the count of arguments before it, and `kvfree_rcu(...)`'s
  // `KVFREE_GET_MACRO(__VA_ARGS__, kvfree_rcu_arg_2, kvfree_rcu_arg_1)(__VA_ARGS__)`
  // calls the one picked. Where a variadic list comes before the place,
  // any bare name from there on to it may be picked.
  std::vector<std::pair<std::string_view, std::size_t>> selecting;
  visit_unconditional_directives(source, [&](const Directive& d) {
    std::erase_if(selecting, [&](const auto& entry) { return entry.first == d.name; });
    if (d.keyword == "undef") return;
    const auto read = parameters_and_body(d.rest);
    if (!read) return;
    const std::string_view body = trimmed(read->second);
    const auto place = std::find(read->first.begin(), read->first.end(), body);
    if (!body.empty() && place != read->first.end()) selecting.emplace_back(d.name, place - read->first.begin());
  }, configuration);
  auto read_definition = [&](const Directive& d) -> std::optional<MacroDefinition> {
    auto read = parameters_and_body(d.rest);
    // An object-like macro of a lower-case name reads as a value where it
    // is used; its body's calls run there. One of capitals is a constant,
    // but where its body calls a function (a source's `#define
    // XFER_TIMEOUT (msecs_to_jiffies(250))`, whose uses its file records:
    // value_macro_uses.h).
    // On a configured tree, so is one the tree's headers call through a
    // function-like macro of capitals (linux/ioprio.h's `IOPRIO_DEFAULT`,
    // `IOPRIO_PRIO_VALUE(..)` of another header's `ioprio_value`).
    const bool object_like = !read && d.rest.find('(') != std::string_view::npos &&
                             (has_lower_case(d.name) || body_calls_function(d.rest) ||
                              (configuration != nullptr &&
                               configuration->header_calling_constants.contains(std::string(d.name))));
    if (object_like) read.emplace(std::vector<std::string_view>{}, d.rest);
    // `#define be32_to_cpup __be32_to_cpup`: another name of a function,
    // so a call of it calls that name.
    if (!read && has_lower_case(d.name)) {
      const std::string_view alias = trimmed(d.rest);
      if (alias == d.name || !is_bare_name(alias) || !may_name_a_value_macro(alias)) return std::nullopt;
      MacroDefinition made;
      made.called.emplace_back(alias);
      made.alias = true;
      return made;
    }
    if (!read) return std::nullopt;
    const auto& [parameters, body] = *read;
    MacroDefinition made;
    made.object_like = object_like;
    // (`written` is the name as the body writes it: a C++ call keeps its
    // scope, `Resolver::Get`, so that the class it names picks the method.)
    auto add = [&](std::string_view word, std::string_view written = {}) {
      if (written.empty()) written = word;
      if (word == d.name || is_never_a_function(word) ||
          std::find(parameters.begin(), parameters.end(), word) != parameters.end() ||
          std::find(made.called.begin(), made.called.end(), written) != made.called.end())
        return;
      made.called.emplace_back(written);
    };
    std::vector<std::pair<std::size_t, std::size_t>> dropped;
    if (!dropping.empty())
      visit_called_words(body, [&](std::string_view word, std::size_t open) {
        const auto dropper = std::ranges::find_if(dropping, [&](const auto& entry) { return entry.first == word; });
        if (dropper == dropping.end()) return;
        const auto spans = argument_spans(body, open);
        for (std::size_t place : dropper->second)
          if (place < spans.size()) dropped.push_back(spans[place]);
      });
    auto in_dropped = [&](std::string_view word) {
      const auto at = static_cast<std::size_t>(word.data() - body.data());
      return std::ranges::any_of(dropped, [&](const auto& span) { return at >= span.first && at < span.second; });
    };
    // (C++: a call of a member the body declares, `RunTest()` of `static
    // void RunTest();`, runs the definition the macro makes, never
    // another file's function of the name.)
    std::vector<std::string_view> declared;
    if (cpp)
      visit_called_words(body, [&](std::string_view word, std::size_t) {
        if (declared_in_cpp_body(body, static_cast<std::size_t>(word.data() - body.data()))) declared.push_back(word);
      }, true);
    // (A template's call, `Make<T>(..)`, is no value the body reads. One
    // whose arguments name a template parameter the body declares,
    // `MakeAction<F>(impl_)` under `template <typename F>`, depends on what
    // only an instance says: no call the use makes.)
    std::vector<std::string_view> template_calls, template_parameters;
    if (cpp)
      for (std::size_t at = body.find("template"); at != std::string_view::npos; at = body.find("template", at + 8)) {
        std::size_t open_angle = at + 8;
        while (open_angle < body.size() && is_blank(body[open_angle])) ++open_angle;
        if (open_angle >= body.size() || body[open_angle] != '<') continue;
        const std::size_t close_angle = body.find('>', open_angle);
        std::string_view last;
        visit_body_words(body.substr(open_angle, close_angle == std::string_view::npos ? std::string_view::npos
                                                                                          : close_angle - open_angle),
                         [&](const BodyWord& found) {
                           if (last == "typename" || last == "class") template_parameters.push_back(found.word);
                           last = found.word;
                         });
      }
    visit_called_words(body, [&](std::string_view word, std::size_t open) {
      const std::size_t end = static_cast<std::size_t>(word.data() - body.data()) + word.size();
      const bool template_call = end < body.size() && body[end] == '<';
      if (template_call) {
        template_calls.push_back(word);
        bool dependent = false;
        visit_body_words(body.substr(end, open - end), [&](const BodyWord& found) {
          dependent = dependent || std::ranges::find(template_parameters, found.word) != template_parameters.end();
        });
        if (dependent) return;
      }
      if (in_dropped(word)) return;
      if (std::ranges::find(declared, word) != declared.end()) return;
      std::optional<std::vector<std::string>> arguments;
      // (A C++ function's call that hands on the use's own arguments says
      // which: "f@$0", its arguments' kinds at the use choose among its
      // overloads.)
      std::string sources;
      if (cpp && has_lower_case(word)) {
        arguments = invocation_arguments(body, open);
        if (arguments) sources = argument_sources(*arguments, parameters);
      }
      if (const std::string scope = cpp ? cpp_call_scope(body, static_cast<std::size_t>(word.data() - body.data()), parameters)
                                        : std::string();
          !scope.empty() || template_call || !sources.empty())
        add(word, (scope.empty() ? "" : scope + "::") + std::string(word) + (template_call ? "<>" : "") + sources);
      else
        add(word);
      bool own_calling = false;
      for (const auto& [macro, place] : places) {
        if (macro != word) continue;
        own_calling = true;
        if (!arguments) arguments = invocation_arguments(body, open);
        if (!arguments || place >= arguments->size()) break;
        if (const std::string_view argument = trimmed((*arguments)[place]); is_bare_name(argument)) add(argument);
      }
      for (const auto& [macro, place] : selecting) {
        if (macro != word) continue;
        if (!arguments) arguments = invocation_arguments(body, open);
        std::size_t next = invocation_end(body, open);
        while (next < body.size() && is_blank(body[next])) ++next;
        if (!arguments || place >= arguments->size() || next >= body.size() || body[next] != '(') break;
        std::size_t from = place;
        for (std::size_t p = 0; p < place; ++p)
          if (const std::string_view argument = trimmed((*arguments)[p]);
              argument == "__VA_ARGS__" || (d.rest.substr(0, d.rest.find(')')).find("...") != std::string_view::npos &&
                                            !parameters.empty() && argument == parameters.back())) {
            from = p + 1;
            break;
          }
        for (std::size_t p = from; p <= place; ++p)
          if (const std::string_view argument = trimmed((*arguments)[p]); is_bare_name(argument)) add(argument);
        break;
      }
      for (const auto& [macro, calls] : pasted) {
        if (macro != word) continue;
        if (!arguments) arguments = invocation_arguments(body, open);
        if (!arguments) break;
        for (const PastedCall& call : calls)
          if (const auto made = handed_paste(call, *arguments, parameters))
            if (const auto name = pasted_name(*made);
                name && (!call.ends_body || called_after_invocation(body, open) == true))
              add(*name);
      }
      // A function-like macro of this file handed to another file's macro
      // (`DO_ONCE_LITE_IF(condition, WARN, 1, format)` of `WARN_ONCE`) is
      // called where that macro calls its argument at that place, as the
      // caller's files say: "&DO_ONCE_LITE_IF:1:WARN". So is a C++
      // function written under its scope and handed to a macro of
      // capitals (GoogleTest's `EXPECT_PRED_FORMAT2(::testing::internal::
      // EqHelper::Compare, val1, val2)`): "&EXPECT_PRED_FORMAT2:0:
      // ::testing::internal::EqHelper::Compare".
      const bool hands_scoped = cpp && !has_lower_case(word);
      if (own_calling || (function_like.empty() && !hands_scoped) ||
          std::find(parameters.begin(), parameters.end(), word) != parameters.end())
        return;
      if (!arguments) arguments = invocation_arguments(body, open);
      if (!arguments) return;
      for (std::size_t place = 0; place < arguments->size(); ++place) {
        const std::string_view argument = trimmed((*arguments)[place]);
        if (argument == d.name || std::find(parameters.begin(), parameters.end(), argument) != parameters.end() ||
            !(function_like.contains(argument) || (hands_scoped && scoped_function_name(argument, parameters))))
          continue;
        std::string handed = "&" + std::string(word) + ':' + std::to_string(place) + ':' + std::string(argument);
        if (std::find(made.called.begin(), made.called.end(), handed) == made.called.end())
          made.called.push_back(std::move(handed));
      }
    }, cpp);
    if (!object_like)
      visit_read_words(body, [&](std::string_view word) {
        if (word == d.name || !may_name_a_value_macro(word) || in_dropped(word) ||
            std::ranges::find(template_calls, word) != template_calls.end() ||
            std::ranges::find(template_parameters, word) != template_parameters.end() ||
            (cpp && is_cpp_keyword(word)) ||
            std::find(parameters.begin(), parameters.end(), word) != parameters.end() ||
            std::find(made.read.begin(), made.read.end(), word) != made.read.end())
          return;
        made.read.emplace_back(word);
      });
    made.passthrough = made.called.empty() && without_blanks(body).starts_with(std::string(d.name) + '(');
    // (An object-like macro that calls nothing is a constant's or a
    // variable's other name, which hides nothing read as a value.)
    if (object_like && made.called.empty()) return std::nullopt;
    return made;
  };
  // The definitions every build makes, in the order written, and the
  // names some configuration alone defines as a function-like macro: which
  // body a call of such a name runs, or whether it runs a function of the
  // name, the build decides. A conditional whose every branch (an `#else`
  // among them) defines the name makes it a macro whatever the build, and
  // the functions every one of those bodies calls are called whatever the
  // build; so is an `#ifndef NAME` fallback of the name itself, which the
  // build takes unless another header of the caller's defines it.
  MacroDefinitions every_build;
  std::vector<std::string> conditional;
  // Macros a branch with no `#else` defines where every name its test
  // reads is undefined, with those names in `keyed_on` ("A&B").
  MacroDefinitions sole_keyed;
  auto note_conditional = [&](std::string_view name) {
    if (std::find(conditional.begin(), conditional.end(), name) == conditional.end()) conditional.emplace_back(name);
  };
  std::vector<OpenConditional> open;
  auto innermost = [&]() -> MacroDefinitions& {
    for (auto group = open.rbegin(); group != open.rend(); ++group) {
      if (group->assembly && group->assembler_side) return group->branches.back();
      if (group->role == OpenConditional::Role::LeftOut) return group->left_out;
      if (group->role == OpenConditional::Role::Through) continue;
      if (!group->guard && !group->assembly) return group->branches.back();
    }
    return every_build;
  };
  // Takes up the branch of `group` a directive opens.
  auto open_branch = [&](OpenConditional& group, const Directive& d) {
    using Role = OpenConditional::Role;
    const std::optional<bool> built = group.built ? std::optional<bool>(false) : built_by_configuration(d, configuration);
    if (built && *built && !group.plain_seen) {
      group.role = Role::Through;
      group.built = true;
      return;
    }
    if (built && !*built) {
      group.role = Role::LeftOut;
      group.left_out.clear();
      return;
    }
    // (Compiled where none of the undecided branches before it is, it is
    // their `#else`.)
    if (group.plain_seen) {
      group.branches.emplace_back();
      if (d.keyword == "else" || built) group.has_else = true;
    } else if (group.role != Role::Plain || d.keyword != "if" && d.keyword != "ifdef" && d.keyword != "ifndef") {
      group.tested = {};
    }
    group.role = Role::Plain;
    group.plain_seen = true;
    if (built) group.built = true;
  };
  // Keeps `definition` of `name` as defined where every name of
  // `undefined` is ("A&B"), in place of any it kept before.
  auto key_on_undefined = [&](std::string_view name, const MacroDefinition& definition,
                              const std::vector<std::string_view>& undefined) {
    std::string tested;
    for (std::string_view each : undefined) tested += (tested.empty() ? "" : "&") + std::string(each);
    std::erase_if(sole_keyed, [&](const auto& entry) { return entry.first == name; });
    sole_keyed.emplace_back(std::string(name), definition);
    sole_keyed.back().second.keyed_on = std::move(tested);
  };
  auto close = [&](OpenConditional& group) {
    MacroDefinitions& outer = innermost();
    std::vector<std::string_view> names;
    for (const MacroDefinitions& branch : group.branches)
      for (const auto& [name, definition] : branch)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    for (std::string_view name : names) {
      const MacroDefinition* first = defined_in(group.branches.front(), name);
      const bool fallback = !group.has_else && group.branches.size() == 1 && name == group.tested;
      const bool everywhere =
          group.has_else && std::ranges::all_of(group.branches, [&](const MacroDefinitions& branch) {
            const MacroDefinition* definition = defined_in(branch, name);
            return definition != nullptr && !definition->passthrough;
          });
      // (Only a test at the file's own level, as for two branches below.
      // A test of one name counts only where the name has no lower-case
      // letter, a switch's: an arch says it has its own `arch_lock` by
      // defining that name as itself, beside its includes, where no
      // caller's list of defines around includes shows it.)
      const bool one_switch = group.all_undefined.size() == 1 && !has_lower_case(group.all_undefined.front());
      const bool keyed_alone = !group.has_else && group.branches.size() == 1 &&
                               (group.all_undefined.size() >= 2 || one_switch) && first != nullptr &&
                               !first->passthrough && &outer == &every_build &&
                               std::ranges::find(group.all_undefined, name) == group.all_undefined.end();
      // Another name of a function (`#define hash_64 hash_64_generic`) that
      // a branch alone defines counts only so: a sanitizer's `#define memcpy
      // __msan_memcpy` in one branch makes no conditional macro of `memcpy`.
      if (std::ranges::all_of(group.branches, [&](const MacroDefinitions& branch) {
            const MacroDefinition* definition = defined_in(branch, name);
            return definition == nullptr || definition->alias;
          })) {
        if (keyed_alone) key_on_undefined(name, *first, group.all_undefined);
        continue;
      }
      if (fallback && first != nullptr && !first->passthrough) {
        // (One the file defined before the test is what stays.)
        if (defined_in(outer, name) == nullptr) define_in(outer, std::string(name), *first);
        continue;
      }
      if (!everywhere) {
        note_conditional(name);
        if (keyed_alone) key_on_undefined(name, *first, group.all_undefined);
        continue;
      }
      MacroDefinition common;
      common.object_like = first->object_like;
      for (const std::string& called : first->called)
        if (std::ranges::all_of(group.branches, [&](const MacroDefinitions& branch) {
              const auto& other = defined_in(branch, name)->called;
              return std::find(other.begin(), other.end(), called) != other.end();
            }))
          common.called.push_back(called);
      for (const std::string& read : first->read)
        if (std::ranges::all_of(group.branches, [&](const MacroDefinitions& branch) {
              const auto& other = defined_in(branch, name)->read;
              return std::find(other.begin(), other.end(), read) != other.end();
            }))
          common.read.push_back(read);
      // (Only a test at the file's own level is kept so: one nested in a
      // branch its build may leave out is weighed with that branch.)
      if (!group.keyed.empty() && group.keyed != name && group.branches.size() == 2 && &outer == &every_build) {
        const MacroDefinition* second = defined_in(group.branches.back(), name);
        if (first->called != second->called || first->read != second->read) {
          common.keyed_on = std::string(group.keyed);
          const MacroDefinition* defined = group.keyed_first_defined ? first : second;
          const MacroDefinition* undefined = group.keyed_first_defined ? second : first;
          common.when_defined = {defined->called, defined->read};
          common.when_undefined = {undefined->called, undefined->read};
        }
      }
      define_in(outer, std::string(name), std::move(common));
    }
  };
  const std::string& text = blanked_once;
  std::string_view pending_guard;  // the first directive's `#ifndef G`, until `#define G` follows
  visit_directives(text, [&](const Directive& d, bool was_first) {
    const std::string_view guard = pending_guard;
    pending_guard = {};
    if (d.keyword == "if" || d.keyword == "ifdef" || d.keyword == "ifndef") {
      open.emplace_back();
      if (d.keyword == "ifndef") open.back().tested = d.name;
      if (const std::optional<bool> c_side = tests_assembly_alone(d)) {
        // (Never a file's include guard, whatever comes first.)
        open.back().assembly = true;
        open.back().assembler_side = !*c_side;
      } else {
        if (was_first && d.keyword == "ifndef") pending_guard = d.name;
        open_branch(open.back(), d);
        // (A `CONFIG_` option is the build configuration's to say.)
        if (const auto keyed = tests_definition_alone(d); keyed && !keyed->first.starts_with("CONFIG_") &&
                                                          open.back().role == OpenConditional::Role::Plain &&
                                                          open.back().plain_seen) {
          open.back().keyed = keyed->first;
          open.back().keyed_first_defined = keyed->second;
        }
        if (open.back().role == OpenConditional::Role::Plain && open.back().plain_seen)
          open.back().all_undefined = tests_all_undefined(d);
      }
    } else if (d.keyword == "elif" || d.keyword == "else") {
      if (!open.empty() && open.back().assembly) {
        // (After the C side, any further branch is the assembler's too.)
        open.back().assembler_side = d.keyword == "elif" || !open.back().assembler_side;
        open.back().branches.assign(1, {});
        return;
      }
      if (open.empty() || open.back().guard) return;
      open_branch(open.back(), d);
    } else if (d.keyword == "endif") {
      if (open.empty()) return;
      OpenConditional group = std::move(open.back());
      open.pop_back();
      // (A branch the build compiles defined into the scope around it; one
      // it leaves out is dropped; the branches after a test it could not
      // decide are weighed as without a configuration.)
      if (!group.guard && !group.assembly && group.plain_seen) close(group);
    } else if (d.keyword == "define" && !d.name.empty()) {
      if (!guard.empty() && d.name == guard && open.size() == 1) {
        open.back().guard = true;
        return;
      }
      MacroDefinitions& scope = innermost();
      const bool compiled = std::ranges::none_of(open, [](const OpenConditional& group) {
        return group.role == OpenConditional::Role::LeftOut || (group.assembly && group.assembler_side);
      });
      if (compiled) {
        auto dropper = std::ranges::find_if(dropping, [&](const auto& entry) { return entry.first == d.name; });
        std::vector<std::size_t> places = unused_parameters(d.rest);
        if (&scope == &every_build || dropper == dropping.end()) {
          if (dropper != dropping.end()) dropping.erase(dropper);
          if (!places.empty()) dropping.emplace_back(std::string(d.name), std::move(places));
        } else {
          for (std::size_t place : places) add_place(dropper->second, place);
        }
      }
      if (std::optional<MacroDefinition> definition = read_definition(d)) {
        define_in(scope, std::string(d.name), std::move(*definition));
      } else {
        // (An object-like definition stands for no body of calls; one
        // branch's constant is no sign of a function-like macro.)
        std::erase_if(scope, [&](const auto& entry) { return entry.first == d.name; });
      }
    } else if (d.keyword == "undef") {
      MacroDefinitions& scope = innermost();
      if (&scope == &every_build)
        std::erase_if(dropping, [&](const auto& entry) { return entry.first == d.name; });
      // A function-like macro one configuration takes back is the build's
      // to say from there on.
      bool macro = defined_in(every_build, d.name) != nullptr;
      for (const OpenConditional& group : open)
        for (const MacroDefinitions& branch : group.branches) macro = macro || defined_in(branch, d.name) != nullptr;
      std::erase_if(scope, [&](const auto& entry) { return entry.first == d.name; });
      if (macro && &scope != &every_build) note_conditional(d.name);
    }
  });
  // A macro whose name has no lower-case letter is listed only where it
  // calls something: no function shares such a name, so a call of it that
  // calls nothing needs no entry.
  auto entry_of = [](const std::string& head, const std::vector<std::string>& called, const std::vector<std::string>& read) {
    std::string entry = head + '=';
    for (std::size_t i = 0; i < called.size(); ++i) entry += (i ? "," : "") + called[i];
    for (std::size_t i = 0; i < read.size(); ++i) entry += (i || !called.empty() ? ",*" : "*") + read[i];
    return entry;
  };
  for (const auto& [name, definition] : every_build) {
    if (definition.passthrough) continue;
    const std::string head = (definition.object_like ? "*" : "") + name;
    if (has_lower_case(name) || !definition.called.empty() || !definition.read.empty())
      found.push_back(entry_of(head, definition.called, definition.read));
    // (Each side after what both call, which stays the answer where a
    // caller's files do not tell.)
    if (!definition.keyed_on.empty()) {
      found.push_back(entry_of(head + '?' + definition.keyed_on, definition.when_defined.called,
                               definition.when_defined.read));
      found.push_back(entry_of(head + "?!" + definition.keyed_on, definition.when_undefined.called,
                               definition.when_undefined.read));
    }
  }
  for (const std::string& name : conditional) found.push_back(name + '?');
  for (const auto& [name, definition] : sole_keyed)
    found.push_back(entry_of((definition.object_like ? "*" : "") + name + "?!" + definition.keyed_on, definition.called,
                             definition.read));
  return found;
}

std::vector<std::string> defines_around_includes(std::string_view source, const BuildConfiguration* configuration) {
  std::vector<std::string> found;
  if (source.find("define") == std::string_view::npos) return found;
  // Each open conditional: the include guard's, a branch the build
  // compiles or leaves out, or one it does not decide (a define there may
  // or may not be made).
  enum class Frame { Guard, Built, LeftOut, Undecided };
  struct Open {
    Frame frame;
    bool built_seen;  // a branch so far is the one the build compiles
  };
  std::vector<Open> open;
  auto decide = [&](std::string_view expression) -> std::optional<bool> {
    if (configuration == nullptr) return std::nullopt;
    return condition_holds(expression, *configuration);
  };
  auto reading = [&] {
    return std::none_of(open.begin(), open.end(), [](const Open& o) { return o.frame == Frame::LeftOut; });
  };
  auto maybe = [&] {
    return std::any_of(open.begin(), open.end(), [](const Open& o) { return o.frame == Frame::Undecided; });
  };
  struct Pending {
    std::string name;
    bool maybe, switch_like;
  };
  std::vector<Pending> pending;
  bool included = false;
  const std::string text = blank_comments(source, CommentStyle::CFamily);
  std::string_view pending_guard;
  visit_directives(text, [&](const Directive& d, bool was_first) {
    const std::string_view guard = pending_guard;
    pending_guard = {};
    if (d.keyword == "if" || d.keyword == "ifdef" || d.keyword == "ifndef") {
      std::optional<bool> built;
      if (const std::optional<bool> c_side = tests_assembly_alone(d)) built = *c_side;
      else if (d.keyword == "if") built = decide(std::string(d.name) + " " + std::string(d.rest));
      else built = decide((d.keyword == "ifndef" ? "!defined(" : "defined(") + std::string(d.name) + ")");
      if (was_first && d.keyword == "ifndef") pending_guard = d.name;
      open.push_back({!built ? Frame::Undecided : *built ? Frame::Built : Frame::LeftOut, built.value_or(false)});
    } else if (d.keyword == "elif" || d.keyword == "else") {
      if (open.empty() || open.back().frame == Frame::Guard) return;
      Open& group = open.back();
      if (group.built_seen) {
        group.frame = Frame::LeftOut;
      } else if (group.frame != Frame::Undecided) {
        const std::optional<bool> built =
            d.keyword == "else" ? std::optional<bool>(true) : decide(std::string(d.name) + " " + std::string(d.rest));
        group.frame = !built ? Frame::Undecided : *built ? Frame::Built : Frame::LeftOut;
        group.built_seen = built.value_or(false);
      }
    } else if (d.keyword == "endif") {
      if (!open.empty()) open.pop_back();
    } else if (d.keyword == "define" && !d.name.empty()) {
      if (!guard.empty() && d.name == guard && open.size() == 1) {
        open.back().frame = Frame::Guard;
        return;
      }
      if (!reading()) return;
      pending.push_back({std::string(d.name), maybe(), trimmed(d.rest).empty()});
    } else if (d.keyword == "undef" && !d.name.empty() && reading()) {
      // (Taken back, the name may be either from here on.)
      pending.push_back({std::string(d.name), true, false});
    } else if (d.keyword == "include" && reading()) {
      const std::string_view written = trimmed(d.rest);
      std::string_view path;
      if (written.size() > 2 && (written.front() == '<' || written.front() == '"')) {
        const std::size_t end = written.find(written.front() == '<' ? '>' : '"', 1);
        if (end != std::string_view::npos) path = written.substr(1, end - 1);
      }
      const bool plain = !path.empty() && path.find_first_of(" \t;<") == std::string_view::npos;
      // (Before the file's first include, every include sees it; before
      // one written otherwise, it is known only to be made somewhere. The
      // names of one include share its entry; a name that may be made
      // needs no place, as nothing is concluded from it but that.)
      std::string told;
      for (const Pending& define : pending) {
        if (define.maybe || (included && !plain)) {
          found.push_back('?' + define.name);
          continue;
        }
        told += (told.empty() ? "" : ",") + define.name;
      }
      if (!told.empty()) found.push_back(told + '<' + (included ? std::string(path) : std::string()));
      pending.clear();
      included = true;
    }
  });
  // After the last include only a switch's definition counts, against a
  // claim that the name is nowhere defined: a constant is no switch.
  for (const Pending& define : pending)
    if (define.switch_like) found.push_back((define.maybe ? "?" : "") + define.name);
  return found;
}

std::string encode_defines_around_includes(const std::vector<std::string>& defines) { return tagged_words(kDefinesAround, defines); }

std::vector<DefineAroundIncludes> decode_defines_around_includes(std::string_view text) {
  std::vector<DefineAroundIncludes> out;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    std::string_view part = text.substr(0, end);
    if (part.starts_with(kDefinesAround)) {
      part.remove_prefix(kDefinesAround.size());
      while (!part.empty()) {
        const std::size_t space = part.find(' ');
        std::string_view entry = part.substr(0, space);
        DefineAroundIncludes define;
        if (entry.starts_with('?')) {
          define.maybe = true;
          entry.remove_prefix(1);
        }
        std::string_view names = entry;
        if (const std::size_t less = entry.find('<'); less != std::string_view::npos) {
          names = entry.substr(0, less);
          define.before_include = entry.substr(less + 1);
          define.before_every_include = define.before_include.empty();
        } else {
          define.after_includes = true;
        }
        while (!names.empty()) {
          const std::size_t comma = names.find(',');
          define.name = names.substr(0, comma);
          if (!define.name.empty()) out.push_back(define);
          if (comma == std::string_view::npos) break;
          names.remove_prefix(comma + 1);
        }
        if (space == std::string_view::npos) break;
        part.remove_prefix(space + 1);
      }
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::optional<KeyedMacro> keyed_macro(std::string_view macro) {
  const std::size_t mark = macro.find('?');
  if (mark == std::string_view::npos || mark + 1 >= macro.size()) return std::nullopt;
  KeyedMacro keyed;
  keyed.name = macro.substr(0, mark);
  keyed.tested = macro.substr(mark + 1);
  if (keyed.tested.starts_with('!')) {
    keyed.when_defined = false;
    keyed.tested.remove_prefix(1);
  }
  if (keyed.name.empty() || keyed.tested.empty()) return std::nullopt;
  return keyed;
}

std::string encode_macro_bodies(const std::vector<std::string>& bodies) { return tagged_words(kBodies, bodies); }

std::vector<std::pair<std::string_view, std::vector<std::string_view>>> decode_macro_bodies(std::string_view text) {
  std::vector<std::pair<std::string_view, std::vector<std::string_view>>> bodies;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    std::string_view part = text.substr(0, end);
    if (part.starts_with(kBodies)) {
      part.remove_prefix(kBodies.size());
      while (!part.empty()) {
        const std::size_t space = part.find(' ');
        const std::string_view entry = part.substr(0, space);
        if (const std::size_t equals = entry.find('='); equals != std::string_view::npos && equals > 0) {
          std::vector<std::string_view> called;
          for (std::string_view names = entry.substr(equals + 1); !names.empty();) {
            const std::size_t comma = names.find(',');
            if (std::string_view name = names.substr(0, comma); !name.empty()) called.push_back(name);
            if (comma == std::string_view::npos) break;
            names.remove_prefix(comma + 1);
          }
          bodies.emplace_back(entry.substr(0, equals), std::move(called));
        } else if (entry.size() > 1 && entry.back() == '?') {
          bodies.emplace_back(entry, std::vector<std::string_view>{});
        }
        if (space == std::string_view::npos) break;
        part.remove_prefix(space + 1);
      }
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return bodies;
}

std::string encode_c_file_names(const std::vector<std::string>& macros, const std::vector<std::string>& alternatives,
                                const std::vector<std::uint64_t>& narrow_rows) {
  std::vector<std::string> rows;
  for (std::uint64_t row : narrow_rows) rows.push_back(std::to_string(row));
  std::string out;
  for (const auto& [tag, names] :
       {std::pair{kMacros, &macros}, std::pair{kAlternatives, &alternatives}, std::pair{kNarrow, static_cast<const std::vector<std::string>*>(&rows)}}) {
    if (names->empty()) continue;
    if (!out.empty()) out += ';';
    out += tagged_words(tag, *names);
  }
  return out;
}

std::vector<std::string_view> decode_macro_names(std::string_view text) { return names_tagged(text, kMacros); }

std::vector<std::string_view> decode_alternative_names(std::string_view text) {
  return names_tagged(text, kAlternatives);
}

std::vector<std::uint64_t> decode_narrow_rows(std::string_view text) {
  std::vector<std::uint64_t> rows;
  for (std::string_view word : names_tagged(text, kNarrow)) {
    std::uint64_t row = 0;
    if (std::from_chars(word.data(), word.data() + word.size(), row).ptr == word.data() + word.size())
      rows.push_back(row);
  }
  return rows;
}

std::string encode_built_inlines(const std::vector<std::string>& names) { return tagged_words(kBuilt, names); }

std::vector<std::string> includes_of_unset_switches(std::string_view source) {
  std::vector<std::string> found;
  if (source.find("include") == std::string_view::npos) return found;
  // (A Kconfig option is the configuration's to say, never a switch a
  // build leaves unset.)
  BuildConfiguration facts = unset_switch_facts(source, true);
  std::erase_if(facts.host_macros, [](const auto& entry) { return entry.first.starts_with("CONFIG_"); });
  const std::optional<std::string> blanked = without_left_out_branches(source, facts);
  if (!blanked) return found;
  // (An include made in a branch the build reads as well is read.)
  std::vector<std::string_view> read;
  for (std::size_t line = 0; line < source.size();) {
    std::size_t end = source.find('\n', line);
    if (end == std::string_view::npos) end = source.size();
    const std::string_view text = source.substr(line, end - line);
    const std::string_view left = std::string_view(*blanked).substr(line, end - line);
    line = end + 1;
    const bool left_out = left.find_first_not_of(" \t\r") == std::string_view::npos;
    std::string_view rest = trimmed(text);
    if (!rest.starts_with('#')) continue;
    rest = trimmed(rest.substr(1));
    if (!rest.starts_with("include")) continue;
    rest = trimmed(rest.substr(7));
    if (!rest.starts_with('"')) continue;
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) continue;
    const std::string_view module = rest.substr(1, close - 1);
    // (The part's words are split by spaces and ';'.)
    if (module.empty() || module.find_first_of(" ;") != std::string_view::npos) continue;
    if (!left_out) read.push_back(module);
    else if (std::find(found.begin(), found.end(), module) == found.end()) found.emplace_back(module);
  }
  std::erase_if(found, [&](const std::string& module) { return std::ranges::find(read, module) != read.end(); });
  return found;
}

std::string encode_includes_of_unset_switches(const std::vector<std::string>& modules) {
  return tagged_words(kUnbuiltIncludes, modules);
}

std::vector<std::string> argument_dropping_macros(std::string_view source) {
  std::vector<std::string> found;
  if (source.find("define") == std::string_view::npos) return found;
  const BuildConfiguration facts = source.find("DEBUG") != std::string_view::npos ? debug_switch_facts(source)
                                                                                  : BuildConfiguration{};
  // The names the file has taken back: a definition after the `#undef`
  // holds whatever a header defined before.
  std::set<std::string, std::less<>> taken_back;
  visit_unconditional_directives(source, [&](const Directive& d) {
    const std::string prefix = std::string(d.name) + "/";
    std::erase_if(found, [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (d.keyword == "undef") {
      taken_back.emplace(d.name);
      return;
    }
    const auto read = parameters_and_body(d.rest);
    if (!read) return;
    const std::size_t before = found.size();
    const auto& [parameters, body] = *read;
    std::vector<bool> named(parameters.size(), false);
    bool rest_named = false;
    visit_body_words(body, [&](const BodyWord& word) {
      if (word.word == "__VA_ARGS__") rest_named = true;
      for (std::size_t p = 0; p < parameters.size(); ++p)
        if (parameters[p] == word.word) named[p] = true;
    });
    // (A named variadic list, GNU's `args...`, is read as its one place.)
    for (std::size_t p = 0; p < parameters.size(); ++p)
      if (parameters[p] == "...") {
        if (!rest_named) found.push_back(prefix + std::to_string(p) + "+");
      } else if (!parameters[p].empty() && !named[p]) {
        found.push_back(prefix + std::to_string(p));
      }
    if (found.size() == before && taken_back.contains(d.name)) found.push_back(prefix + "kept");
  }, facts.host_macros.empty() ? nullptr : &facts);
  return found;
}

std::string tagged_part(std::string_view tag, const std::vector<std::string>& words) { return tagged_words(tag, words); }

std::vector<std::string_view> tagged_part_words(std::string_view text, std::string_view tag) {
  std::vector<std::string_view> words;
  for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + 1)) {
    if (at > 0 && text[at - 1] != ';') continue;
    std::string_view part = text.substr(at + tag.size());
    part = part.substr(0, part.find(';'));
    while (!part.empty()) {
      const std::size_t space = part.find(' ');
      if (std::string_view word = part.substr(0, space); !word.empty()) words.push_back(word);
      if (space == std::string_view::npos) break;
      part.remove_prefix(space + 1);
    }
  }
  return words;
}

std::string encode_argument_dropping_macros(const std::vector<std::string>& entries) {
  return tagged_words(kDropping, entries);
}

std::vector<std::string_view> decode_argument_dropping_macros(std::string_view text) {
  return tagged_part_words(text, kDropping);
}

std::vector<std::string_view> decode_includes_of_unset_switches(std::string_view text) {
  // (Found among every part: a C++ header's FILE text opens with its
  // types' parts, "AutoHandle.Handle void*;..", before the tagged ones.)
  return tagged_part_words(text, kUnbuiltIncludes);
}

std::vector<std::string_view> decode_built_inlines(std::string_view text) { return names_tagged(text, kBuilt); }

std::vector<std::string> argument_pasting_macros(std::string_view source, const BuildConfiguration* configuration) {
  std::vector<std::string> found;
  if (source.find("##") == std::string_view::npos) return found;
  for (const auto& [macro, calls] : macro_pastes(source, configuration))
    for (const PastedCall& call : calls) {
      if (std::ranges::count_if(call.segments, [](const PasteSegment& segment) { return segment.parameter; }) != 1) continue;
      std::string prefix, suffix;
      std::size_t place = 0;
      bool after = false;
      for (const PasteSegment& segment : call.segments) {
        if (segment.parameter) {
          place = segment.place;
          after = true;
        } else {
          (after ? suffix : prefix) += segment.text;
        }
      }
      std::string entry = macro + ':' + std::to_string(place) + '=' + prefix + '+' + suffix;
      if (std::ranges::find(found, entry) == found.end()) found.push_back(std::move(entry));
    }
  return found;
}

std::vector<ArgumentPaste> decode_argument_pastes(std::string_view text) {
  std::vector<ArgumentPaste> pastes;
  for (const std::string_view entry : names_tagged(text, kArgumentCalls)) {
    const std::size_t equals = entry.find('=');
    const std::size_t plus = entry.find('+', equals == std::string_view::npos ? 0 : equals);
    const std::size_t colon = entry.substr(0, equals).rfind(':');
    std::size_t place = 0;
    if (equals != std::string_view::npos && plus != std::string_view::npos && colon != std::string_view::npos &&
        colon > 0 && colon + 1 < equals &&
        std::from_chars(entry.data() + colon + 1, entry.data() + equals, place).ptr == entry.data() + equals)
      pastes.push_back({entry.substr(0, colon), place, entry.substr(equals + 1, plus - equals - 1), entry.substr(plus + 1)});
  }
  return pastes;
}

std::string encode_argument_calls(const std::vector<std::string>& macros) { return tagged_words(kArgumentCalls, macros); }

std::vector<std::pair<std::string_view, std::size_t>> decode_argument_calls(std::string_view text) {
  std::vector<std::pair<std::string_view, std::size_t>> calls;
  // The part may follow others of any kind (a C++ file's type aliases).
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    std::string_view part = text.substr(0, end);
    if (part.starts_with(kArgumentCalls)) {
      part.remove_prefix(kArgumentCalls.size());
      while (!part.empty()) {
        const std::size_t space = part.find(' ');
        const std::string_view entry = part.substr(0, space);
        const std::size_t colon = entry.rfind(':');
        std::size_t parameter = 0;
        if (colon != std::string_view::npos && colon > 0 &&
            std::from_chars(entry.data() + colon + 1, entry.data() + entry.size(), parameter).ptr ==
                entry.data() + entry.size() &&
            colon + 1 < entry.size())
          calls.emplace_back(entry.substr(0, colon), parameter);
        if (space == std::string_view::npos) break;
        part.remove_prefix(space + 1);
      }
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return calls;
}

std::vector<ScopedMacro> scoped_macros(std::string_view source) {
  std::vector<ScopedMacro> found;
  if (source.find("undef") == std::string_view::npos && source.find("define") == std::string_view::npos) return found;
  const std::string text = blank_comments(source, CommentStyle::CFamily);
  // Each definition not yet taken back, with the conditional it lies in
  // (0 for none): the end of that branch ends its stretch, after which
  // whether the name is still a macro is the build's to say.
  struct Open {
    ScopedMacro macro;
    std::size_t conditional = 0;
  };
  std::vector<Open> open;
  std::vector<std::size_t> conditionals;
  std::size_t made_conditionals = 0;
  auto end_branch = [&](std::size_t conditional) {
    std::erase_if(open, [&](const Open& o) { return o.conditional == conditional; });
  };
  auto take_back = [&](std::string_view name, std::uint64_t row) {
    for (auto at = open.begin(); at != open.end(); ++at)
      if (at->macro.name == name) {
        at->macro.end_row = row;
        found.push_back(std::move(at->macro));
        open.erase(at);
        return;
      }
  };
  std::uint64_t row = 0;
  for (std::size_t line = 0; line < text.size();) {
    const std::size_t end = logical_line_end(text, line);
    const std::string_view logical = std::string_view(text).substr(line, end - line);
    const std::uint64_t first_row = row;
    row += static_cast<std::uint64_t>(std::count(logical.begin(), logical.end(), '\n')) + 1;
    line = end + 1;
    const std::size_t first = logical.find_first_not_of(" \t");
    if (first == std::string_view::npos || logical[first] != '#') continue;
    const Directive d = read_directive(logical);
    if (d.keyword == "if" || d.keyword == "ifdef" || d.keyword == "ifndef") {
      conditionals.push_back(++made_conditionals);
    } else if (d.keyword == "else" || d.keyword == "elif" || d.keyword == "elifdef" || d.keyword == "elifndef") {
      if (!conditionals.empty()) end_branch(conditionals.back());
    } else if (d.keyword == "endif") {
      if (conditionals.empty()) continue;
      end_branch(conditionals.back());
      conditionals.pop_back();
    } else if (d.keyword == "undef" && !d.name.empty()) {
      take_back(d.name, first_row);
    } else if (d.keyword == "define" && !d.name.empty()) {
      take_back(d.name, first_row);
      auto read = parameters_and_body(d.rest);
      if (!read) continue;
      const auto& [parameters, body] = *read;
      Open made;
      made.macro.name = std::string(d.name);
      made.macro.first_row = first_row;
      made.conditional = conditionals.empty() ? 0 : conditionals.back();
      auto unlisted = [&](std::string_view word, const std::vector<std::string>& listed) {
        return word != d.name && std::find(parameters.begin(), parameters.end(), word) == parameters.end() &&
               std::find(listed.begin(), listed.end(), word) == listed.end();
      };
      visit_called_words(body, [&](std::string_view word, std::size_t) {
        if (!is_never_a_function(word) && unlisted(word, made.macro.called)) made.macro.called.emplace_back(word);
      });
      visit_read_words(body, [&](std::string_view word) {
        if (may_name_a_value_macro(word) && unlisted(word, made.macro.read)) made.macro.read.emplace_back(word);
      });
      // (`#define f(a) f(a)` leaves the function callable.)
      if (made.macro.called.empty() && without_blanks(body).starts_with(std::string(d.name) + '(')) continue;
      open.push_back(std::move(made));
    }
  }
  std::sort(found.begin(), found.end(),
            [](const ScopedMacro& a, const ScopedMacro& b) { return a.first_row < b.first_row; });
  return found;
}

std::vector<std::string> called_names(std::string_view text) {
  std::vector<std::string> names;
  visit_called_words(text, [&](std::string_view word, std::size_t) {
    if (!is_never_a_function(word) && std::find(names.begin(), names.end(), word) == names.end())
      names.emplace_back(word);
  });
  return names;
}

std::vector<std::string> loop_head_macros(std::string_view source) {
  if (source.find("define") == std::string_view::npos) return {};
  const std::string text = blank_comments(source, CommentStyle::CFamily);
  std::vector<std::string> loops, others;
  visit_directives(text, [&](const Directive& d, bool) {
    if (d.keyword != "define" || d.name.empty()) return;
    bool loop = false;
    if (const auto parsed = parameters_and_body(d.rest)) {
      std::string_view body = parsed->second;
      while (!body.empty() && is_blank(body.front())) body.remove_prefix(1);
      std::size_t end = 0;
      while (end < body.size() && is_name_char(body[end])) ++end;
      const std::string_view word = body.substr(0, end);
      std::size_t open = end;
      while (open < body.size() && is_blank(body[open])) ++open;
      loop = (word == "for" || word == "while") && open < body.size() && body[open] == '(';
    }
    std::vector<std::string>& list = loop ? loops : others;
    if (std::find(list.begin(), list.end(), d.name) == list.end()) list.emplace_back(d.name);
  });
  std::erase_if(loops, [&](const std::string& name) {
    return std::find(others.begin(), others.end(), name) != others.end();
  });
  return loops;
}

}  // namespace parser
