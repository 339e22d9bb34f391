// Texts end to end; see text_column.h.
#include "mcp/text_column.h"

#include <algorithm>
#include <cstring>

#include "mcp/kept_copy_file.h"

namespace mcp {

TextColumn TextColumn::Builder::finish() && {
  TextColumn column;
  column.text_ = FlatArray<char>(std::move(text_));
  text_ = {};
  column.starts_ = FlatArray<std::uint64_t>(std::move(starts_));
  starts_ = {0};
  return column;
}

void TextColumn::Builder::append_all(Builder&& other) {
  const std::uint64_t shift = text_.size();
  text_.insert(text_.end(), other.text_.begin(), other.text_.end());
  starts_.reserve(starts_.size() + other.starts_.size() - 1);
  for (std::size_t entry = 1; entry < other.starts_.size(); ++entry) starts_.push_back(other.starts_[entry] + shift);
  other.text_ = {};
  other.starts_ = {0};
}

void TextColumn::for_each_containing(std::string_view needle, const std::function<bool(std::size_t)>& visit) const {
  const std::size_t entries = size();
  if (needle.empty()) {
    for (std::size_t entry = 0; entry < entries; ++entry)
      if (!visit(entry)) return;
    return;
  }
  // One search over the whole buffer; a hit that runs past the end of its
  // entry is no match, and neither is any later start in that entry, so
  // the search goes on from the next entry either way.
  const char* text = text_.data();
  const std::size_t length = text_.size();
  std::size_t from = 0;
  while (from < length) {
    const void* hit = ::memmem(text + from, length - from, needle.data(), needle.size());
    if (hit == nullptr) return;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
    const std::size_t entry =
        static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
    if (at + needle.size() <= starts_[entry + 1] && !visit(entry)) return;
    from = starts_[entry + 1];
  }
}

void TextColumn::save(KeptCopyWriter& writer, std::string_view tag) const {
  writer.add<char>(std::string(tag) + ".text", text_.span());
  writer.add<std::uint64_t>(std::string(tag) + ".starts", starts_.span());
}

base::Result<TextColumn> TextColumn::load(const KeptCopyReader& reader, std::string_view tag,
                                          std::size_t expected_size) {
  auto text = reader.array<char>(std::string(tag) + ".text");
  if (!text) return std::unexpected(text.error());
  auto starts = reader.array<std::uint64_t>(std::string(tag) + ".starts");
  if (!starts) return std::unexpected(starts.error());
  if (starts->size() != expected_size + 1 || (*starts)[0] != 0 || starts->back() != text->size())
    return base::fail("kept copy column '" + std::string(tag) + "' does not match its entries");
  for (std::size_t i = 1; i < starts->size(); ++i)
    if ((*starts)[i] < (*starts)[i - 1])
      return base::fail("kept copy column '" + std::string(tag) + "' holds entries out of order");
  TextColumn column;
  column.text_ = std::move(*text);
  column.starts_ = std::move(*starts);
  return column;
}

}  // namespace mcp
