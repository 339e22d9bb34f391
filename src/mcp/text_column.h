// Texts laid end to end in one buffer, entry i spanning
// [starts[i], starts[i + 1]): the kept node list's ids and names, the
// listing tables' edge-only ids. One buffer is one allocation and one pass
// for a substring search over every entry, and it is written to and mapped
// from a kept copy file as two flat arrays.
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

  std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  std::string_view entry(std::size_t index) const {
    return std::string_view(text_.data() + starts_[index], starts_[index + 1] - starts_[index]);
  }
  // Each entry containing `needle`, in order, until `visit` says false
  // (every entry for an empty needle).
  void for_each_containing(std::string_view needle, const std::function<bool(std::size_t)>& visit) const;
  // Every entry containing `needle`, in order: a large column is searched
  // in pieces on several threads (for the scans that visit every match).
  std::vector<std::size_t> entries_containing(std::string_view needle) const;

  // Two sections, "<tag>.text" and "<tag>.starts".
  void save(KeptCopyWriter& writer, std::string_view tag) const;
  // The column of a copy, used from its mapping; refused unless it holds
  // `expected_size` entries whose bounds lie within its text.
  static base::Result<TextColumn> load(const KeptCopyReader& reader, std::string_view tag,
                                       std::size_t expected_size);

 private:
  // Searches entries [first, last) as for_each_containing does; false
  // when `visit` stopped it.
  bool scan_entries(std::string_view needle, std::size_t first, std::size_t last,
                    const std::function<bool(std::size_t)>& visit) const;

  FlatArray<char> text_;
  FlatArray<std::uint64_t> starts_;
};

}  // namespace mcp
