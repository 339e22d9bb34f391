// YAML documents as ordered values; see yaml_documents.h.
#include "analysis/infra/yaml_documents.h"

#include "records/yaml_adapter.h"

namespace infra {
namespace {

// "---" or "..." alone or followed by white space: the markers that start
// and end a document of a stream.
bool is_marker_line(std::string_view line, std::string_view marker) {
  if (!line.starts_with(marker)) return false;
  // The size test comes first, so the character after the marker is read only if there is one.
  // "--- a" is a marker, "----" is not.
  return line.size() == marker.size() || line[marker.size()] == ' ' || line[marker.size()] == '\t';
}

// Lines that may stand before a document's "---" without being content.
bool is_preamble_line(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#' || line.starts_with('%');
}

// Cuts the text into views without copying it. has_content tells whether the current piece already
// holds a document, so that the next "---" starts a new one. In "a: 1\n---\nb: 2" the marker at
// offset 5 ends the first piece and is itself the start of the second.
std::vector<std::string_view> split_documents(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  bool has_content = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(at, (end == std::string_view::npos ? text.size() : end) - at);
    // With CRLF line ends the marker would otherwise be followed by a carriage return and not be
    // recognised.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_marker_line(line, "---")) {
      // Directives and comments before the marker belong to its document.
      if (has_content) {
        pieces.push_back(text.substr(piece_start, at - piece_start));
        piece_start = at;
      }
      // A marker alone counts as content, so two "---" lines in a row give two pieces.
      has_content = true;
    } else if (is_marker_line(line, "...")) {
      // The "..." line stays with the piece it ends, and the next piece starts after it.
      pieces.push_back(text.substr(piece_start, next - piece_start));
      piece_start = next;
      has_content = false;
    } else if (!is_preamble_line(line)) {
      has_content = true;
    }
    at = next;
  }
  if (piece_start < text.size()) pieces.push_back(text.substr(piece_start));
  return pieces;
}

}  // namespace

std::optional<YamlValue> yaml_single_document(std::string_view text) {
  auto document = records::yaml_document(text);
  if (!document) return std::nullopt;
  // The last argument turns exceptions off: bad input gives a discarded value, which the next line
  // turns into nullopt.
  YamlValue value = YamlValue::parse(document->text(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::vector<YamlValue> yaml_documents(std::string_view text) {
  std::vector<YamlValue> documents;
  for (std::string_view piece : split_documents(text))
    if (auto document = yaml_single_document(piece)) documents.push_back(std::move(*document));
  return documents;
}

// The view borrows the string inside value, so it must not outlive it.
std::optional<std::string_view> text_of(const YamlValue& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string_view(value.get_ref<const std::string&>());
}

const YamlValue* member(const YamlValue& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

}  // namespace infra
