/*
 * Reads the module names out of Elixir `alias` and `import` lines and resolves a call's receiver
 * to a full module name, by string matching alone. The map elixir_aliases builds is handed to
 * elixir_receiver_module and elixir_imports, so it has to be made first; elixir_imports resolves
 * its own module names through elixir_receiver_module. A line that does not fit the expected shape
 * is skipped, not reported. Separately, elixir_signature and elixir_arity_range write and read one
 * text format and have to change together. No state is kept between calls.
 */
#include "parse/elixir_modules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace parser {
namespace {

// The result views the caller's storage, so it lives no longer than that text. The casts matter
// because std::isspace is undefined for a negative char, as a UTF-8 byte can be.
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
  // Still waiting for a segment means the text ended in a dot, so `App.` fails here; `App..Repo`
  // failed earlier, its second dot being no capital.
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
    // The space or parenthesis is part of the test so that a longer word beginning with `alias`
    // does not match. Only five characters are cut off next, which leaves the parenthesis for the
    // call form to strip.
    if (!text.starts_with("alias ") && !text.starts_with("alias(")) continue;
    text = trimmed(text.substr(5));
    // `alias(App.Repo)` is the same line written as a call.
    if (text.starts_with('(') && text.ends_with(')')) text = trimmed(text.substr(1, text.size() - 2));
    if (const std::size_t open = text.find(".{"); open != std::string_view::npos) {
      const std::string_view base = text.substr(0, open);
      const std::size_t close = text.find('}', open);
      if (!is_alias_path(base) || close == std::string_view::npos) continue;
      // For `App.{Repo, Web.Router}` open is 3 and close is 21, so 16 characters from index 5
      // remain: `Repo, Web.Router`.
      std::string_view members = text.substr(open + 2, close - open - 2);
      while (!members.empty()) {
        const std::size_t comma = members.find(',');
        const std::string_view member = trimmed(members.substr(0, comma));
        // The key is the member's last segment but the value keeps its whole path: `Web.Router` is
        // stored as `Router` -> `App.Web.Router`. A malformed member is passed over without losing
        // the others.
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
        // A new name that is not one capitalised identifier drops the whole line; the target's
        // last segment is not used in its place.
        if (!is_alias_path(as) || as.find('.') != std::string_view::npos) continue;
        short_name = std::string(as);
      }
    }
    // Assignment lets a later line for the same short name replace an earlier one.
    aliases[short_name] = std::string(target);
  }
  return aliases;
}

std::optional<std::string> elixir_receiver_module(std::string_view receiver,
                                                  const std::unordered_map<std::string, std::string>& aliases,
                                                  std::string_view own_module) {
  // The Erlang module's own name is not kept: `:lists` and `:ets` both give the same marker.
  if (receiver.starts_with(':')) return std::string(kErlangModule);
  std::string module;
  if (receiver == "__MODULE__" || receiver.starts_with("__MODULE__.")) {
    if (own_module.empty()) return std::nullopt;
    // `__MODULE__` is 10 characters long, so what is appended is either nothing or the rest with
    // its dot: `__MODULE__.State` inside `App.Cache` gives `App.Cache.State`.
    module = std::string(own_module) + std::string(receiver.substr(10));
    return module;
  }
  if (!is_alias_path(receiver)) return std::nullopt;
  // Only the first segment is looked up, and once: with `Router` -> `App.Web.Router`,
  // `Router.Helpers` becomes `App.Web.Router.Helpers`. A name with no alias is taken as already
  // full.
  const std::size_t dot = receiver.find('.');
  const std::string_view first = receiver.substr(0, dot);
  if (auto aliased = aliases.find(std::string(first)); aliased != aliases.end())
    return aliased->second + std::string(dot == std::string_view::npos ? std::string_view{} : receiver.substr(dot));
  return std::string(receiver);
}

namespace {

// The names of a keyword list of arities (`[concat: 2, empty: 0]`) after
// `key:` in `options`; none when the key is not there.
std::optional<std::vector<std::string>> listed_names(std::string_view options, std::string_view key) {
  const std::size_t at = options.find(key);
  // A missing key gives nullopt, while a key followed by something other than a bracketed list
  // gives an empty vector; callers can tell the two apart.
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = trimmed(options.substr(at + key.size()));
  std::vector<std::string> names;
  if (!rest.starts_with('[')) return names;
  // The position of `]` counts the opening bracket, hence the minus one. Without a closing bracket
  // the rest of the text is read.
  rest = rest.substr(1, rest.find(']') == std::string_view::npos ? std::string_view::npos : rest.find(']') - 1);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = trimmed(rest.substr(0, comma));
    // The arity after the colon is dropped, so `concat: 2` gives `concat`; an item without a colon
    // is ignored.
    if (const std::size_t colon = item.find(':'); colon != std::string_view::npos) names.emplace_back(trimmed(item.substr(0, colon)));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return names;
}

}  // namespace

