/*
 * Reads parameter and result types out of a docstring's field lines. One scanner trims each line
 * and hands it to a small reader for the field's form, stopping at the first that yields text. The
 * results are views into the docstring, so it must outlive them.
 */
#include "parse/python_docstring_types.h"

#include <algorithm>

#include "base/text.h"

namespace parser {
namespace {

bool word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Each line of `doc`, trimmed, handed to `read` until it answers something.
template <typename Read>
std::string_view first_line_saying(std::string_view doc, Read read) {
  while (!doc.empty()) {
    const std::size_t end = doc.find('\n');
    const std::string_view line = base::trim(doc.substr(0, end));
    // An empty answer means "keep looking", so a field with its type left blank does not end the
    // search.
    if (std::string_view said = read(line); !said.empty()) return said;
    if (end == std::string_view::npos) break;
    doc.remove_prefix(end + 1);
  }
  return {};
}

// `:type name: TEXT` and `@type name: TEXT` (a field's `tag`, then the
// name): TEXT; "" for any other line.
std::string_view tagged_type(std::string_view line, std::string_view tag, std::string_view name) {
  if (!line.starts_with(tag)) return {};
  line.remove_prefix(tag.size());
  // The blank is required so that a longer word starting with the tag, such as ":types", does not
  // match.
  if (line.empty() || (line.front() != ' ' && line.front() != '\t')) return {};
  line = base::trim(line);
  if (!line.starts_with(name)) return {};
  line.remove_prefix(name.size());
  line = base::trim(line);
  // The colon right after the name keeps `x` from matching a line about `xs`. For ":type x: Foo"
  // the line shrinks to "x: Foo", then ": Foo", then "Foo".
  if (!line.starts_with(':')) return {};
  return base::trim(line.substr(1));
}

// `:param TYPE name: ...`: TYPE, one word (a dotted name); "" for any
// other line, `:param name: ...` included.
std::string_view param_with_type(std::string_view line, std::string_view name) {
  constexpr std::string_view tag = ":param ";
  if (!line.starts_with(tag)) return {};
  line = base::trim(line.substr(tag.size()));
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view head = base::trim(line.substr(0, colon));
  // The last space parts type from name: "Coordinator coordinator" gives "Coordinator". Without a
  // space there is only a name, and "list of str items" is refused because its type has spaces.
  const std::size_t space = head.rfind(' ');
  if (space == std::string_view::npos || head.substr(space + 1) != name) return {};
  const std::string_view type = base::trim(head.substr(0, space));
  return type.find(' ') == std::string_view::npos ? type : std::string_view();
}

}  // namespace

std::string_view python_docstring_parameter_type(std::string_view doc, std::string_view parameter) {
  // A name with other characters, such as `*args`, is refused.
  if (parameter.empty() || !std::ranges::all_of(parameter, word_char)) return {};
  // All forms are tried on one line before the next is read, so the earlier line wins: `:param Foo
  // x:` above `:type x: Bar` gives Foo.
  return first_line_saying(doc, [&](std::string_view line) {
    std::string_view said = tagged_type(line, ":type", parameter);
    if (said.empty()) said = tagged_type(line, "@type", parameter);
    if (said.empty()) said = param_with_type(line, parameter);
    return said;
  });
}

std::string_view python_docstring_result_type(std::string_view doc) {
  return first_line_saying(doc, [](std::string_view line) {
    for (std::string_view tag : {std::string_view(":rtype:"), std::string_view("@rtype:")})
      if (line.starts_with(tag)) return base::trim(line.substr(tag.size()));
    return std::string_view();
  });
}

}  // namespace parser
