// Names passed to macros, as calls the macro may make; see macro_argument_calls.h.
#include "parse/macro_argument_calls.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

#include "parse/attribute_macros.h"
#include "parse/macro_functions.h"

namespace parser {
namespace {

// Past this many arguments an invocation is a table or a list, not a
// macro handing a function on.
constexpr std::size_t kMostArguments = 8;

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

bool is_name(std::string_view text) {
  return !text.empty() && is_name_start(text.front()) && std::all_of(text.begin(), text.end(), is_name_char);
}

bool has_lower_case(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The argument lists of the invocations of `macro` that start on the row
// beginning at `from` (a list may run on over later rows), each with
// whether what the invocation gives is called (`guard(mutex)(&lock)`) and
// whether a statement follows it as a loop's body does (`scoped_guard(mutex,
// &lock) {`): a call's value is followed by an operator or a `;`, never by
// a block or a name.
struct Invocation {
  std::vector<std::string> arguments;
  std::vector<std::size_t> starts;  // where each argument begins in the source
  bool called = false;
  bool bodied = false;
};
std::vector<Invocation> invocations_on_row(std::string_view source, std::size_t from, std::string_view macro) {
  std::vector<Invocation> found;
  const std::size_t end = std::min(source.find('\n', from), source.size());
  for (std::size_t at = source.find(macro, from); at != std::string_view::npos && at < end;
       at = source.find(macro, at + 1)) {
    if ((at > 0 && is_name_char(source[at - 1])) ||
        (at + macro.size() < source.size() && is_name_char(source[at + macro.size()])))
      continue;
    std::size_t open = at + macro.size();
    while (open < source.size() && (source[open] == ' ' || source[open] == '\t')) ++open;
    std::vector<std::size_t> starts;
    if (auto arguments = invocation_arguments(source, open, &starts)) {
      bool called = false, bodied = false;
      if (const std::size_t close = invocation_end(source, open); close != std::string_view::npos) {
        std::size_t next = close;
        while (next < source.size() && (source[next] == ' ' || source[next] == '\t')) ++next;
        called = next < source.size() && source[next] == '(';
        while (next < source.size() && (source[next] == ' ' || source[next] == '\t' || source[next] == '\n')) ++next;
        bodied = next < source.size() && (source[next] == '{' || is_name_start(source[next]));
      }
      found.push_back({std::move(*arguments), std::move(starts), called, bodied});
    }
  }
  return found;
}

}  // namespace

void add_macro_argument_calls(std::vector<ParsedCall>& calls, std::string_view source, std::string_view file_path,
                              const std::vector<std::string>& own_calling) {
  // (A lower-case name is most often a function's: only a macro of the
  // file's own is followed, which the file shows calls an argument.)
  std::set<std::string, std::less<>> own_wrappers;
  for (const std::string& entry : own_calling)
    if (std::string_view name = std::string_view(entry).substr(0, entry.rfind(':')); has_lower_case(name))
      own_wrappers.emplace(name);
  std::vector<std::size_t> row_starts;  // made on the first call that needs them
  std::set<std::tuple<std::string, std::string, std::uint64_t>> read;  // caller, macro, line
  const std::size_t written = calls.size();
  // The calls written out on a line, by caller and name: a bare name
  // handed to the macro beside a call of it (`RETURN(make(1), make)`) adds
  // no call of its own. Its link would be the written call's link, and a
  // relinking that found the macro calls no argument there took that
  // link away with it.
  // (Copies: the list grows below, and its strings move.)
  std::set<std::tuple<std::string, std::string, std::uint64_t>> called;
  for (std::size_t i = 0; i < written; ++i)
    if (calls[i].macro_argument.empty()) called.emplace(calls[i].caller, calls[i].callee, calls[i].line);
  for (std::size_t i = 0; i < written; ++i) {
    // A macro invoked at file level (`EXPORT_SYMBOL(f)`) runs nothing at
    // a call site; a member's name (`obj.RUN(x)`) is no macro; a
    // definition's head (`TEST(Suite, Name) {`) names what it defines.
    // (Nor is a lower-case name, but where what it gives is called:
    // `guard(mutex)(&lock)` calls a name its macro pastes from `mutex`.)
    if (calls[i].caller.empty() || calls[i].caller == file_path || !calls[i].macro_argument.empty() ||
        calls[i].base_initializer || calls[i].macro_head || !is_name(calls[i].callee) || calls[i].line == 0 ||
        !read.emplace(calls[i].caller, calls[i].callee, calls[i].line).second)
      continue;
    const bool lower_case_call = has_lower_case(calls[i].callee) && !own_wrappers.contains(calls[i].callee);
    if (row_starts.empty()) {
      row_starts.push_back(0);
      for (std::size_t at = source.find('\n'); at != std::string_view::npos; at = source.find('\n', at + 1))
        row_starts.push_back(at + 1);
    }
    if (calls[i].line > row_starts.size()) continue;
    const ParsedCall call = calls[i];  // (the list grows below)
    for (const Invocation& invocation : invocations_on_row(source, row_starts[call.line - 1], call.callee)) {
      const std::vector<std::string>& arguments = invocation.arguments;
      if (arguments.size() > kMostArguments ||
          (lower_case_call && !invocation.called && !(invocation.bodied && !is_loop_macro_name(call.callee))))
        continue;
      // Each argument on the line it is written on, as a compiler places a
      // call its expansion makes of it: an invocation's list may run on
      // over several lines.
      const std::size_t from = row_starts[call.line - 1];
      const auto line_of = [&](std::size_t at) {
        return call.line + static_cast<std::uint64_t>(std::count(source.begin() + static_cast<std::ptrdiff_t>(from),
                                                                 source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
      };
      const std::uint64_t last_line = invocation.starts.empty() ? call.line : line_of(invocation.starts.back());
      for (std::size_t place = 0; place < arguments.size(); ++place) {
        if (!is_name(arguments[place]) || !has_lower_case(arguments[place])) continue;
        const std::uint64_t line = line_of(invocation.starts[place]);
        // (A call of the name written anywhere in the list.)
        bool beside = false;
        for (std::uint64_t at = call.line; at <= last_line && !beside; ++at)
          beside = called.contains(std::tuple(call.caller, arguments[place], at));
        if (beside) continue;
        ParsedCall passed;
        passed.caller = call.caller;
        passed.callee = arguments[place];
        passed.line = line;
        passed.macro_argument = call.callee + ':' + std::to_string(place);
        calls.push_back(std::move(passed));
      }
    }
  }
}

void mark_calls_in_macro_arguments(std::vector<ParsedCall>& calls, std::string_view source) {
  std::vector<std::size_t> row_starts;
  std::set<std::tuple<std::string, std::string, std::uint64_t>> read;  // caller, macro, line
  // (A call's name written as a call at `at`: a whole word, `(` after it.)
  const auto called_at = [&](std::string_view text, std::size_t at, std::string_view name) {
    if ((at > 0 && is_name_char(text[at - 1])) || at + name.size() > text.size()) return false;
    std::size_t next = at + name.size();
    if (next < text.size() && is_name_char(text[next])) return false;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    return next < text.size() && text[next] == '(';
  };
  const auto count_called = [&](std::string_view text, std::string_view name) {
    std::size_t count = 0;
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1))
      if (called_at(text, at, name)) ++count;
    return count;
  };
  const std::size_t written = calls.size();
  // The calls by line, so that an invocation reads only those of its own
  // lines (a large source holds thousands of each).
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_line;
  for (std::size_t i = 0; i < written; ++i) by_line[calls[i].line].push_back(i);
  for (std::size_t i = 0; i < written; ++i) {
    const ParsedCall& macro = calls[i];
    if (macro.caller.empty() || macro.line == 0 || !is_name(macro.callee) || has_lower_case(macro.callee) ||
        !macro.macro_argument.empty() || !read.emplace(macro.caller, macro.callee, macro.line).second)
      continue;
    if (row_starts.empty()) {
      row_starts.push_back(0);
      for (std::size_t at = source.find('\n'); at != std::string_view::npos; at = source.find('\n', at + 1))
        row_starts.push_back(at + 1);
    }
    if (macro.line > row_starts.size()) continue;
    // (The one-based line of a place in the source.)
    const auto line_at = [&](std::size_t at) {
      return static_cast<std::uint64_t>(std::upper_bound(row_starts.begin(), row_starts.end(), at) - row_starts.begin());
    };
    const std::size_t from = row_starts[macro.line - 1];
    for (const Invocation& invocation : invocations_on_row(source, from, macro.callee))
      for (std::size_t place = 0; place < invocation.arguments.size(); ++place) {
        const std::string_view argument = invocation.arguments[place];
        const std::size_t start = invocation.starts[place];
        const std::uint64_t first_line = line_at(start);
        const std::uint64_t last_line = first_line + static_cast<std::uint64_t>(std::count(argument.begin(), argument.end(), '\n'));
        std::vector<std::size_t> near;
        for (std::uint64_t line = first_line; line <= last_line; ++line)
          if (auto listed = by_line.find(line); listed != by_line.end())
            near.insert(near.end(), listed->second.begin(), listed->second.end());
        for (std::size_t j : near) {
          ParsedCall& inner = calls[j];
          if (j == i || inner.caller != macro.caller || !inner.in_macro_argument.empty() || !is_name(inner.callee) ||
              inner.line < macro.line || inner.line > row_starts.size())
            continue;
          for (std::size_t at = argument.find(inner.callee); at != std::string_view::npos;
               at = argument.find(inner.callee, at + 1)) {
            if (!called_at(argument, at, inner.callee)) continue;
            const std::size_t where = start + at;
            const std::uint64_t line = line_at(where);
            if (line != inner.line) continue;
            // (Written as a call elsewhere on its line too: that one runs.)
            const std::size_t row_start = row_starts[line - 1];
            const std::size_t row_end = std::min(source.find('\n', row_start), source.size());
            const std::size_t inside_from = std::max(row_start, start);
            const std::size_t inside_to = std::min(row_end, start + argument.size());
            const std::size_t inside =
                inside_to > inside_from ? count_called(source.substr(inside_from, inside_to - inside_from), inner.callee) : 0;
            if (count_called(source.substr(row_start, row_end - row_start), inner.callee) > inside) break;
            inner.in_macro_argument = macro.callee + "/" + std::to_string(place);
            break;
          }
        }
      }
  }
}

}  // namespace parser
