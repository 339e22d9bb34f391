// The names a search reads; see search_names.h.
#include "mcp/search_names.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_map>

#include "base/parallel_for.h"
#include "base/siphash.h"
#include "base/unicode_lower.h"
#include "mcp/graph_snapshot_nodes.h"
#include "mcp/kept_copy_file.h"
#include "parse/code_records.h"

namespace mcp {
namespace {

// The scores of a search's ranking, as the list's own search gives them.
constexpr int kExact = 100;
constexpr int kBeginning = 50;
constexpr int kContaining = 10;
// Larger than any gap between the three scores, so an exact match on a pass's node, 100 - 1000 =
// -900, still sorts below a definition that merely contains the query at 10. Among themselves the
// passes keep the same order: -900, -950, -990.
constexpr int kPassPenalty = 1000;

// Distinct texts numbered in order of first appearance; the views stay
// those of the list being read, which outlives the build.
class Numbering {
 public:
  // The candidate number is the count of texts so far, and it is used only if the text is new, so
  // a number is also the text's index in `texts()`. Reading "b", "a", "b" gives 0, 1, 0.
  std::uint32_t number_of(std::string_view text) {
    auto [at, added] = numbers_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (added) texts_.push_back(text);
    return at->second;
  }
  const std::vector<std::string_view>& texts() const { return texts_; }

