// See route_template.h.
#include "tools/source/route_template.h"

#include <cctype>
#include <string>

#include <re2/re2.h>

namespace handlers_schema {

// Strips every slash at the end, not just one: "/users//" gives "/users" and "/" gives an empty
// view. The result points into the caller's text.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

std::string_view drop_slash(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return path;
}

bool route_template_matches(std::string_view route, std::string_view request) {
  // Route texts come from the project's files: read with RE2, in linear time.
  std::string expression;
  // One of these marks makes the route a regular expression: "^users/(?P<id>\d+)$" is one,
  // "/users/:id" is not.
  const bool pattern = route.find("(?") != std::string_view::npos || route.find('[') != std::string_view::npos ||
                       route.find('\\') != std::string_view::npos;
  if (pattern) {
    // A Django regex prefix can hold path() converters of the entries
    // included under it ("(?P<list>[^/]+)/message/<int:id>"): those match
    // a segment, or the rest for path:.
    for (size_t i = 0; i < route.size(); ++i) {
      // A "<" right after "?P" opens a named group and is copied as it stands; any other may open
      // a converter that runs to the next ">".
      const size_t end = route[i] == '<' && !(i >= 2 && route.substr(i - 2, 2) == "?P") ? route.find('>', i)
                                                                                      : std::string_view::npos;
      const std::string_view inside = end == std::string_view::npos ? std::string_view() : route.substr(i + 1, end - i - 1);
      if (inside.empty() || inside.find_first_of("/()[]") != std::string_view::npos) {
        expression += route[i];
        continue;
      }
      expression += inside.starts_with("path:") ? ".+" : "[^/]+";
      // Leaves i on the closing ">", which the loop's own step then passes.
      i = end;
    }
  } else {
    for (size_t i = 0; i < route.size(); ++i) {
      const char c = route[i];
      // A colon opens a parameter only before a letter or underscore, so the one in "/host:8080"
      // stays literal. "/users/:id" becomes "/users/[^/]+", which fits "/users/42" but not
      // "/users/42/edit".
      if (c == ':' && i + 1 < route.size() && (std::isalpha(static_cast<unsigned char>(route[i + 1])) || route[i + 1] == '_')) {
        while (i + 1 < route.size() && (std::isalnum(static_cast<unsigned char>(route[i + 1])) || route[i + 1] == '_')) ++i;
        expression += "[^/]+";
      } else if (c == '<' || c == '{') {
        const size_t end = route.find(c == '<' ? '>' : '}', i);
        // A bracket that is never closed makes the template fit nothing.
        if (end == std::string_view::npos) return false;
        const bool rest = route.substr(i + 1, end - i - 1).starts_with("path:");
        expression += rest ? ".+" : "[^/]+";
        i = end;
      } else if (c == '*') {
        expression += ".*";
      } else if (c == '?' && i > 0 && route[i - 1] != '?') {
        // Optional, as in Express's "/ab?cd" and Django's "^listinfo/?$".
        expression += '?';
      } else {
        // Quoting keeps other characters literal: the dot in "/feed.json" fits only a dot.
        expression += RE2::QuoteMeta(std::string(1, c));
      }
    }
  }
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 compiled(expression, options);
  // Syntax RE2 does not support, such as lookahead, ends here as no match instead of an error.
  if (!compiled.ok()) return false;
  // The request is tried with and without its leading slash, and each way with and without a
  // closing one: "/users/42", "/users/42/", "users/42", "users/42/". For "/" the trimmed text is
  // empty, and the second form restores the slash.
  const std::string wanted(without_trailing_slashes(request));
  return RE2::FullMatch(wanted, compiled) || RE2::FullMatch(wanted + "/", compiled) ||
         RE2::FullMatch(std::string(drop_slash(wanted)), compiled) ||
         RE2::FullMatch(std::string(drop_slash(wanted)) + "/", compiled);
}

}  // namespace handlers_schema
