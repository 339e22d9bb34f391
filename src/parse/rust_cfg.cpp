#include "parse/rust_cfg.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

namespace parser {
namespace {

// Flags only a special build sets: a tool's (miri, rustdoc, clippy, a
// coverage or fuzzing run) or one asked for by hand (`RUSTFLAGS="--cfg
// loom"`, docs.rs's `docsrs`). Every other name stays open: a build
// script may set its own (`cargo:rustc-cfg=wrap_proc_macro`), and the
// language's (`test`, `unix`, `target_os = ..`) differ between builds.
constexpr std::array<std::string_view, 12> kSpecialBuildFlags{
    "miri", "loom", "docsrs", "doc", "doctest", "clippy", "rustfmt", "fuzzing", "kani", "tarpaulin", "coverage",
    "coverage_nightly"};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A predicate's value in an ordinary build: false or true when sure,
// nullopt when open or unreadable.
std::optional<bool> value_of(std::string_view predicate, const RustFeatures* features, int depth);

// The comma-separated predicates of a list written between parentheses
// (`all(a, not(b))`'s inner text), each given to `each` until it returns
// false; false when the text does not read as such a list.
template <typename Each>
bool each_predicate(std::string_view list, Each each) {
  int nesting = 0;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    if (quoted) {
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '(') ++nesting;
    else if (c == ')' && --nesting < 0) return false;
    else if (c == ',' && nesting == 0) {
      const std::string_view item = trimmed(list.substr(start, i - start));
      start = i + 1;
      if (item.empty()) continue;  // a trailing comma
      if (!each(item)) return true;
    }
  }
  return nesting == 0 && !quoted;
}

// `feature = "std"`'s value under the crate's features: nullopt without
// them, or for a name the manifest does not declare.
std::optional<bool> feature_value(std::string_view predicate, const RustFeatures* features) {
  if (features == nullptr) return std::nullopt;
  const std::size_t equals = predicate.find('=');
  if (trimmed(predicate.substr(0, equals)) != "feature") return std::nullopt;
  std::string_view quoted = trimmed(predicate.substr(equals + 1));
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  const std::string name(quoted.substr(1, quoted.size() - 2));
  if (features->enabled.contains(name)) return true;
  if (features->declared.contains(name)) return false;
  return std::nullopt;
}

std::optional<bool> value_of(std::string_view predicate, const RustFeatures* features, int depth) {
  predicate = trimmed(predicate);
  if (predicate.empty() || depth > 32) return std::nullopt;
  const std::size_t open = predicate.find('(');
  if (open != std::string_view::npos) {
    if (predicate.back() != ')') return std::nullopt;
    const std::string_view head = trimmed(predicate.substr(0, open));
    const std::string_view inner = predicate.substr(open + 1, predicate.size() - open - 2);
    if (head == "not") {
      const std::optional<bool> held = value_of(inner, features, depth + 1);
      return held ? std::optional<bool>(!*held) : std::nullopt;
    }
    if (head != "all" && head != "any") return std::nullopt;
    // all(): false once one is false; any(): true once one is true.
    const bool all = head == "all";
    std::optional<bool> result = all;
    const bool read = each_predicate(inner, [&](std::string_view item) {
      const std::optional<bool> held = value_of(item, features, depth + 1);
      if (held && *held != all) {
        result = !all;
        return false;
      }
      if (!held) result = std::nullopt;
      return true;
    });
    if (!read) return std::nullopt;
    return result;
  }
  // `feature = "std"`, `target_os = "linux"`: a build may choose either,
  // but for a feature the crate's default build settles.
  if (predicate.find('=') != std::string_view::npos) return feature_value(predicate, features);
  for (std::string_view flag : kSpecialBuildFlags)
    if (predicate == flag) return false;
  return std::nullopt;
}

}  // namespace

bool rust_cfg_may_hold(std::string_view attribute, const RustFeatures* features) {
  attribute = trimmed(attribute);
  // (`#![cfg(..)]` says the same of the file or module that holds it.)
  const std::size_t open = attribute.starts_with("#![") ? 3 : 2;
  if (!attribute.starts_with(open == 3 ? "#![" : "#[") || !attribute.ends_with(']')) return true;
  std::string_view body = trimmed(attribute.substr(open, attribute.size() - open - 1));
  if (!body.starts_with("cfg") || body.size() < 5) return true;
  const std::string_view after = trimmed(body.substr(3));
  if (!after.starts_with('(') || !after.ends_with(')')) return true;
  return value_of(after.substr(1, after.size() - 2), features, 0) != false;
}

}  // namespace parser
