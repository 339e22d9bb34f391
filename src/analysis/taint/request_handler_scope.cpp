// Lines of request-handler classes; see request_handler_scope.h.
#include "analysis/taint/request_handler_scope.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "base/regex.h"
#include "base/text.h"
#include "parse/python_lines.h"

namespace taint {
namespace {

struct ClassSpan {
  std::string name;
  std::vector<std::string> bases;  // last dotted part of each base
  std::size_t first = 0;           // line indexes, both included
  std::size_t last = 0;
};

// The bases written between the parentheses that open at `text`'s start,
// by their last dotted part, keyword arguments (metaclass=...) left out.
std::vector<std::string> base_names(std::string_view text) {
  std::vector<std::string> names;
  int depth = 0;
  std::string current;
  auto finish = [&] {
    std::string_view base = base::trim_white_space(current);
    if (!base.empty() && base.find('=') == std::string_view::npos) {
      base = base.substr(0, base.find('['));
      const std::size_t dot = base.rfind('.');
      if (dot != std::string_view::npos) base.remove_prefix(dot + 1);
      names.emplace_back(base::trim_white_space(base));
    }
    current.clear();
  };
  for (char c : text) {
    if (c == '(' || c == '[') {
      if (depth++ > 0) current += c;
    } else if (c == ')' || c == ']') {
      if (--depth == 0) break;
      current += c;
    } else if (c == ',' && depth == 1) {
      finish();
    } else if (depth >= 1) {
      current += c;
    }
  }
  finish();
  return names;
}

const base::Regex& class_header() {
  static const base::Regex compiled = *base::Regex::compile(R"(^[ \t]*class[ \t]+([A-Za-z_]\w*)[ \t]*(\()?)");
  return compiled;
}

std::vector<ClassSpan> class_spans(const std::vector<std::string_view>& lines) {
  const std::vector<bool> in_string = parser::python_lines_in_strings(lines);
  std::vector<ClassSpan> spans;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (in_string[i] || lines[i].find("class") == std::string_view::npos) continue;
    auto header = class_header().find(lines[i]);
    if (!header) continue;
    ClassSpan span{std::string(header->group(1)), {}, i, i};
    if (header->has_group(2)) {
      // Bases may run over a few lines.
      std::string text(lines[i].substr(header->group(2).data() - lines[i].data()));
      for (std::size_t more = i + 1; more < lines.size() && more <= i + 5 && text.find(')') == std::string::npos;
           ++more)
        text += " " + std::string(lines[more]);
      span.bases = base_names(text);
    }
    const std::size_t indent = parser::python_indentation(lines[i]);
    std::size_t last = i;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (!in_string[j] && !parser::python_line_holds_no_code(lines[j]) && parser::python_indentation(lines[j]) <= indent)
        break;
      if (!parser::python_line_holds_no_code(lines[j]) || in_string[j]) last = j;
    }
    span.last = last;
    spans.push_back(std::move(span));
  }
  return spans;
}

}  // namespace

std::vector<bool> request_handler_lines(const std::vector<std::string_view>& lines) {
  std::vector<bool> flags(lines.size(), false);
  std::vector<ClassSpan> spans = class_spans(lines);
  std::vector<bool> handler(spans.size(), false);
  auto is_handler_name = [&](const std::string& base) {
    if (base.ends_with("RequestHandler")) return true;
    for (std::size_t k = 0; k < spans.size(); ++k)
      if (handler[k] && spans[k].name == base) return true;
    return false;
  };
  // Derived classes of the text may come before their bases: repeat until
  // no class changes.
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t k = 0; k < spans.size(); ++k) {
      if (handler[k] || !std::any_of(spans[k].bases.begin(), spans[k].bases.end(), is_handler_name)) continue;
      handler[k] = true;
      grew = true;
    }
  }
  for (std::size_t k = 0; k < spans.size(); ++k)
    if (handler[k]) std::fill(flags.begin() + spans[k].first, flags.begin() + spans[k].last + 1, true);
  return flags;
}

}  // namespace taint
