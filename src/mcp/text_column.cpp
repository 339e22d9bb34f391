// Texts end to end; see text_column.h.
#include "mcp/text_column.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include "base/parallel_for.h"
#include "mcp/kept_copy_file.h"

namespace mcp {

TextColumn TextColumn::Builder::finish() && {
  Builder parts[1] = {std::move(*this)};
  return joined(parts);
}

TextColumn TextColumn::joined(std::span<Builder> parts) {
  return joined(parts, std::numeric_limits<std::uint32_t>::max());
}

TextColumn TextColumn::joined(std::span<Builder> parts, std::uint64_t narrow_limit) {
  // Where each part's entries and text go.
  std::vector<std::uint64_t> first_entry(parts.size() + 1, 0);
  std::vector<std::uint64_t> first_byte(parts.size() + 1, 0);
  for (std::size_t part = 0; part < parts.size(); ++part) {
    first_entry[part + 1] = first_entry[part] + parts[part].size();
    first_byte[part + 1] = first_byte[part] + parts[part].text_size();
  }
  // Left uninitialised: every byte is copied in below, by the thread that
  // copies its part, so no thread faults in the whole buffer alone first.
  // Each part gives back its chunks as they are copied, so the column is
  // held about once, not twice, while it is laid out.
  const std::uint64_t entries = first_entry.back();
  const std::uint64_t bytes = first_byte.back();
  std::shared_ptr<char[]> text = std::make_shared_for_overwrite<char[]>(std::max<std::uint64_t>(bytes, 1));
  TextColumn column;
  auto lay_out = [&]<typename Start>(FlatArray<Start>& kept) {
    std::shared_ptr<Start[]> starts = std::make_shared_for_overwrite<Start[]>(entries + 1);
    starts[0] = 0;
    base::for_each_index(parts.size(), 1, [&](std::size_t part) {
      Builder& from = parts[part];
      from.text_.drain_into(text.get() + first_byte[part]);
      const std::uint64_t shift = first_byte[part];
      Start* out = starts.get() + first_entry[part] + 1;
      from.ends_.drain([&](const std::uint64_t* ends, std::size_t count) {
        for (std::size_t at = 0; at < count; ++at) *out++ = static_cast<Start>(ends[at] + shift);
      });
    });
    kept = FlatArray<Start>(std::span<const Start>(starts.get(), entries + 1), starts);
  };
  if (bytes <= narrow_limit) lay_out(column.starts_);
  else lay_out(column.wide_starts_);
  column.text_ = FlatArray<char>(std::span<const char>(text.get(), bytes), text);
  return column;
}

std::size_t TextColumn::entry_holding(std::uint64_t at) const {
  auto holding = [at](const auto& starts) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
  };
  return wide_starts_.empty() ? holding(starts_) : holding(wide_starts_);
}

namespace {

// A column past this size is searched on several threads at once (the
// names of a large tree: 150 MB on the Linux sources, tens of ms a pass).
constexpr std::size_t kPiecewiseBytes = 16u << 20;
constexpr unsigned kMostSearchThreads = 4;

}  // namespace

bool TextColumn::scan_entries(std::string_view needle, std::size_t first, std::size_t last,
                              const std::function<bool(std::size_t)>& visit) const {
  // One search over the entries' text; a hit that runs past the end of its
  // entry is no match, and neither is any later start in that entry, so
  // the search goes on from the next entry either way.
  const char* text = text_.data();
  std::size_t from = start(first);
  const std::size_t length = start(last);
  while (from < length) {
    const void* hit = ::memmem(text + from, length - from, needle.data(), needle.size());
    if (hit == nullptr) return true;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
    const std::size_t entry = entry_holding(at);
    if (at + needle.size() <= start(entry + 1) && !visit(entry)) return false;
    from = start(entry + 1);
  }
  return true;
}

void TextColumn::for_each_containing(std::string_view needle, const std::function<bool(std::size_t)>& visit) const {
  const std::size_t entries = size();
  if (needle.empty()) {
    for (std::size_t entry = 0; entry < entries; ++entry)
      if (!visit(entry)) return;
    return;
  }
  if (entries > 0) (void)scan_entries(needle, 0, entries, visit);
}

