// Functions defined by a file's function-like macros; see macro_functions.h.
#include "parse/macro_functions.h"

#include "parse/header_macros.h"
#include "parse/logical_lines.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace parser {
namespace {

// How deep macros invoking macros are followed (PAGEFLAG → TESTPAGEFLAG →
// FOLIO_TEST_FLAG is three); a macro invoking itself stops here too.
constexpr int kExpansionDepth = 6;

bool is_identifier_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9'); }

bool is_identifier(std::string_view text) {
  if (text.empty() || !is_identifier_start(text[0])) return false;
  return std::all_of(text.begin(), text.end(), is_identifier_char);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The end of a comment, string or character literal starting at `at`, or
// `at` itself when none starts there.
std::size_t skip_literal(std::string_view text, std::size_t at) {
  // Asked at every byte of the code: most open nothing.
  if (at < text.size() && text[at] != '/' && text[at] != '"' && text[at] != '\'') return at;
  if (text.compare(at, 2, "//") == 0) {
    const std::size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end;
  }
  if (text.compare(at, 2, "/*") == 0) {
    const std::size_t end = text.find("*/", at + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  if (text[at] == '"' || text[at] == '\'') {
    const char quote = text[at];
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != quote && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
  }
  return at;
}

// The byte after the `)` matching the `(` at `open`; npos when unmatched.
std::size_t after_parentheses(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size();) {
    if (std::size_t past = skip_literal(text, i); past != i) {
      i = past;
      continue;
    }
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i + 1;
    ++i;
  }
  return std::string_view::npos;
}

// The arguments between the parentheses of `list` ("(a, f(b, c))"), split
// at the commas outside nested parentheses and trimmed.
// With `starts`, also where each argument's text begins in `list`.
std::vector<std::string> split_arguments(std::string_view list, std::vector<std::size_t>* starts = nullptr) {
  std::vector<std::string> arguments;
  if (list.size() < 2) return arguments;
  std::string_view inner = list.substr(1, list.size() - 2);
  int depth = 0;
  std::size_t start = 0;
  const auto add = [&](std::size_t end) {
    const std::string_view segment = inner.substr(start, end - start);
    const std::string_view argument = trimmed(segment);
    if (starts) {
      const std::size_t lead = argument.empty() ? 0 : static_cast<std::size_t>(argument.data() - segment.data());
      starts->push_back(1 + start + lead);
    }
    arguments.emplace_back(argument);
  };
  for (std::size_t i = 0; i < inner.size();) {
    if (std::size_t past = skip_literal(inner, i); past != i) {
      i = past;
      continue;
    }
    const char c = inner[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      add(i);
      start = i + 1;
    }
    ++i;
  }
  if (!trimmed(inner.substr(start)).empty() || !arguments.empty()) add(inner.size());
  return arguments;
}

std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) <= ' ') {
      ++at;
    } else if (std::size_t past = skip_literal(text, at); past != at && text[at] == '/') {
      at = past;  // a comment, never a string
    } else {
      break;
    }
  }
  return at;
}

struct Macro {
  std::vector<std::string> parameters;
  std::string body;  // continuation lines joined
};

// `text` with each identifier that is one of `parameters` replaced by its
// argument and the `##` pastes joined: what the preprocessor makes of a
// name or an argument written in a macro's body.
std::string substituted(std::string_view text, const std::vector<std::string>& parameters,
                        const std::vector<std::string>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (is_identifier_start(text[i])) {
      std::size_t end = i;
      while (end < text.size() && is_identifier_char(text[end])) ++end;
      const std::string_view word = text.substr(i, end - i);
      auto found = std::find(parameters.begin(), parameters.end(), word);
      if (found != parameters.end() && static_cast<std::size_t>(found - parameters.begin()) < arguments.size())
        out += arguments[static_cast<std::size_t>(found - parameters.begin())];
      else
        out += word;
      i = end;
    } else if (text.compare(i, 2, "##") == 0) {
      while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
      i = skip_spaces(text, i + 2);
    } else {
      out += text[i++];
    }
  }
  return std::string(trimmed(out));
}

