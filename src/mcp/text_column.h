// Texts laid end to end in one buffer, entry i spanning
// [starts[i], starts[i + 1]): the kept node list's ids and names, the
// listing tables' edge-only ids. One buffer is one allocation and one pass
// for a substring search over every entry, and it is written to and mapped
// from a kept copy file as two flat arrays. The starts are 32-bit numbers
// while the text fits under 4 GiB (every column of the Linux tree does),
// 64-bit past it: 4 bytes an entry less, in the ids and names of every
// node list held (12 million of each there).
//
// Built by appending, then read-only; any number of threads may read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "mcp/flat_array.h"
#include "mcp/record_chunks.h"

namespace mcp {

class KeptCopyWriter;
class KeptCopyReader;

class TextColumn {
 public:
  // Takes the entries in chunks (see record_chunks.h): a column of
  // hundreds of MB is never held twice while it grows or is laid out.
  class Builder {
   public:
    void append(std::string_view text) {
      text_.append(text.data(), text.size());
      ends_.push_back(text_.size());
    }
    std::size_t size() const { return ends_.size(); }
    std::size_t text_size() const { return text_.size(); }
    // The column of the entries, laid out in one buffer; the builder is
    // left empty.
    TextColumn finish() &&;

   private:
    friend class TextColumn;
    RecordChunks<char> text_;
    RecordChunks<std::uint64_t> ends_;  // entry i ends at ends_[i]
  };

  TextColumn() = default;
  // The entries of every part, part after part, as one column: the parts
  // are copied into place side by side on a few threads, each emptied once
  // copied (the node list of a large graph arrives in pieces of hundreds
  // of MB, whose serial join was seconds on a loaded machine).
  static TextColumn joined(std::span<Builder> parts);
  // The same with 64-bit starts for a text past `narrow_limit` bytes
  // (joined's is the largest a 32-bit start reaches).
  static TextColumn joined(std::span<Builder> parts, std::uint64_t narrow_limit);

  // The same entries for another holder, their memory kept alive by
  // either (see FlatArray::shared).
  TextColumn shared() const {
    TextColumn column;
    column.text_ = text_.shared();
    column.starts_ = starts_.shared();
    column.wide_starts_ = wide_starts_.shared();
    return column;
  }

  std::size_t size() const {
    const std::size_t starts = wide_starts_.empty() ? starts_.size() : wide_starts_.size();
    return starts == 0 ? 0 : starts - 1;
  }
  std::string_view entry(std::size_t index) const {
    const std::uint64_t from = start(index);
    return std::string_view(text_.data() + from, start(index + 1) - from);
  }
  // Each entry containing `needle`, in order, until `visit` says false
  // (every entry for an empty needle).
  void for_each_containing(std::string_view needle, const std::function<bool(std::size_t)>& visit) const;
  // Every entry containing `needle`, in order: a large column is searched
  // in pieces on several threads (for the scans that visit every match).
  std::vector<std::size_t> entries_containing(std::string_view needle) const;

  // Two sections, "<tag>.text" and "<tag>.starts32" (or "<tag>.starts"
  // for 64-bit starts).
  void save(KeptCopyWriter& writer, std::string_view tag) const;
  // The column of a copy, used from its mapping; refused unless it holds
  // `expected_size` entries whose bounds lie within its text.
  static base::Result<TextColumn> load(const KeptCopyReader& reader, std::string_view tag,
                                       std::size_t expected_size);
  // The number of entries of the column a copy holds under `tag`, for a
  // reader that learns it from the column itself.
  static base::Result<std::size_t> saved_size(const KeptCopyReader& reader, std::string_view tag);

 private:
  // Searches entries [first, last) as for_each_containing does; false
  // when `visit` stopped it.
  bool scan_entries(std::string_view needle, std::size_t first, std::size_t last,
                    const std::function<bool(std::size_t)>& visit) const;

  std::uint64_t start(std::size_t index) const { return wide_starts_.empty() ? starts_[index] : wide_starts_[index]; }
  // The entry whose text holds the byte `at` of the buffer.
  std::size_t entry_holding(std::uint64_t at) const;

  FlatArray<char> text_;
  // One of the two holds the starts; the other is empty.
  FlatArray<std::uint32_t> starts_;
  FlatArray<std::uint64_t> wide_starts_;
};

}  // namespace mcp