 private:
  std::unordered_map<std::string_view, std::uint32_t> numbers_;
  std::vector<std::string_view> texts_;
};

TextColumn column_of(const std::vector<std::string_view>& texts) {
  TextColumn::Builder builder;
  for (std::string_view text : texts) builder.append(text);
  return std::move(builder).finish();
}

// Narrowing alone would wrap a line beyond 32 bits into an unrelated number; here 3,000,000,000
// becomes 2,147,483,647.
std::int32_t clamped_line(std::int64_t line) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(line, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Digests of the content in pieces, each piece hashed on its own so that
// a load checks them over several threads: a damaged byte anywhere in the
// file is caught before a search reads it, rather than shown as a name.
constexpr std::size_t kEntriesPerPiece = std::size_t{1} << 16;
// Both piece sizes belong to the saved format: they decide where a digest begins and ends, so
// after a change a saved file that spans several pieces no longer matches at load.
constexpr std::size_t kBytesPerPiece = std::size_t{1} << 22;

// `digest` reads through a view or reference taken when the part was made, so the text, array or
// column must outlive the part.
struct DigestedPart {
  std::size_t pieces = 0;
  std::function<std::uint64_t(std::size_t)> digest;
};

DigestedPart text_part(std::string_view text) {
  // Rounds up, with at least one piece, so an empty text still has a digest of its own. A text one
  // byte longer than a piece gives two pieces, the second holding that single byte.
  return {std::max<std::size_t>(1, (text.size() + kBytesPerPiece - 1) / kBytesPerPiece), [text](std::size_t piece) {
            base::SipHash13 hasher;
            hasher.update(text.substr(std::min(text.size(), piece * kBytesPerPiece), kBytesPerPiece));
            return hasher.finish();
          }};
}

template <typename T>
DigestedPart array_part(const FlatArray<T>& array) {
  // Hashes the elements as they lie in memory. `Record` is four 32-bit fields without padding, so
  // no stray bytes can change the digest; a new field must keep it that way.
  return text_part(std::string_view(reinterpret_cast<const char*>(array.data()), array.size() * sizeof(T)));
}

DigestedPart column_part(const TextColumn& column) {
  const std::size_t entries = column.size();
  return {std::max<std::size_t>(1, (entries + kEntriesPerPiece - 1) / kEntriesPerPiece),
          [&column, entries](std::size_t piece) {
            base::SipHash13 hasher;
            for (std::size_t entry = piece * kEntriesPerPiece; entry < std::min(entries, (piece + 1) * kEntriesPerPiece);
                 ++entry) {
              const std::string_view text = column.entry(entry);
              // The length goes in ahead of the text so that the boundaries between entries count
              // too: without it "ab", "c" and "a", "bc" would have the same digest.
              const auto size = static_cast<std::uint32_t>(text.size());
              hasher.update(std::string_view(reinterpret_cast<const char*>(&size), sizeof(size)));
              hasher.update(text);
            }
            return hasher.finish();
          }};
}

// Flattens the parts into one list of pieces, so that a single large part is shared out as well as
// many small ones. Digests come out in part order: parts of 1, 3 and 2 pieces give six, the second
// part's at indexes 1 to 3.
std::vector<std::uint64_t> digests_of(const std::vector<DigestedPart>& parts) {
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  for (std::size_t part = 0; part < parts.size(); ++part)
    for (std::size_t piece = 0; piece < parts[part].pieces; ++piece) pieces.emplace_back(part, piece);
  std::vector<std::uint64_t> digests(pieces.size());
  // Each index writes its own slot of a vector sized beforehand, so the pieces need no lock
  // between them.
  base::for_each_index(pieces.size(), 1,
                       [&](std::size_t at) { digests[at] = parts[pieces[at].first].digest(pieces[at].second); });
  return digests;
}

}  // namespace

// `load` compares the digests position by position, so the order of the parts is part of the saved
// format. The kinds come in as text because `types_` holds them split, with values derived from
// them.
std::vector<std::uint64_t> SearchNames::digests(std::string_view types) const {
  return digests_of({text_part(types), column_part(files_), column_part(names_), array_part(name_starts_),
                     array_part(records_), column_part(lowered_), array_part(lowered_name_of_)});
}

// Only the stored spelling is saved; the lower-cased form and the pass flag are worked out anew
// for a build and a load alike. The order of `stored` must be kept, since `Record::type` is an
// index into it.
void SearchNames::set_types(const std::vector<std::string>& stored) {
  types_.clear();
  for (const std::string& type : stored) types_.push_back({type, base::to_lower_unicode(type), is_pass_node_type(type)});
}

std::shared_ptr<const SearchNames> SearchNames::build(const SnapshotNodes& nodes) {
  std::shared_ptr<SearchNames> built(new SearchNames());
  Numbering names, files, types;
  // Two passes over the list, the second laying the records out name by
  // name in dump order, so that the build holds the records once: it runs
  // beside the serving of a tree of ten million nodes.
  std::vector<std::uint32_t> name_of;
  // Both passes go through this one filter: the second matches a node to its name by counting
  // visits, so the two must see the same nodes in the same order.
  auto each_kept = [&](const std::function<void(std::size_t, const KeptNode&)>& visit) {
    nodes.for_each_searchable_containing("", [&](std::size_t node, std::string_view) {
      const KeptNode row = nodes.node(node);
      // A record of a class's base ("A::extends::B") is no symbol to find.
      if (!parser::is_inheritance_marker(row.name)) visit(node, row);
    });
  };
  each_kept([&](std::size_t, const KeptNode& row) { name_of.push_back(names.number_of(row.name)); });
  std::vector<std::uint32_t> starts(names.texts().size() + 1, 0);
  // Counts are kept one place up so that the running sum below turns them into starts. For names
  // numbered 0, 1, 0 the counts are 0, 2, 1 and the starts 0, 2, 3: name 0 owns records 0 and 1,
  // name 1 owns record 2.
  for (std::uint32_t name : name_of) ++starts[name + 1];
  for (std::size_t name = 1; name < starts.size(); ++name) starts[name] += starts[name - 1];
  // The next free place of each name, starting at its first; `starts` itself must stay unchanged,
  // as it becomes `name_starts_`.
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  std::vector<Record> grouped(name_of.size());
  std::size_t visited = 0;
  each_kept([&](std::size_t node, const KeptNode& row) {
    // With names 0, 1, 0 the three visits land at places 0, 2 and 1, so each name's records lie
    // together and stay in the order visited.
    grouped[next[name_of[visited++]]++] = {static_cast<std::uint32_t>(node), types.number_of(row.node_type),
                                           files.number_of(row.file_path), clamped_line(row.start_line)};
  });
  name_of = {};
  next = {};

  TextColumn::Builder lowered;
  std::vector<std::uint32_t> lowered_name_of;
  for (std::size_t name = 0; name < names.texts().size(); ++name) {
    std::string folded = base::to_lower_unicode(names.texts()[name]);
    if (folded == names.texts()[name]) continue;  // searched in the names themselves
    lowered.append(folded);
    // Names are taken by rising number, so this list is strictly ascending, which the binary
    // search in `ranked` relies on and `load` checks.
    lowered_name_of.push_back(static_cast<std::uint32_t>(name));
  }
  std::vector<std::string> stored_types(types.texts().begin(), types.texts().end());
  built->set_types(stored_types);
  built->files_ = column_of(files.texts());
  built->names_ = column_of(names.texts());
  built->name_starts_ = FlatArray<std::uint32_t>(std::move(starts));
  built->records_ = FlatArray<Record>(std::move(grouped));
  built->lowered_ = std::move(lowered).finish();
  built->lowered_name_of_ = FlatArray<std::uint32_t>(std::move(lowered_name_of));
  return built;
}

void SearchNames::save(KeptCopyWriter& writer) const {
  // Every kind ends with a newline, the last one included, which lets `load` tell a complete list
  // from one cut in its last kind.
  std::string types;
  for (const NodeType& type : types_) {
    types += type.stored;
    types += '\n';
  }
  const std::vector<std::uint64_t> digests = this->digests(types);
  writer.add_owned_text("search.digests",
                        std::string(reinterpret_cast<const char*>(digests.data()), digests.size() * sizeof(std::uint64_t)));
  writer.add_owned_text("search.types", std::move(types));
  files_.save(writer, "search.files");
  names_.save(writer, "search.names");
  writer.add<std::uint32_t>("search.name_starts", name_starts_.span());
  writer.add<Record>("search.records", records_.span());
  lowered_.save(writer, "search.lowered");
  writer.add<std::uint32_t>("search.lowered_names", lowered_name_of_.span());
}

// Checks that the tables fit together before it computes the digests, because those walk the
// columns and arrays already placed in `loaded`. Any failure returns an error and the half-filled
// object is dropped.
base::Result<std::shared_ptr<const SearchNames>> SearchNames::load(const KeptCopyReader& reader) {
  std::shared_ptr<SearchNames> loaded(new SearchNames());
  auto types = reader.text("search.types");
  if (!types) return std::unexpected(types.error());
  std::vector<std::string> stored;
  for (std::size_t at = 0; at < types->size();) {
    const std::size_t end = types->find('\n', at);
    // "a\nb\n" gives two kinds, while "a\nb" is refused.
    if (end == std::string_view::npos) return base::fail("search names: the kinds' list is cut short");
    stored.emplace_back(types->substr(at, end - at));
    at = end + 1;
  }
  loaded->set_types(stored);
  auto column = [&](std::string_view tag, TextColumn& into) -> base::Status {
    auto size = TextColumn::saved_size(reader, tag);
    if (!size) return std::unexpected(size.error());
    auto taken = TextColumn::load(reader, tag, *size);
    if (!taken) return std::unexpected(taken.error());
    into = std::move(*taken);
    return {};
  };
  for (auto [tag, into] : {std::pair{"search.files", &loaded->files_}, std::pair{"search.names", &loaded->names_},
                           std::pair{"search.lowered", &loaded->lowered_}})
    if (auto taken = column(tag, *into); !taken) return std::unexpected(taken.error());
  auto starts = reader.array<std::uint32_t>("search.name_starts");
  if (!starts) return std::unexpected(starts.error());
  auto records = reader.array<Record>("search.records");
  if (!records) return std::unexpected(records.error());
  auto lowered_names = reader.array<std::uint32_t>("search.lowered_names");
  if (!lowered_names) return std::unexpected(lowered_names.error());
  const std::size_t names = loaded->names_.size();
  // The size is compared first, so the first and last elements are known to exist when they are
  // read. Even with no names there is one start, and it must equal a record count of zero.
  if (starts->size() != names + 1 || (*starts)[0] != 0 || starts->back() != records->size())
    return base::fail("search names: the names do not match their records");
  // Together with the fixed first and last starts, this keeps every name's range inside the
  // records, so `ranked` can walk a range without checking its ends. Equal neighbours pass.
  if (!every_kept_record(names, [&](std::size_t n) { return (*starts)[n] <= (*starts)[n + 1]; }))
    return base::fail("search names: the names' records are out of order");
  if (lowered_names->size() != loaded->lowered_.size())
    return base::fail("search names: the lower-cased names do not match their names");
  // Strictly ascending also means that no name appears twice, so its records cannot be matched
  // twice through `lowered_`.
  for (std::size_t at = 0; at < lowered_names->size(); ++at)
    if ((*lowered_names)[at] >= names || (at > 0 && (*lowered_names)[at] <= (*lowered_names)[at - 1]))
      return base::fail("search names: a lower-cased name points outside the names");
  loaded->name_starts_ = std::move(*starts);
  loaded->records_ = std::move(*records);
  loaded->lowered_name_of_ = std::move(*lowered_names);
  auto kept_digests = reader.array<std::uint64_t>("search.digests");
  if (!kept_digests) return std::unexpected(kept_digests.error());
  // Hashes the kinds' text as read from the file, just as `save` hashed the text it wrote.
  const std::vector<std::uint64_t> digests = loaded->digests(*types);
  // The form with both ends also compares the lengths, so a missing or extra digest is refused
  // too.
  if (!std::equal(digests.begin(), digests.end(), kept_digests->begin(), kept_digests->end()))
    return base::fail("search names: the file's content does not match its digests");
  return loaded;
}

// Both arguments must arrive lower-cased, since they are compared as they stand. Names that
// lower-casing leaves alone are looked up in `names_`, the others in `lowered_`, and the matches
// of both are sorted together.
base::Result<std::vector<std::uint32_t>> SearchNames::ranked(std::string_view lowered_query,
                                                              std::string_view type) const {
  struct Match {
    int score = 0;
    std::uint32_t position = 0;
    std::uint32_t record = 0;
  };
  std::vector<Match> matches;
  bool damaged = false;
  auto take_name = [&](std::size_t name, std::string_view lowered_name) {
    // For the query "open", the name "open" scores 100, "open_file" 50 and "reopen" 10. The last
    // case needs no test, as callers pass only names that contain the query.
    const int score = lowered_name == lowered_query            ? kExact
                      : lowered_name.starts_with(lowered_query) ? kBeginning
                                                                : kContaining;
    for (std::uint32_t record = name_starts_[name]; record < name_starts_[name + 1]; ++record) {
      const Record& at = records_[record];
      // Must come before the two tables are used; `found` indexes them without a check and relies
      // on getting only records that passed here.
      if (at.type >= types_.size() || at.file >= files_.size()) {
        damaged = true;
        return;
      }
      const NodeType& kind = types_[at.type];
      if (type != "all" && kind.lowered != type) continue;
      matches.push_back({kind.pass ? score - kPassPenalty : score, at.position, record});
    }
  };
  for (std::size_t name : names_.entries_containing(lowered_query)) {
    // Without this skip "OpenFile" would be listed twice for the query "pen", once as stored and
    // once lower-cased.
    if (std::binary_search(lowered_name_of_.begin(), lowered_name_of_.end(), static_cast<std::uint32_t>(name)))
      continue;  // its lower-cased form differs: searched in lowered_
    take_name(name, names_.entry(name));
  }
  for (std::size_t lowered : lowered_.entries_containing(lowered_query))
    take_name(lowered_name_of_[lowered], lowered_.entry(lowered));
  if (damaged) return base::fail("search names: a record points outside the kinds or files");
  // Matches arrive grouped by name, so the position is what brings equal scores back into dump
  // order.
  std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return a.score != b.score ? a.score > b.score : a.position < b.position;
  });
  std::vector<std::uint32_t> ranked;
  ranked.reserve(matches.size());
  for (const Match& match : matches) ranked.push_back(match.record);
  return ranked;
}

// `record` must be an index that `ranked` returned. The views in the answer point into this
// object, which has to outlive them.
SearchNames::Found SearchNames::found(std::uint32_t record) const {
  const Record& at = records_[record];
  // A record does not store its name, so the name is the last one whose start is not beyond the
  // record. With starts 0, 2, 3, record 1 finds the start 2 at index 1, and one less gives name 0.
  const auto name = static_cast<std::size_t>(
      std::upper_bound(name_starts_.begin(), name_starts_.end(), record) - name_starts_.begin() - 1);
  const NodeType& kind = types_[at.type];
  return {names_.entry(name), kind.stored, kind.lowered, files_.entry(at.file), at.start_line};
}

}  // namespace mcp
