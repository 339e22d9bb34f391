#include "parse/elixir_modules.h"

#include <cctype>
#include <charconv>

namespace parser {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// `App.Web.Router`: capitalised identifiers joined by dots.
bool is_alias_path(std::string_view text) {
  if (text.empty()) return false;
  bool segment_start = true;
  for (char c : text) {
    if (segment_start) {
      if (c < 'A' || c > 'Z') return false;
      segment_start = false;
    } else if (c == '.') {
      segment_start = true;
    } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return false;
    }
  }
  return !segment_start;
}

std::string_view last_segment(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

}  // namespace

std::unordered_map<std::string, std::string> elixir_aliases(const std::vector<std::string>& imports) {
  std::unordered_map<std::string, std::string> aliases;
  for (std::string_view text : imports) {
    text = trimmed(text);
    if (!text.starts_with("alias ") && !text.starts_with("alias(")) continue;
    text = trimmed(text.substr(5));
    // `alias(App.Repo)` is the same line written as a call.
    if (text.starts_with('(') && text.ends_with(')')) text = trimmed(text.substr(1, text.size() - 2));
    if (const std::size_t open = text.find(".{"); open != std::string_view::npos) {
      const std::string_view base = text.substr(0, open);
      const std::size_t close = text.find('}', open);
      if (!is_alias_path(base) || close == std::string_view::npos) continue;
      std::string_view members = text.substr(open + 2, close - open - 2);
      while (!members.empty()) {
        const std::size_t comma = members.find(',');
        const std::string_view member = trimmed(members.substr(0, comma));
        if (is_alias_path(member)) aliases[std::string(last_segment(member))] = std::string(base) + "." + std::string(member);
        members = comma == std::string_view::npos ? std::string_view{} : members.substr(comma + 1);
      }
      continue;
    }
    const std::size_t comma = text.find(',');
    const std::string_view target = trimmed(text.substr(0, comma));
    if (!is_alias_path(target)) continue;
    std::string short_name(last_segment(target));
    if (comma != std::string_view::npos) {
      std::string_view options = trimmed(text.substr(comma + 1));
      if (options.starts_with("as:")) {
        const std::string_view as = trimmed(options.substr(3)).substr(0, trimmed(options.substr(3)).find_first_of(", "));
        if (!is_alias_path(as) || as.find('.') != std::string_view::npos) continue;
        short_name = std::string(as);
      }
    }
    aliases[short_name] = std::string(target);
  }
  return aliases;
}

std::optional<std::string> elixir_receiver_module(std::string_view receiver,
                                                  const std::unordered_map<std::string, std::string>& aliases,
                                                  std::string_view own_module) {
  if (receiver.starts_with(':')) return std::string(kErlangModule);
  std::string module;
  if (receiver == "__MODULE__" || receiver.starts_with("__MODULE__.")) {
    if (own_module.empty()) return std::nullopt;
    module = std::string(own_module) + std::string(receiver.substr(10));
    return module;
  }
  if (!is_alias_path(receiver)) return std::nullopt;
  const std::size_t dot = receiver.find('.');
  const std::string_view first = receiver.substr(0, dot);
  if (auto aliased = aliases.find(std::string(first)); aliased != aliases.end())
    return aliased->second + std::string(dot == std::string_view::npos ? std::string_view{} : receiver.substr(dot));
  return std::string(receiver);
}

std::string elixir_signature(std::string_view keyword, std::string_view name, int least, int most) {
  std::string out = std::string(keyword) + " " + std::string(name) + "/" + std::to_string(least);
  if (most > least) out += ".." + std::to_string(most);
  return out;
}

std::optional<std::pair<int, int>> elixir_arity_range(std::string_view signature) {
  const std::size_t slash = signature.rfind('/');
  if (slash == std::string_view::npos || signature.find(' ') == std::string_view::npos) return std::nullopt;
  const std::string_view counts = signature.substr(slash + 1);
  const auto number = [](std::string_view text) -> std::optional<int> {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
  };
  const std::size_t dots = counts.find("..");
  const std::optional<int> least = number(counts.substr(0, dots));
  const std::optional<int> most = dots == std::string_view::npos ? least : number(counts.substr(dots + 2));
  if (!least || !most || *most < *least) return std::nullopt;
  return std::pair{*least, *most};
}

}  // namespace parser