// Whether a name written in a body depends on the macro's arguments: a
// fixed name would define one function again at every invocation.
bool names_a_parameter(std::string_view name, const std::vector<std::string>& parameters) {
  for (std::size_t i = 0; i < name.size();) {
    if (!is_identifier_start(name[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < name.size() && is_identifier_char(name[end])) ++end;
    if (std::find(parameters.begin(), parameters.end(), name.substr(i, end - i)) != parameters.end()) return true;
    i = end;
  }
  return false;
}

// Runs of blanks as one space: a head written over continuation lines.
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : trimmed(text)) {
    const bool blank = static_cast<unsigned char>(c) <= ' ';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// Linux's tracepoint macros, defined in `linux/tracepoint.h` and invoked
// in the trace headers: each defines `trace_<event>` (the function code
// calls), the event's name at the argument given; its parameters are the
// ones `TP_PROTO(...)` lists at the argument after the names.
struct TraceMacro {
  std::string_view name;
  std::size_t event;  // the argument naming the event
};
constexpr std::array<TraceMacro, 12> kTraceMacros{{
    {"TRACE_EVENT", 0},
    {"TRACE_EVENT_FN", 0},
    {"TRACE_EVENT_FN_COND", 0},
    {"TRACE_EVENT_CONDITION", 0},
    {"TRACE_EVENT_NOP", 0},
    {"DECLARE_TRACE", 0},
    {"DECLARE_TRACE_CONDITION", 0},
    {"DEFINE_EVENT", 1},
    {"DEFINE_EVENT_FN", 1},
    {"DEFINE_EVENT_CONDITION", 1},
    {"DEFINE_EVENT_PRINT", 1},
    {"DEFINE_EVENT_NOP", 1},
}};

const TraceMacro* trace_macro(std::string_view name) {
  for (const TraceMacro& macro : kTraceMacros)
    if (macro.name == name) return &macro;
  return nullptr;
}

// `trace_<event>` of a tracepoint macro's arguments, with its head when
// the prototype is written as `TP_PROTO(...)`; none when the event's
// argument is no name.
std::optional<std::pair<std::string, std::string>> trace_function(const TraceMacro& macro,
                                                                  const std::vector<std::string>& arguments) {
  if (macro.event >= arguments.size() || !is_identifier(arguments[macro.event])) return std::nullopt;
  std::string name = "trace_" + arguments[macro.event];
  std::string head;
  if (macro.event + 1 < arguments.size()) {
    std::string_view proto = arguments[macro.event + 1];
    if (proto.starts_with("TP_PROTO")) {
      const std::size_t open = proto.find('(');
      if (open != std::string_view::npos && proto.ends_with(")"))
        head = one_line("static inline void " + name + std::string(proto.substr(open)));
    }
  }
  return std::pair{std::move(name), std::move(head)};
}

// Linux's scope-based cleanup macros, defined in `linux/cleanup.h` and
// invoked in the headers of each lock or object (`DEFINE_GUARD(mutex, ..)`
// in `linux/mutex.h`): each defines the class's helpers, which
// `guard(mutex)(&m)` and `scoped_guard` call, named from its first
// argument and, for a conditional variant, the second pasted after it
// (`DEFINE_GUARD_COND(mutex, _try, ..)` is `class_mutex_try_*`). Only the
// file that defines such a macro itself expands it; every other file
// reads these names from the table.
struct CleanupMacro {
  std::string_view name;
  bool extended;  // the second argument is pasted after the first
  std::array<std::string_view, 3> helpers;  // "" past the last
};
constexpr std::array<CleanupMacro, 8> kCleanupMacros{{
    {"DEFINE_CLASS", false, {"_destructor", "_constructor", ""}},
    {"EXTEND_CLASS", true, {"_destructor", "_constructor", ""}},
    {"DEFINE_GUARD", false, {"_destructor", "_constructor", "_lock_ptr"}},
    {"DEFINE_GUARD_COND", true, {"_destructor", "_constructor", "_lock_ptr"}},
    {"DEFINE_LOCK_GUARD_0", false, {"_destructor", "_lock_ptr", "_constructor"}},
    {"DEFINE_LOCK_GUARD_1", false, {"_destructor", "_lock_ptr", "_constructor"}},
    {"DEFINE_LOCK_GUARD_1_COND", true, {"_destructor", "_constructor", "_lock_ptr"}},
    {"DEFINE_FREE", false, {"", "", ""}},
}};

const CleanupMacro* cleanup_macro(std::string_view name) {
  for (const CleanupMacro& macro : kCleanupMacros)
    if (macro.name == name) return &macro;
  return nullptr;
}

// The helpers a cleanup macro's invocation defines; none when the names
// it pastes are no identifiers.
std::vector<std::pair<std::string, std::string>> cleanup_functions(const CleanupMacro& macro,
                                                                   const std::vector<std::string>& arguments) {
  std::vector<std::pair<std::string, std::string>> functions;
  if (arguments.empty() || !is_identifier(arguments[0])) return functions;
  if (macro.name == "DEFINE_FREE") {
    functions.emplace_back("__free_" + arguments[0], std::string());
    return functions;
  }
  std::string class_name = "class_" + arguments[0];
  if (macro.extended) {
    if (arguments.size() < 2 || !is_identifier(arguments[1])) return functions;
    class_name += arguments[1];
  }
  for (std::string_view helper : macro.helpers)
    if (!helper.empty()) functions.emplace_back(class_name + std::string(helper), std::string());
  return functions;
}

class Expander {
 public:
  explicit Expander(std::unordered_map<std::string, Macro> macros) : macros_(std::move(macros)) {}

  bool known(std::string_view name) const { return macros_.contains(std::string(name)); }

  // From here on `name` means `macro` (a `#define` after its `#undef`).
  void redefine(const std::string& name, Macro macro) { macros_[name] = std::move(macro); }

  // The functions `name(arguments)` defines, appended to `out`: each
  // one's name and head (`static inline bool f(struct sb *sb)`), and with
  // `called` the names each one's body calls, in the same order.
  void expand(const std::string& name, const std::vector<std::string>& arguments, int depth,
              std::vector<std::pair<std::string, std::string>>& out,
              std::vector<std::vector<std::string>>* called = nullptr) const {
    auto found = macros_.find(name);
    if (found == macros_.end() || depth > kExpansionDepth) return;
    const Macro& macro = found->second;
    const std::string_view body = macro.body;
    int braces = 0;
    std::size_t head = 0;  // where the declaration at depth 0 begins
    for (std::size_t i = 0; i < body.size();) {
      if (std::size_t past = skip_literal(body, i); past != i) {
        i = past;
        continue;
      }
      const char c = body[i];
      if (c == '{') ++braces;
      if (c == '}') --braces;
      if (braces == 0 && (c == '}' || c == ';')) head = i + 1;
      if (braces != 0 || !is_identifier_start(c) || (i > 0 && is_identifier_char(body[i - 1]))) {
        ++i;
        continue;
      }
      // A name, perhaps pasted from pieces (`folio_test_##name`).
      std::size_t end = i;
      while (true) {
        while (end < body.size() && is_identifier_char(body[end])) ++end;
        const std::size_t next = skip_spaces(body, end);
        if (body.compare(next, 2, "##") != 0) break;
        end = skip_spaces(body, next + 2);
        if (end >= body.size() || !is_identifier_char(body[end])) break;
      }
      const std::string_view written = body.substr(i, end - i);
      const std::size_t open = skip_spaces(body, end);
      if (open >= body.size() || body[open] != '(') {
        i = end;
        continue;
      }
      const std::size_t close = after_parentheses(body, open);
      if (close == std::string_view::npos) break;
      std::size_t after = skip_spaces(body, close);
      // (A C++ method's qualifiers stand between its parameters and its
      // body: `x() const { return _x; }`.)
      for (std::string_view word : {"const", "noexcept", "override", "final"})
        if (body.compare(after, word.size(), word) == 0 &&
            (after + word.size() == body.size() || !is_identifier_char(body[after + word.size()])))
          after = skip_spaces(body, after + word.size());
      if (after < body.size() && body[after] == '{') {
        if (names_a_parameter(written, macro.parameters))
          if (std::string function = substituted(written, macro.parameters, arguments); is_identifier(function)) {
            out.emplace_back(std::move(function),
                             one_line(substituted(body.substr(head, close - head), macro.parameters, arguments)));
            if (called) called->push_back(body_calls(body, open, close, after, macro, arguments));
          }
      } else if (is_identifier(written) && known(written)) {
        std::vector<std::string> inner;
        for (const std::string& argument : split_arguments(body.substr(open, close - open)))
          inner.push_back(substituted(argument, macro.parameters, arguments));
        expand(std::string(written), inner, depth + 1, out, called);
        head = close;
      } else if (const TraceMacro* trace = is_identifier(written) ? trace_macro(written) : nullptr) {
        // A trace header's own shorthand for a family of events
        // (`#define DEFINE_BMAP_EVENT(name) DEFINE_EVENT(xfs_bmap_class,
        // name, TP_PROTO(...), ...)`): each invocation defines the event.
        std::vector<std::string> inner;
        for (const std::string& argument : split_arguments(body.substr(open, close - open)))
          inner.push_back(substituted(argument, macro.parameters, arguments));
        if (auto function = trace_function(*trace, inner)) {
          out.push_back(std::move(*function));
          if (called) called->emplace_back();
        }
        head = close;
      }
      i = close;
    }
  }

  // What the body that opens at `brace` of a function whose parameters
  // stand between `open` and `close` calls, the macro's parameters
  // substituted: its own parameters (a callback's) are none.
  static std::vector<std::string> body_calls(std::string_view body, std::size_t open, std::size_t close,
                                             std::size_t brace, const Macro& macro,
                                             const std::vector<std::string>& arguments) {
    int depth = 0;
    std::size_t end = brace;
    for (; end < body.size(); ++end) {
      if (std::size_t past = skip_literal(body, end); past != end) {
        end = past - 1;
        continue;
      }
      if (body[end] == '{') ++depth;
      if (body[end] == '}' && --depth == 0) break;
    }
    if (end >= body.size()) return {};
    std::vector<std::string> names =
        called_names(substituted(body.substr(brace, end + 1 - brace), macro.parameters, arguments));
    const std::string parameters = substituted(body.substr(open, close - open), macro.parameters, arguments);
    std::erase_if(names, [&](const std::string& name) {
      for (std::size_t at = parameters.find(name); at != std::string::npos; at = parameters.find(name, at + 1))
        if ((at == 0 || !is_identifier_char(parameters[at - 1])) &&
            (at + name.size() >= parameters.size() || !is_identifier_char(parameters[at + name.size()])))
          return true;
      return false;
    });
    return names;
  }

  // The text `name(arguments)` expands to, the file's macros it invokes
  // expanded in turn (a few levels deep); "" for a macro the file does not
  // define.
  std::string expanded_text(const std::string& name, const std::vector<std::string>& arguments, int depth) const {
    auto found = macros_.find(name);
    if (found == macros_.end() || depth > kExpansionDepth) return {};
    const std::string body = substituted(found->second.body, found->second.parameters, arguments);
    std::string out;
    for (std::size_t i = 0; i < body.size();) {
      if (std::size_t past = skip_literal(body, i); past != i) {
        out.append(body, i, past - i);
        i = past;
        continue;
      }
      if (!is_identifier_start(body[i]) || (i > 0 && is_identifier_char(body[i - 1]))) {
        out += body[i++];
        continue;
      }
      std::size_t end = i;
      while (end < body.size() && is_identifier_char(body[end])) ++end;
      const std::string word = body.substr(i, end - i);
      const std::size_t open = skip_spaces(body, end);
      const std::size_t close = known(word) && open < body.size() && body[open] == '(' ? after_parentheses(body, open)
                                                                                       : std::string_view::npos;
      if (close == std::string_view::npos) {
        out += word;
        i = end;
        continue;
      }
      out += expanded_text(word, split_arguments(std::string_view(body).substr(open, close - open)), depth + 1);
      i = close;
    }
    return out;
  }

 private:
  std::unordered_map<std::string, Macro> macros_;
};

// A `#define` of a name after an `#undef` of it: from `at` on the name
// means this macro (lib/atomic64.c defines `ATOMIC64_OPS` twice, the
// second time without `_return`).
struct Redefinition {
  std::size_t at = 0;
  std::string name;
  Macro macro;
};

// The byte ranges of the file's preprocessor lines (continuations included),
// and its function-like macros by name (the first of a name when `#if`
// branches define it twice), with the later definitions that follow an
// `#undef` of the name in source order.
struct Directives {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::unordered_map<std::string, Macro> macros;
  std::vector<Redefinition> redefinitions;
};

// Goes through a file's code past its directive lines and literals, and
// counts rows on the way: how both readers of what a file's macros make
// in its code walk it.
class CodeWalk {
 public:
  CodeWalk(std::string_view source, const std::vector<std::pair<std::size_t, std::size_t>>& spans)
      : source_(source), spans_(spans) {}

  // Past the directive or literal that starts at `at`, for points in
  // increasing order; `at` itself where none does.
  std::size_t past_directive_or_literal(std::size_t at) {
    while (next_span_ < spans_.size() && spans_[next_span_].second <= at) ++next_span_;
    if (next_span_ < spans_.size() && spans_[next_span_].first <= at) return spans_[next_span_].second;
    return skip_literal(source_, at);
  }

  // The zero-based row of `at`, for points in increasing order.
  std::size_t row_at(std::size_t at) {
    row_ += static_cast<std::size_t>(std::count(source_.begin() + static_cast<std::ptrdiff_t>(counted_),
                                                source_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    counted_ = at;
    return row_;
  }

 private:
  std::string_view source_;
  const std::vector<std::pair<std::size_t, std::size_t>>& spans_;
  std::size_t next_span_ = 0, row_ = 0, counted_ = 0;
};

Directives read_directives(std::string_view source) {
  Directives found;
  std::unordered_set<std::string> undefined;  // `#undef` since their definition
  std::size_t line = 0;
  while (line < source.size()) {
    const std::size_t end = logical_line_end(source, line);
    const std::size_t first = skip_spaces(source.substr(0, end), line);
    if (first < end && source[first] == '#') {
      found.spans.emplace_back(line, end);
      std::size_t at = first + 1;
      while (at < end && (source[at] == ' ' || source[at] == '\t')) ++at;
      if (source.compare(at, 5, "undef") == 0 && at + 5 < end && (source[at + 5] == ' ' || source[at + 5] == '\t')) {
        at = skip_spaces(source.substr(0, end), at + 5);
        std::size_t name_end = at;
        while (name_end < end && is_identifier_char(source[name_end])) ++name_end;
        std::string name(source.substr(at, name_end - at));
        if (found.macros.contains(name)) undefined.insert(std::move(name));
      }
      if (source.compare(at, 6, "define") == 0 && at + 6 < end && (source[at + 6] == ' ' || source[at + 6] == '\t')) {
        at += 6;
        while (at < end && (source[at] == ' ' || source[at] == '\t')) ++at;
        std::size_t name_end = at;
        while (name_end < end && is_identifier_char(source[name_end])) ++name_end;
        // Function-like only: the `(` right after the name.
        if (name_end > at && name_end < end && source[name_end] == '(') {
          const std::size_t close = source.find(')', name_end);
          if (close != std::string_view::npos && close < end) {
            Macro macro;
            for (const std::string& parameter : split_arguments(source.substr(name_end, close + 1 - name_end)))
              macro.parameters.push_back(parameter);
            for (std::size_t i = close + 1; i < end; ++i) {
              if (source[i] == '\\' && (i + 1 == end || source[i + 1] == '\n' || source[i + 1] == '\r')) {
                macro.body += ' ';
                continue;
              }
              macro.body += source[i];
            }
            std::string name(source.substr(at, name_end - at));
            if (undefined.erase(name) != 0)
              found.redefinitions.push_back({line, std::move(name), std::move(macro)});
            else
              found.macros.try_emplace(std::move(name), std::move(macro));
          }
        }
      }
    }
    line = end + 1;
  }
  return found;
}

}  // namespace

std::size_t invocation_end(std::string_view text, std::size_t open) {
  if (open >= text.size() || text[open] != '(') return std::string_view::npos;
  return after_parentheses(text, open);
}

std::optional<std::vector<std::string>> invocation_arguments(std::string_view text, std::size_t open,
                                                             std::vector<std::size_t>* starts) {
  if (open >= text.size() || text[open] != '(') return std::nullopt;
  const std::size_t close = after_parentheses(text, open);
  if (close == std::string_view::npos) return std::nullopt;
  std::vector<std::string> arguments = split_arguments(text.substr(open, close - open), starts);
  if (starts)
    for (std::size_t& start : *starts) start += open;
  return arguments;
}

std::vector<MacroFunction> macro_functions(std::string_view source) {
  std::vector<MacroFunction> functions;
  // Cheap test first: most files define no function-like macro and are
  // no trace header.
  const bool traces = source.find("TRACE") != std::string_view::npos || source.find("DEFINE_EVENT") != std::string_view::npos ||
                      source.find("DEFINE_GUARD") != std::string_view::npos ||
                      source.find("DEFINE_LOCK_GUARD") != std::string_view::npos ||
                      source.find("DEFINE_CLASS") != std::string_view::npos ||
                      source.find("DEFINE_FREE") != std::string_view::npos || source.find("EXTEND_CLASS") != std::string_view::npos;
  if (!traces && source.find("define") == std::string_view::npos) return functions;
  Directives directives = read_directives(source);
  // A function needs a body: no macro with a brace defines one.
  if (!traces && std::none_of(directives.macros.begin(), directives.macros.end(), [](const auto& entry) {
        return entry.second.body.find('{') != std::string::npos;
      }))
    return functions;
  Expander expander(std::move(directives.macros));
  std::size_t next_redefinition = 0;

  CodeWalk walk(source, directives.spans);
  int braces = 0, parentheses = 0;
  for (std::size_t i = 0; i < source.size();) {
    for (; next_redefinition < directives.redefinitions.size() && directives.redefinitions[next_redefinition].at <= i;
         ++next_redefinition) {
      Redefinition& later = directives.redefinitions[next_redefinition];
      expander.redefine(later.name, std::move(later.macro));
    }
    if (std::size_t past = walk.past_directive_or_literal(i); past != i) {
      i = past;
      continue;
    }
    const char c = source[i];
    if (c == '{') ++braces;
    if (c == '}') braces = std::max(braces - 1, 0);
    if (c == '(') ++parentheses;
    if (c == ')') parentheses = std::max(parentheses - 1, 0);
    if (braces != 0 || parentheses != 0 || !is_identifier_start(c) || (i > 0 && is_identifier_char(source[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < source.size() && is_identifier_char(source[end])) ++end;
    const std::string name(source.substr(i, end - i));
    const std::size_t open = skip_spaces(source, end);
    const TraceMacro* trace = expander.known(name) ? nullptr : trace_macro(name);
    const CleanupMacro* cleanup = expander.known(name) || trace ? nullptr : cleanup_macro(name);
    if ((!trace && !cleanup && !expander.known(name)) || open >= source.size() || source[open] != '(') {
      i = end;
      continue;
    }
    const std::size_t close = after_parentheses(source, open);
    if (close == std::string_view::npos) break;
    std::vector<std::pair<std::string, std::string>> defined;
    std::vector<std::vector<std::string>> called;
    const std::vector<std::string> arguments = split_arguments(source.substr(open, close - open));
    if (trace) {
      if (auto function = trace_function(*trace, arguments)) defined.push_back(std::move(*function));
    } else if (cleanup) {
      defined = cleanup_functions(*cleanup, arguments);
    } else {
      expander.expand(name, arguments, 0, defined, &called);
    }
    if (!defined.empty()) {
      const std::uint64_t start_row = walk.row_at(i);
      const std::uint64_t end_row = walk.row_at(close);
      // (Each function the calls its own expansion makes: of several,
      // `name##_read` beside `name##_list_read`, every call stands on the
      // invocation's one line, and its caller tells whose it is. The
      // lists pair with the functions only where every one has its own.)
      const bool paired = called.size() == defined.size();
      for (std::size_t at = 0; at < defined.size(); ++at)
        functions.push_back({std::move(defined[at].first), start_row, end_row, std::string(source.substr(i, close - i)),
                             std::move(defined[at].second), paired ? std::move(called[at]) : std::vector<std::string>{}});
    }
    i = close;
  }
  return functions;
}

void add_macro_methods(std::string_view source, std::vector<ParsedEntity>& entities) {
  if (source.find("define") == std::string_view::npos) return;
  std::vector<std::size_t> classes;
  for (std::size_t at = 0; at < entities.size(); ++at)
    if (is_class_like_kind(entities[at].kind) && entities[at].end_line > entities[at].start_line) classes.push_back(at);
  if (classes.empty()) return;
  Directives directives = read_directives(source);
  if (std::none_of(directives.macros.begin(), directives.macros.end(),
                   [](const auto& entry) { return entry.second.body.find('{') != std::string::npos; }))
    return;
  const Expander expander(std::move(directives.macros));
  std::vector<ParsedEntity> added;
  std::uint64_t row = 0;
  for (std::size_t begin = 0; begin < source.size(); ++row) {
    std::size_t end = source.find('\n', begin);
    if (end == std::string_view::npos) end = source.size();
    const std::size_t i = skip_spaces(source.substr(0, end), begin);
    const std::size_t line_start = begin;
    begin = end + 1;
    if (i >= end || !is_identifier_start(source[i])) continue;
    std::size_t name_end = i;
    while (name_end < end && is_identifier_char(source[name_end])) ++name_end;
    const std::string name(source.substr(i, name_end - i));
    const std::size_t open = skip_spaces(source.substr(0, end), name_end);
    if (!expander.known(name) || open >= end || source[open] != '(') continue;
    // The invocation alone in its statement: nothing after it but a `;`.
    const std::size_t close = after_parentheses(source, open);
    if (close == std::string_view::npos) continue;
    const auto blank = [&](std::size_t at) {
      while (at < source.size() && (source[at] == ' ' || source[at] == '\t' || source[at] == '\r')) ++at;
      return at;
    };
    std::size_t past = blank(close);
    if (past < source.size() && source[past] == ';') past = blank(past + 1);
    if (past < source.size() && source[past] != '\n') continue;
    // In the body of the innermost class around it, outside its methods.
    const ParsedEntity* owner = nullptr;
    for (std::size_t at : classes) {
      const ParsedEntity& cls = entities[at];
      if (cls.start_line < row && row < cls.end_line && (!owner || cls.start_line >= owner->start_line)) owner = &cls;
    }
    if (owner == nullptr) continue;
    const bool in_a_method = std::any_of(entities.begin(), entities.end(), [&](const ParsedEntity& e) {
      return (e.kind == NodeKind::Method || e.kind == NodeKind::Function) && e.start_line <= row && row <= e.end_line;
    });
    if (in_a_method) continue;
    std::vector<std::pair<std::string, std::string>> defined;
    expander.expand(name, split_arguments(source.substr(open, close - open)), 0, defined);
    const std::uint64_t end_row =
        row + static_cast<std::uint64_t>(std::count(source.begin() + static_cast<std::ptrdiff_t>(line_start),
                                                    source.begin() + static_cast<std::ptrdiff_t>(close), '\n'));
    for (auto& [method, head] : defined) {
      ParsedEntity e;
      e.name = std::move(method);
      e.kind = NodeKind::Method;
      e.parent = owner->name;
      e.start_line = row;
      e.end_line = end_row;
      e.signature = std::move(head);
      added.push_back(std::move(e));
    }
  }
  for (ParsedEntity& e : added) {
    const bool recorded = std::any_of(entities.begin(), entities.end(), [&](const ParsedEntity& other) {
      return other.kind == NodeKind::Method && other.name == e.name && other.start_line == e.start_line;
    });
    if (recorded) continue;
    // After the last entity that starts at or before it (the file's own
    // entity stays first), so its class stands before it.
    auto at = std::upper_bound(entities.begin() + 1, entities.end(), e.start_line,
                               [](std::uint64_t row, const ParsedEntity& other) { return row < other.start_line; });
    entities.insert(at, std::move(e));
  }
}

void add_macro_functions(std::string_view source, std::vector<ParsedEntity>& entities, std::vector<ParsedCall>* calls) {
  std::vector<MacroFunction> functions = macro_functions(source);
  if (functions.empty()) return;
  for (MacroFunction& function : functions) {
    const bool recorded = std::any_of(entities.begin(), entities.end(), [&](const ParsedEntity& e) {
      return e.kind == NodeKind::Function && e.name == function.name && e.start_line == function.start_row;
    });
    if (recorded) continue;
    if (calls)
      for (std::string& name : function.called) {
        ParsedCall call;
        call.caller = function.name;
        call.callee = std::move(name);
        call.line = function.start_row + 1;
        calls->push_back(std::move(call));
      }
    ParsedEntity e;
    e.name = std::move(function.name);
    e.kind = NodeKind::Function;
    e.start_line = function.start_row;
    e.end_line = function.end_row;
    e.signature = std::move(function.head);
    // After the last entity that starts before it (the file's own entity
    // stays first): invocations stand at the top level, outside the rest.
    auto at = std::upper_bound(entities.begin() + (entities.empty() ? 0 : 1), entities.end(), e.start_line,
                               [](std::uint64_t row, const ParsedEntity& other) { return row < other.start_line; });
    entities.insert(at, std::move(e));
  }
}

namespace {

// The classes an expansion's text declares at its top level whose name is
// one of the invocation's arguments (a fixed name would declare one class
// again at every invocation): `class Foundation_API LogicException:
// public Exception { .. };` gives LogicException and its base's last name.
std::vector<std::pair<std::string, std::vector<std::string>>> declared_classes(
    std::string_view text, const std::vector<std::string>& arguments) {
  std::vector<std::pair<std::string, std::vector<std::string>>> found;
  int braces = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t past = skip_literal(text, i); past != i) {
      i = past;
      continue;
    }
    if (text[i] == '{') ++braces;
    if (text[i] == '}') --braces;
    if (braces != 0 || !is_identifier_start(text[i]) || (i > 0 && is_identifier_char(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_identifier_char(text[end])) ++end;
    const std::string_view keyword = text.substr(i, end - i);
    i = end;
    if (keyword != "class" && keyword != "struct") continue;
    // The words up to the base list or the body: export macros, then the name.
    std::string name;
    std::size_t at = skip_spaces(text, end);
    while (at < text.size() && is_identifier_start(text[at])) {
      std::size_t word_end = at;
      while (word_end < text.size() && is_identifier_char(text[word_end])) ++word_end;
      if (const std::string_view word = text.substr(at, word_end - at); word != "final") name = std::string(word);
      at = skip_spaces(text, word_end);
    }
    if (at >= text.size() || (text[at] != ':' && text[at] != '{') || name.empty() ||
        std::find(arguments.begin(), arguments.end(), name) == arguments.end())
      continue;
    std::vector<std::string> bases;
    if (text[at] == ':') {
      const std::size_t body = text.find('{', at);
      if (body == std::string_view::npos) continue;
      std::string list(text.substr(at + 1, body - at - 1));
      int angles = 0;
      std::size_t start = 0;
      for (std::size_t k = 0; k <= list.size(); ++k) {
        if (k < list.size() && list[k] == '<') ++angles;
        if (k < list.size() && list[k] == '>') --angles;
        if (k < list.size() && (list[k] != ',' || angles != 0)) continue;
        std::string_view base = trimmed(std::string_view(list).substr(start, k - start));
        start = k + 1;
        for (std::string_view word : {"public", "protected", "private", "virtual", "public", "virtual"})
          if (base.starts_with(word) && base.size() > word.size() && !is_identifier_char(base[word.size()]))
            base = trimmed(base.substr(word.size()));
        // As a written base is kept: its last name, without arguments.
        base = base.substr(0, base.find('<'));
        if (const std::size_t scope = base.rfind("::"); scope != std::string_view::npos) base = base.substr(scope + 2);
        if (is_identifier(base)) bases.emplace_back(base);
      }
      at = body;
    }
    found.emplace_back(std::move(name), std::move(bases));
    i = at;
  }
  return found;
}

}  // namespace

std::vector<MacroClass> macro_classes(std::string_view source) {
  std::vector<MacroClass> classes;
  if (source.find("define") == std::string_view::npos) return classes;
  Directives directives = read_directives(source);
  if (std::none_of(directives.macros.begin(), directives.macros.end(), [](const auto& entry) {
        const std::string& body = entry.second.body;
        return body.find("class") != std::string::npos || body.find("struct") != std::string::npos;
      }))
    return classes;
  const Expander expander(std::move(directives.macros));
  CodeWalk walk(source, directives.spans);
  // The braces open at each point: a namespace's name, "" for any other.
  std::vector<std::string> open;
  std::string last_namespace;  // `namespace X` read, its `{` to come
  bool namespace_pending = false;
  for (std::size_t i = 0; i < source.size();) {
    if (std::size_t past = walk.past_directive_or_literal(i); past != i) {
      i = past;
      continue;
    }
    const char c = source[i];
    if (c == '{') {
      open.push_back(namespace_pending ? "\x01" + last_namespace : std::string());
      namespace_pending = false;
      ++i;
      continue;
    }
    if (c == '}') {
      if (!open.empty()) open.pop_back();
      ++i;
      continue;
    }
    if (c == ';') namespace_pending = false;
    if (!is_identifier_start(c) || (i > 0 && is_identifier_char(source[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < source.size() && is_identifier_char(source[end])) ++end;
    const std::string name(source.substr(i, end - i));
    if (name == "namespace") {
      const std::size_t at = skip_spaces(source, end);
      std::size_t name_end = at;
      while (name_end < source.size() && (is_identifier_char(source[name_end]) || source[name_end] == ':')) ++name_end;
      last_namespace = std::string(source.substr(at, name_end - at));
      namespace_pending = true;
      i = name_end;
      continue;
    }
    // Only where declarations stand: at the top level or in namespaces.
    const bool declarations_here =
        std::all_of(open.begin(), open.end(), [](const std::string& brace) { return !brace.empty(); });
    const std::size_t opening = skip_spaces(source, end);
    if (!declarations_here || !expander.known(name) || opening >= source.size() || source[opening] != '(') {
      i = end;
      continue;
    }
    const std::size_t close = after_parentheses(source, opening);
    if (close == std::string_view::npos) break;
    const std::vector<std::string> arguments = split_arguments(source.substr(opening, close - opening));
    const std::string text = expander.expanded_text(name, arguments, 0);
    auto declared = declared_classes(text, arguments);
    if (!declared.empty()) {
      std::string parent;
      for (const std::string& brace : open) {
        if (brace.size() <= 1) continue;  // an anonymous namespace
        if (!parent.empty()) parent += "::";
        parent += brace.substr(1);
      }
      const std::uint64_t start_row = walk.row_at(i);
      const std::uint64_t end_row = walk.row_at(close);
      for (auto& [class_name, bases] : declared)
        classes.push_back({std::move(class_name), parent, std::move(bases), start_row, end_row, name, arguments});
    }
    i = close;
  }
  return classes;
}

void add_macro_classes(std::string_view source, std::vector<ParsedEntity>& entities, std::vector<ParsedCall>& calls) {
  std::vector<MacroClass> classes = macro_classes(source);
  if (classes.empty()) return;
  std::unordered_map<std::string, bool> callable;
  for (const ParsedEntity& e : entities)
    if (e.kind == NodeKind::Function || e.kind == NodeKind::Method) callable[e.name] = true;
  for (MacroClass& made : classes) {
    // What the grammar made of the invocation (calls of its macro and of
    // its arguments, from no function) is the declaration, never a call.
    std::erase_if(calls, [&](const ParsedCall& call) {
      return call.line >= made.start_row + 1 && call.line <= made.end_row + 1 && !callable.contains(call.caller) &&
             (call.callee == made.macro ||
              std::find(made.arguments.begin(), made.arguments.end(), call.callee) != made.arguments.end());
    });
    const bool recorded = std::any_of(entities.begin(), entities.end(), [&](const ParsedEntity& e) {
      return e.kind == NodeKind::Class && e.name == made.name && e.start_line == made.start_row;
    });
    if (recorded) continue;
    std::vector<ParsedEntity> added;
    ParsedEntity cls;
    cls.name = made.name;
    cls.kind = NodeKind::Class;
    if (!made.parent.empty()) cls.parent = made.parent;
    cls.start_line = made.start_row;
    cls.end_line = made.end_row;
    added.push_back(cls);
    for (const std::string& base : made.bases) {
      ParsedEntity marker;
      marker.name = made.name + "::extends::" + base;
      marker.kind = NodeKind::Type;
      marker.parent = made.name;
      marker.start_line = made.start_row;
      marker.end_line = made.end_row;
      added.push_back(std::move(marker));
    }
    auto at = std::upper_bound(entities.begin() + (entities.empty() ? 0 : 1), entities.end(), made.start_row,
                               [](std::uint64_t row, const ParsedEntity& other) { return row < other.start_line; });
    entities.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  }
}

}  // namespace parser