std::vector<std::size_t> TextColumn::entries_containing(std::string_view needle) const {
  std::vector<std::size_t> found;
  const std::size_t entries = size();
  const unsigned threads = std::min(kMostSearchThreads, std::max(1u, std::thread::hardware_concurrency()));
  if (needle.empty() || text_.size() < kPiecewiseBytes || threads < 2 || entries < threads) {
    for_each_containing(needle, [&](std::size_t entry) {
      found.push_back(entry);
      return true;
    });
    return found;
  }
  // Pieces of about equal text, cut at entry bounds, each searched on a
  // thread of its own; the matches are joined in entry order.
  std::vector<std::size_t> cuts{0};
  for (unsigned piece = 1; piece < threads; ++piece) {
    const std::uint64_t at = text_.size() / threads * piece;
    const std::size_t entry = entry_holding(at) + 1;
    cuts.push_back(std::clamp(entry, cuts.back(), entries));
  }
  cuts.push_back(entries);
  std::vector<std::vector<std::size_t>> pieces(threads);
  {
    std::vector<std::jthread> running;
    for (unsigned piece = 1; piece < threads; ++piece)
      running.emplace_back([&, piece] {
        (void)scan_entries(needle, cuts[piece], cuts[piece + 1], [&](std::size_t entry) {
          pieces[piece].push_back(entry);
          return true;
        });
      });
    (void)scan_entries(needle, cuts[0], cuts[1], [&](std::size_t entry) {
      pieces[0].push_back(entry);
      return true;
    });
  }
  for (std::vector<std::size_t>& piece : pieces) found.insert(found.end(), piece.begin(), piece.end());
  return found;
}

void TextColumn::save(KeptCopyWriter& writer, std::string_view tag) const {
  writer.add<char>(std::string(tag) + ".text", text_.span());
  if (wide_starts_.empty()) writer.add<std::uint32_t>(std::string(tag) + ".starts32", starts_.span());
  else writer.add<std::uint64_t>(std::string(tag) + ".starts", wide_starts_.span());
}

base::Result<std::size_t> TextColumn::saved_size(const KeptCopyReader& reader, std::string_view tag) {
  const std::string narrow = std::string(tag) + ".starts32";
  auto count = [&](const auto& starts) -> base::Result<std::size_t> {
    if (!starts) return std::unexpected(starts.error());
    if (starts->empty()) return base::fail("kept copy column '" + std::string(tag) + "' is damaged");
    return starts->size() - 1;
  };
  if (reader.has(narrow)) return count(reader.array<std::uint32_t>(narrow));
  return count(reader.array<std::uint64_t>(std::string(tag) + ".starts"));
}

base::Result<TextColumn> TextColumn::load(const KeptCopyReader& reader, std::string_view tag,
                                          std::size_t expected_size) {
  auto text = reader.array<char>(std::string(tag) + ".text");
  if (!text) return std::unexpected(text.error());
  TextColumn column;
  auto take_starts = [&]<typename Start>(FlatArray<Start>& kept, const std::string& section) -> base::Status {
    auto starts = reader.array<Start>(section);
    if (!starts) return std::unexpected(starts.error());
    if (starts->size() != expected_size + 1 || (*starts)[0] != 0 || starts->back() != text->size())
      return base::fail("kept copy column '" + std::string(tag) + "' does not match its entries");
    if (!every_kept_record(starts->size() - 1, [&](std::size_t i) { return (*starts)[i] <= (*starts)[i + 1]; }))
      return base::fail("kept copy column '" + std::string(tag) + "' holds entries out of order");
    kept = std::move(*starts);
    return {};
  };
  const std::string narrow = std::string(tag) + ".starts32";
  base::Status taken = reader.has(narrow) ? take_starts(column.starts_, narrow)
                                          : take_starts(column.wide_starts_, std::string(tag) + ".starts");
  if (!taken) return std::unexpected(taken.error());
  column.text_ = std::move(*text);
  return column;
}

}  // namespace mcp
