#include "records/json_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "records/float_format.h"

namespace records {

namespace {

// Whether any of eight bytes needs escaping (below 0x20, '"' or '\\'),
// tested all at once: the classic "has a byte less than n" and "has a zero
// byte" bit tricks, exact for the question "any?".
bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) != 0;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  out += '"';
  // Runs of plain bytes go in one append, and are found eight bytes at a
  // time: exports write tens of millions of ids, names and paths, nearly
  // all without a byte that needs escaping.
  size_t plain_from = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!word_needs_escape(word)) {
        i += 8;
        continue;
      }
    }
    const size_t end = std::min(text.size(), i + 8);
    for (; i < end; ++i) {
      const char c = text[i];
      const unsigned char u = static_cast<unsigned char>(c);
      if (u >= 0x20 && c != '"' && c != '\\') continue;
      out.append(text.data() + plain_from, i - plain_from);
      plain_from = i + 1;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: out += fmt::format("\\u{:04x}", u);
      }
    }
  }
  out.append(text.data() + plain_from, text.size() - plain_from);
  out += '"';
}

void JsonWriter::newline_and_indent() {
  out_ += '\n';
  out_.append(counts_.size() * 2, ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_ += ',';
  if (pretty_) newline_and_indent();
}

void JsonWriter::key(std::string_view name) {
  if (counts_.back()++ > 0) out_ += ',';
  if (pretty_) newline_and_indent();
  append_escaped(out_, name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  counts_.push_back(0);
}

void JsonWriter::end_object() {
  size_t entries = counts_.back();
  counts_.pop_back();
  if (pretty_ && entries > 0) newline_and_indent();
  out_ += '}';
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  counts_.push_back(0);
}

void JsonWriter::end_array() { end_object(), out_.back() = ']'; }

void JsonWriter::string_value(std::string_view text) {
  before_value();
  append_escaped(out_, text);
}

void JsonWriter::bool_value(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null_value() {
  before_value();
  out_ += "null";
}

void JsonWriter::unsigned_value(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::signed_value(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::f64_value(double value) {
  before_value();
  out_ += format_f64(value);
}

void JsonWriter::f32_value(float value) {
  before_value();
  out_ += format_f32(value);
}

void JsonWriter::dynamic_value(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
    case T::discarded: null_value(); break;
    case T::boolean: bool_value(value.get<bool>()); break;
    case T::string: string_value(value.get_ref<const std::string&>()); break;
    case T::number_unsigned: unsigned_value(value.get<std::uint64_t>()); break;
    case T::number_integer: signed_value(value.get<std::int64_t>()); break;
    case T::number_float: f64_value(value.get<double>()); break;
    case T::binary: null_value(); break;
    case T::array:
      begin_array();
      for (const auto& element : value) dynamic_value(element);
      end_array();
      break;
    case T::object:
      // nlohmann's object map is ordered by std::string comparison, which
      // compares bytes as unsigned characters: ascending byte order.
      begin_object();
      for (auto it = value.begin(); it != value.end(); ++it) {
        key(it.key());
        dynamic_value(it.value());
      }
      end_object();
      break;
  }
}

std::string write_dynamic(const nlohmann::json& value, bool pretty) {
  JsonWriter writer(pretty);
  writer.dynamic_value(value);
  return writer.take();
}

}  // namespace records