std::vector<ElixirImport> elixir_imports(const std::vector<std::string>& imports,
                                         const std::unordered_map<std::string, std::string>& aliases) {
  std::vector<ElixirImport> out;
  for (std::string_view text : imports) {
    text = trimmed(text);
    if (!text.starts_with("import ") && !text.starts_with("import(")) continue;
    text = trimmed(text.substr(6));
    if (text.starts_with('(') && text.ends_with(')')) text = trimmed(text.substr(1, text.size() - 2));
    const std::size_t comma = text.find(',');
    const std::string_view written = trimmed(text.substr(0, comma));
    // No own module is passed, so an import written through `__MODULE__` resolves to nothing and
    // is skipped below, as Erlang modules are.
    std::optional<std::string> module = elixir_receiver_module(written, aliases, {});
    if (!module || *module == kErlangModule) continue;
    ElixirImport import{std::move(*module), std::nullopt, {}};
    if (comma != std::string_view::npos) {
      const std::string_view options = text.substr(comma + 1);
      import.only = listed_names(options, "only:");
      import.except = listed_names(options, "except:").value_or(std::vector<std::string>{});
    }
    out.push_back(std::move(import));
  }
  return out;
}

bool elixir_kernel_name(std::string_view name) {
  // Kernel's functions and macros of Elixir 1.14 that a call writes by
  // name (the definition macros, `use` and the operators left out).
  static constexpr std::array<std::string_view, 84> kKernel{
      "abs", "alias!", "apply", "binary_part", "binary_slice", "binding", "bit_size", "byte_size",
      "ceil", "dbg", "div", "elem", "exit", "floor", "function_exported?", "get_and_update_in",
      "get_in", "hd", "if", "inspect", "is_atom", "is_binary", "is_bitstring", "is_boolean",
      "is_exception", "is_float", "is_function", "is_integer", "is_list", "is_map", "is_map_key", "is_nil",
      "is_number", "is_pid", "is_port", "is_reference", "is_struct", "is_tuple", "length", "macro_exported?",
      "make_ref", "map_size", "match?", "max", "min", "node", "pop_in", "put_elem",
      "put_in", "raise", "rem", "reraise", "round", "self", "send", "sigil_C",
      "sigil_D", "sigil_N", "sigil_R", "sigil_S", "sigil_T", "sigil_U", "sigil_W", "sigil_c",
      "sigil_r", "sigil_s", "sigil_w", "spawn", "spawn_link", "spawn_monitor", "struct", "struct!",
      "tap", "then", "throw", "tl", "to_char_list", "to_charlist", "to_string", "trunc",
      "tuple_size", "unless", "update_in", "var!",};
  // Binary search needs the table in byte order, capitals before small letters (`sigil_W` before
  // `sigil_c`). The declared length must equal the number of names too: unfilled places would be
  // empty strings at the end and break the order.
  return std::ranges::binary_search(kKernel, name);
}

bool elixir_uses_a_module(const std::vector<std::string>& imports) {
  for (std::string_view text : imports)
    if (text = trimmed(text); text.starts_with("use ") || text.starts_with("use(")) return true;
  return false;
}

std::string elixir_signature(std::string_view keyword, std::string_view name, int least, int most) {
  std::string out = std::string(keyword) + " " + std::string(name) + "/" + std::to_string(least);
  // `defp`, `add`, 1, 3 gives `defp add/1..3`; equal counts give a single number.
  if (most > least) out += ".." + std::to_string(most);
  return out;
}

std::optional<std::pair<int, int>> elixir_arity_range(std::string_view signature) {
  // The last slash is the separator, since an operator's name may hold one itself: `def //2` reads
  // as arity 2.
  const std::size_t slash = signature.rfind('/');
  if (slash == std::string_view::npos || signature.find(' ') == std::string_view::npos) return std::nullopt;
  const std::string_view counts = signature.substr(slash + 1);
  const auto number = [](std::string_view text) -> std::optional<int> {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end is compared to refuse
    // `2x`; a count too large for int comes back as an error.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
  };
  const std::size_t dots = counts.find("..");
  const std::optional<int> least = number(counts.substr(0, dots));
  // A single count serves as both bounds, so `def shell/1` gives {1, 1} and `defp add/1..3` gives
  // {1, 3}.
  const std::optional<int> most = dots == std::string_view::npos ? least : number(counts.substr(dots + 2));
  if (!least || !most || *most < *least) return std::nullopt;
  return std::pair{*least, *most};
}

}  // namespace parser
