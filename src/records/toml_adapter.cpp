// Turning a TOML document into positioned JSON; see toml_adapter.h.
//
// toml++ may be built to throw; every exception stays inside this file.
#include "records/toml_adapter.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "records/float_format.h"

namespace records {
namespace {

// The key dates and times are wrapped in: TOML has them, JSON does not.
constexpr std::string_view kDateTimeKey = "$__toml_private_datetime";

// A region whose line is 0 has no source position, so the caller's fallback is used: the mark of
// the key or container around it. A column of 0 is raised to 1, as marks count from 1.
SourceMark mark_of(const toml::source_region& region, SourceMark fallback) {
  if (region.begin.line == 0) return fallback;
  return SourceMark{region.begin.line, std::max<std::size_t>(region.begin.column, 1)};
}

bool before(const toml::source_position& a, const toml::source_position& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

template <typename V>
std::string text_of(const V& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

void convert(const toml::node& node, SourceMark parent, PositionedJson& out);

void convert_table(const toml::table& table, SourceMark mark, PositionedJson& out) {
  // toml++ keeps keys sorted; the document's own order is the source order.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  // Pointers into the table, so sorting moves no nodes; they hold only while the table lives
  // unchanged.
  for (const auto& [key, value] : table) entries.emplace_back(&key, &value);
  // Keys with equal positions keep the order in which the table gave them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return before(a.first->source().begin, b.first->source().begin); });
  out.open_object(mark);
  for (const auto& [key, value] : entries) {
    SourceMark key_mark = mark_of(key->source(), mark);
    out.key(key->str(), key_mark);
    convert(*value, key_mark, out);
  }
  out.close_object(mark);
}

// Recurses together with convert_table, depth first into one builder, so text and marks grow in
// document order. For a = [1, 2] the built lines are {, "a":, [, 1, ,2, ] and }.
void convert(const toml::node& node, SourceMark parent, PositionedJson& out) {
  SourceMark mark = mark_of(node.source(), parent);
  switch (node.type()) {
    case toml::node_type::table: convert_table(*node.as_table(), mark, out); return;
    case toml::node_type::array: {
      out.open_array(mark);
      for (const auto& element : *node.as_array()) convert(element, mark, out);
      out.close_array(mark);
      return;
    }
    case toml::node_type::string: out.string_value(node.as_string()->get(), mark); return;
    case toml::node_type::integer: out.literal_value(std::to_string(node.as_integer()->get()), mark); return;
    case toml::node_type::floating_point: {
      double d = node.as_floating_point()->get();
      // inf and nan have no JSON spelling; a number too large to read keeps
      // them numbers that no field accepts.
      out.literal_value(std::isfinite(d) ? format_f64(d) : (d < 0 ? "-1e999" : "1e999"), mark);
      return;
    }
    case toml::node_type::boolean: out.literal_value(node.as_boolean()->get() ? "true" : "false", mark); return;
    case toml::node_type::date:
    case toml::node_type::time:
    // A date such as 2024-05-01 becomes an object of four built lines: the opening brace, the key,
    // the quoted text and the closing brace. All carry the date's own mark, so an error on any of
    // them points at it.
    case toml::node_type::date_time: {
      std::string text;
      if (auto* d = node.as_date()) text = text_of(d->get());
      else if (auto* t = node.as_time()) text = text_of(t->get());
      else if (auto* dt = node.as_date_time()) text = text_of(dt->get());
      out.open_object(mark);
      out.key(kDateTimeKey, mark);
      out.string_value(text, mark);
      out.close_object(mark);
      return;
    }
    case toml::node_type::none: out.literal_value("null", mark); return;
  }
}

base::Error parse_failure(const toml::parse_error& e) {
  const auto& begin = e.source().begin;
  // With no position the description stands alone. Otherwise the suffix has the form of the record
  // readers' errors, but already names the source position, so it needs no relocating.
  if (begin.line == 0) return base::Error(std::string(e.description()));
  return base::Error(fmt::format("{} at line {} column {}", e.description(), begin.line, begin.column));
}

}  // namespace

base::Result<PositionedJson> toml_document(std::string_view text) {
  PositionedJson out;
#if TOML_EXCEPTIONS
  // The parse_error handler must come first: that type is also a std::exception, and the general
  // handler would lose its position.
  try {
    toml::table table = toml::parse(text);
    convert_table(table, SourceMark{}, out);
  } catch (const toml::parse_error& e) {
    return std::unexpected(parse_failure(e));
  } catch (const std::exception& e) {
    return base::fail(e.what());
  }
#else
  // Without exceptions the parse returns either a table or an error, so the result is tested
  // before table() is used.
  toml::parse_result result = toml::parse(text);
  if (!result) return std::unexpected(parse_failure(result.error()));
  convert_table(result.table(), SourceMark{}, out);
#endif
  return out;
}

}  // namespace records
