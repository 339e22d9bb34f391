/*
 * Keeps the written order of a class's bases as one entry of its field list and later sorts bases
 * by it. The encoder joins the names with commas; the reader finds that entry by its name and
 * ranks each base by its position there.
 */
#include "parse/python_base_order.h"

#include <algorithm>

#include "base/unicode_lower.h"

namespace parser {

std::string_view python_base_order_field() { return "#bases"; }

std::string encode_python_base_order(const std::vector<std::string_view>& bases) {
  // With fewer than two names there is no order to keep, and the reader leaves the bases alone
  // when it finds no entry.
  if (bases.size() < 2) return {};
  std::string out;
  for (std::string_view base : bases) {
    if (!out.empty()) out += ',';
    out += base;
  }
  return out;
}

void order_python_bases(std::string_view fields, std::vector<std::string>& bases) {
  // (Entries are "name type" split by ';', as encode_field_types writes them.)
  const std::string head = std::string(python_base_order_field()) + ' ';
  std::string_view text;
  for (std::size_t start = 0; start <= fields.size();) {
    const std::size_t end = std::min(fields.find(';', start), fields.size());
    if (const std::string_view entry = fields.substr(start, end - start); entry.starts_with(head)) {
      text = entry.substr(head.size());
      break;
    }
    start = end + 1;
  }
  if (text.empty()) return;
  // (A link resolved through the heir's imports keeps its base's name
  // folded to lower case.)
  std::vector<std::string> written;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) written.push_back(base::to_lower_unicode(text.substr(start, comma - start)));
    start = comma + 1;
  }
  const auto place = [&](const std::string& name) {
    return static_cast<std::size_t>(std::ranges::find(written, base::to_lower_unicode(name)) - written.begin());
  };
  // A name not in `written` ranks at its size, so after the listed ones, and the stable sort keeps
  // such names in their incoming order. With "MultiGraph,DiGraph", {DiGraph, MultiGraph} ranks 1,
  // 0 and is swapped.
  std::ranges::stable_sort(bases, {}, place);
}

}  // namespace parser
