// Build-output diagnostics; see build_diagnostics.h.
#include "tools/workflow/build_diagnostics.h"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/text.h"
#include "index/stored_path.h"
#include "parse/line_base.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_build {
namespace {

std::string_view without_dot_slash(std::string_view path) {
  if (path.starts_with("./")) path.remove_prefix(2);
  return path;
}

bool paths_match(std::string_view stored, std::string_view given) {
  return stored.ends_with(given) || given.ends_with(stored);
}

std::int64_t clamp_line(std::uint64_t line) {
  return line > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(line);
}

std::string suffix_of(const SymbolLookup& lookup, std::string_view file, std::int64_t line) {
  if (!lookup) return "";
  auto found = lookup(file, line);
  return found ? " in " + *found : "";
}

std::uint64_t non_negative_integer(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return 0;
}

std::string string_or(const nlohmann::json& object, const char* key, std::string fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::optional<std::string> cargo_entry(std::string_view line, const SymbolLookup& lookup) {
  nlohmann::json value = base::parse_json_or_discarded(line);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto reason = value.find("reason");
  if (reason == value.end() || !reason->is_string() || *reason != "compiler-message") return std::nullopt;
  auto found = value.find("message");
  if (found == value.end()) return std::nullopt;
  const nlohmann::json& message = *found;
  const std::string level = string_or(message, "level", "?");
  const std::string text = string_or(message, "message", "");
  std::string location, suffix;
  if (message.is_object()) {
    auto spans = message.find("spans");
    if (spans != message.end() && spans->is_array() && !spans->empty()) {
      const nlohmann::json& span = spans->front();
      const std::string file = string_or(span, "file_name", "?");
      const std::uint64_t line_start = span.is_object() ? non_negative_integer(span, "line_start") : 0;
      const std::uint64_t column = span.is_object() ? non_negative_integer(span, "column_start") : 0;
      location = fmt::format("{}:{}:{}", file, line_start, column);
      suffix = suffix_of(lookup, file, clamp_line(line_start));
    }
  }
  const char* icon = level == "error" ? "❌" : level == "warning" ? "⚠️" : "ℹ️";
  return fmt::format("{} [{}] {}{}\n   ", icon, location, text, suffix);
}

// The syntax-check scripts print "SyntaxError: {path}: {error}", the error
// as Python words it: "invalid syntax (app.py, line 3)".
std::optional<std::string> syntax_check_entry(std::string_view line, const SymbolLookup& lookup) {
  constexpr std::string_view prefix = "SyntaxError: ";
  if (!line.starts_with(prefix)) return std::nullopt;
  std::string_view rest = line.substr(prefix.size());
  const std::size_t colon = rest.find(": ");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string file(rest.substr(0, colon));
  const std::string_view error = base::trim_white_space(rest.substr(colon + 2));
  std::optional<std::uint64_t> number;
  if (const std::size_t at = error.rfind("line "); at != std::string_view::npos) {
    std::string_view digits = error.substr(at + 5);
    digits = digits.substr(0, digits.find_first_not_of("0123456789"));
    number = base::parse_unsigned_decimal(digits);
  }
  if (!number) return fmt::format("❌ {}: SyntaxError\n   {}", file, error);
  const std::string suffix = suffix_of(lookup, file, clamp_line(*number));
  return fmt::format("❌ {}:{}: SyntaxError{}\n   {}", file, *number, suffix, error);
}

std::optional<std::string> line_entry(std::string_view line, const SymbolLookup& lookup) {
  if (auto syntax = syntax_check_entry(line, lookup)) return syntax;
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (parts.size() < 3) {
    std::size_t colon = line.find(':', at);
    if (colon == std::string_view::npos) break;
    parts.push_back(line.substr(at, colon - at));
    at = colon + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  parts.push_back(line.substr(at));
  auto number = base::parse_unsigned_decimal(base::trim_white_space(parts[1]));
  if (!number) return std::nullopt;
  const std::string file(base::trim_white_space(parts[0]));
  const std::string suffix = suffix_of(lookup, file, clamp_line(*number));
  return fmt::format("❌ {}:{}:{}{}\n   {}", file, *number, parts[2], suffix, base::trim_white_space(parts[3]));
}

// The TypeScript compiler's "file(line,col): error TS2322: text" (and
// "warning"), which it prints on standard output.
std::optional<std::string> tsc_entry(std::string_view line, const SymbolLookup& lookup) {
  const std::size_t marker = line.find("): ");
  if (marker == std::string_view::npos) return std::nullopt;
  const std::size_t open = line.rfind('(', marker);
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  const std::string_view place = line.substr(open + 1, marker - open - 1);
  const std::size_t comma = place.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto number = base::parse_unsigned_decimal(place.substr(0, comma));
  auto column = base::parse_unsigned_decimal(place.substr(comma + 1));
  if (!number || !column) return std::nullopt;
  const std::string_view message = line.substr(marker + 3);
  const bool error = message.starts_with("error TS");
  if (!error && !message.starts_with("warning TS")) return std::nullopt;
  const std::string file(base::trim_white_space(line.substr(0, open)));
  const std::string suffix = suffix_of(lookup, file, clamp_line(*number));
  return fmt::format("{} {}:{}:{}{}\n   {}", error ? "❌" : "⚠️", file, *number, *column, suffix, message);
}

}  // namespace

struct SymbolLocator::Query {
  std::string given;  // "./" taken off; empty matches every node
  std::int64_t row = 0;
};

SymbolLocator::SymbolLocator(std::shared_ptr<const mcp::SnapshotNodes> nodes, std::filesystem::path root)
    : nodes_(std::move(nodes)), root_(std::move(root)) {}

SymbolLocator::Query SymbolLocator::query_for(std::string_view file, std::int64_t line) const {
  Query query;
  if (!file.empty()) query.given = std::string(without_dot_slash(indexing::stored_path_form(file, root_)));
  query.row = graph::stored_row(line);
  return query;
}

namespace {

// The innermost of the candidates seen so far: a later node replaces the
// kept one only with a strictly later start.
struct Innermost {
  std::optional<std::size_t> index;
  std::int64_t start = 0;
  void offer(std::size_t candidate, std::int64_t candidate_start) {
    if (!index || candidate_start > start || (candidate_start == start && candidate < *index)) {
      index = candidate;
      start = candidate_start;
    }
  }
};

bool covers(const mcp::SnapshotNodes& nodes, std::size_t index, std::int64_t row) {
  const mcp::KeptNode node = nodes.node(index);
  return node.node_type != "FILE" && !nodes.is_pass_node(index) && node.start_line <= row && row <= node.end_line;
}

std::optional<std::string> describe(const mcp::SnapshotNodes& nodes, const Innermost& best) {
  if (!best.index) return std::nullopt;
  const mcp::KeptNode node = nodes.node(*best.index);
  return fmt::format("{} ({})", node.name, node.node_type);
}

}  // namespace

std::optional<std::string> SymbolLocator::enclosing(std::string_view file, std::int64_t line) const {
  if (!nodes_) return std::nullopt;
  const Query query = query_for(file, line);
  Innermost best;
  for (std::size_t f = 0; f < nodes_->file_count(); ++f) {
    if (!query.given.empty() && !paths_match(without_dot_slash(nodes_->file_path(f)), query.given)) continue;
    for (std::uint32_t index : nodes_->nodes_of_file(f))
      if (covers(*nodes_, index, query.row)) best.offer(index, nodes_->node(index).start_line);
  }
  return describe(*nodes_, best);
}

std::optional<std::string> SymbolLocator::enclosing_by_scan(std::string_view file, std::int64_t line) const {
  if (!nodes_) return std::nullopt;
  const Query query = query_for(file, line);
  Innermost best;
  for (std::size_t index = 0; index < nodes_->size(); ++index) {
    if (!nodes_->is_visible(index)) continue;  // a node a patched list replaced
    const mcp::KeptNode node = nodes_->node(index);
    if (!query.given.empty() && !paths_match(without_dot_slash(node.file_path), query.given)) continue;
    if (covers(*nodes_, index, query.row)) best.offer(index, node.start_line);
  }
  return describe(*nodes_, best);
}

std::optional<std::string> LazySymbols::enclosing(std::string_view file, std::int64_t line) {
  if (!loaded_) {
    loaded_ = true;
    if (auto nodes = handlers_core::symbol_nodes(state_)) locator_.emplace(nodes->shared(), state_.root);
  }
  return locator_ ? locator_->enclosing(file, line) : std::nullopt;
}

std::vector<std::string> parse_diagnostics(std::string_view text, std::string_view mode, const SymbolLookup& lookup) {
  std::vector<std::string> entries;
  const bool cargo = mode == "cargo-json";
  const bool tsc = mode == "tsc";
  if (!cargo && !tsc && mode != "line-based") return entries;
  for (std::string_view line : base::split_lines(text)) {
    auto entry = cargo ? cargo_entry(line, lookup) : tsc ? tsc_entry(line, lookup) : line_entry(line, lookup);
    if (entry) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::optional<std::string> broken_symbol_name(std::string_view entry) {
  std::size_t in = entry.find(" in ");
  if (in == std::string_view::npos) return std::nullopt;
  std::string_view rest = entry.substr(in + 4);
  std::size_t open = rest.find(" (");
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view name = base::trim_white_space(rest.substr(0, open));
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<SourceLocation> parse_location(std::string_view text) {
  text = base::trim_white_space(text);
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  std::string_view number = rest.substr(0, rest.find(':'));
  auto line = base::parse_unsigned_decimal(number);
  if (!line) return std::nullopt;
  return SourceLocation{std::string(text.substr(0, colon)), clamp_line(*line)};
}

}  // namespace handlers_build
