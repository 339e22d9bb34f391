// See edit_distance.h.
#include "base/edit_distance.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace base {
namespace {

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = utf8_sequence_length(text, at);
    // Length 0 marks bytes that do not decode; stepping over one byte keeps the loop moving.
    if (length == 0) length = 1;
    out.push_back(length == 1 ? static_cast<unsigned char>(text[at]) : decode_utf8(text, at, length));
    at += length;
  }
  return out;
}

}  // namespace

std::size_t edit_distance(std::string_view a_text, std::string_view b_text) {
  const auto a = code_points(a_text);
  const auto b = code_points(b_text);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // One row serves the whole table: row[j] still holds the previous row's value until
    // overwritten, and diagonal keeps the one before it. For "cat" and "cut" the rows run 0 1 2 3,
    // 1 0 1 2, 2 1 1 2, 3 2 2 1, giving 1.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace base
