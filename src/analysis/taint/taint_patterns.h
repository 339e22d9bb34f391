// The built-in tables of the taint heuristic: the sink expressions (what a
// dangerous operation looks like on a line), the source expression (what a
// read of outside input looks like) and the variable names that count as
// untrusted by themselves.
//
// The expressions are compiled once per process, on first use, under the
// one-time initialisation of a function-local static; after that they are
// only read, from any number of threads.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "base/regex.h"

namespace taint {

// One sink row: the expression searched anywhere in a line and its kind
// ("sql", "eval", "command", "xss" or "deserialize"). `required` is a fragment
// of text every match contains, looked for before the expression is run:
// most lines hold no sink at all, and a plain search is far cheaper.
struct SinkPattern {
  base::Regex pattern;
  std::string_view kind;
  std::string_view required;

  // False when the line cannot match: it lacks the required text.
  bool may_match(std::string_view line) const { return line.find(required) != std::string_view::npos; }
  // The first match in the line, as pattern.find gives it.
  std::optional<base::RegexMatch> find(std::string_view line) const;
};

// The sink rows in the order they are tried; the first row that matches a
// line decides its kind.
const std::vector<SinkPattern>& sink_patterns();

// Whether any sink row may match the line (some row's may_match), found in
// one pass over the line rather than one search per row.
bool any_sink_may_match(std::string_view line);

// The expression whose match on a variable's first definition line makes
// the variable a source of untrusted input.
const base::Regex& source_call_regex();

// source_call_regex().is_match(line), answered without the expression for
// the lines that plainly cannot match.
bool is_source_call_line(std::string_view line);

// Whether the line reads the request a request handler was given through
// the handler's own attributes (self.path, self.headers, self.rfile,
// self.cgi_info, the request line...). Only meaningful for a line inside a
// request-handler class (LineTable::in_request_handler).
bool is_handler_input_line(std::string_view line);

// The local container a line stores a value into: the receiver of a
// method that adds to it (`cmdline.append(query)`, `args.extend(...)`,
// `items.push(x)`) or the target of an item assignment (`env['Q'] = q`),
// written at the start of the line; the empty text for any other line.
// Whatever goes in taints the container.
std::string_view stored_container(std::string_view line);

// Names that are untrusted by themselves, compared exactly after
// strip_sigils.
inline constexpr std::array<std::string_view, 19> UNTRUSTED_NAMES{
    "req",     "args",    "argv",   "body",    "form",    "input",     "param",
    "query",   "stdin",   "params", "header",  "cookie",  "request",   "payload",
    "headers", "cookies", "userinput", "untrusted", "user_input",
};

// The name without its leading run of '$', '&' and '@'.
std::string_view strip_sigils(std::string_view name);

// strip_sigils(name) is one of UNTRUSTED_NAMES.
bool is_untrusted_name(std::string_view name);

// The callee text after its last ':' or '.'; the whole text when it holds
// neither, the empty text when it ends with one.
std::string_view callee_short_name(std::string_view callee);

}  // namespace taint
