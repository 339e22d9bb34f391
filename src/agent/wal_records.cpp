// Reading and writing write-ahead-log lines; see wal_records.h.
#include "agent/wal_records.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"

namespace records {
namespace {

template <size_t... I>
std::string variant_names(std::index_sequence<I...>) {
  // Expands over the variant's alternatives in their order, so an operation added to WALOperation
  // appears in the error text by itself.
  std::vector<std::string> names{fmt::format("`{}`", std::variant_alternative_t<I, agent::WALOperation>::tag)...};
  return "one of " + fmt::format("{}", fmt::join(names, ", "));
}

std::string variant_names() {
  return variant_names(std::make_index_sequence<std::variant_size_v<agent::WALOperation>>{});
}

// Reads the fields of the alternative named `name` into `out`; false when
// no alternative has that name.
template <size_t I = 0>
bool read_alternative(JsonReader& r, std::string_view name, agent::WALOperation& out, base::Status& status) {
  // Ends the recursion: the index has passed the last alternative and no tag matched.
  if constexpr (I == std::variant_size_v<agent::WALOperation>) {
    return false;
  } else {
    using Alternative = std::variant_alternative_t<I, agent::WALOperation>;
    if (Alternative::tag != name) return read_alternative<I + 1>(r, name, out, status);
    // Read into a local first, so a failed read leaves `out` as it was.
    Alternative fields{};
    status = Codec<Alternative>::read(r, fields);
    if (status) out = std::move(fields);
    // True means the name was known, not that its fields were read; the caller must check `status`
    // as well.
    return true;
  }
}

template <size_t I = 0>
bool names_alternative(std::string_view name) {
  if constexpr (I == std::variant_size_v<agent::WALOperation>) return false;
  else return std::variant_alternative_t<I, agent::WALOperation>::tag == name || names_alternative<I + 1>(name);
}

base::Error unknown_variant(JsonReader& r, std::string_view name) {
  return r.error(fmt::format("unknown variant `{}`, expected {}", name, variant_names()));
}

}  // namespace

// Expects an object with exactly one key, the operation's tag, whose value holds the fields. The
// kind of the next token selects the branch, so other shapes get an error that fits them.
base::Status Codec<agent::WALOperation>::read(JsonReader& r, agent::WALOperation& out) {
  switch (r.peek()) {
    case TokenKind::End: return std::unexpected(r.error("EOF while parsing a value"));
    case TokenKind::String: {
      auto name = r.read_string();
      if (!name) return std::unexpected(name.error());
      // Every operation carries fields; a bare name is never enough.
      if (names_alternative(*name)) return std::unexpected(r.error("invalid type: unit variant, expected struct variant"));
      return std::unexpected(unknown_variant(r, *name));
    }
    case TokenKind::Object: {
      if (auto ok = r.begin_object(); !ok) return ok;
      auto name = r.next_key();
      if (!name) return std::unexpected(name.error());
      // An empty object has no key to name the operation.
      if (!*name) return std::unexpected(r.error("expected value"));
      base::Status status;
      // The unknown name is tested before `status`, which is still a success when no alternative
      // matched.
      if (!read_alternative(r, **name, out, status)) return std::unexpected(unknown_variant(r, **name));
      if (!status) return status;
      // Called last, once the fields are consumed, to close the object after its single key.
      return r.end_single_key_object();
    }
    default: return std::unexpected(r.error_here("expected value"));
  }
}

// Mirrors read(): the tag is the only key, so each written operation has the shape the reader
// expects.
void Codec<agent::WALOperation>::write(JsonWriter& w, const agent::WALOperation& value) {
  std::visit(
      [&](const auto& fields) {
        using Alternative = std::decay_t<decltype(fields)>;
        w.begin_object();
        w.key(Alternative::tag);
        Codec<Alternative>::write(w, fields);
        w.end_object();
      },
      value);
}

}  // namespace records

namespace agent {

base::Result<WALEntry> read_wal_entry(std::string_view line) { return records::from_text<WALEntry>(line); }

// The line feed marks the entry as complete; WalReader::read_new holds back a line until it is
// there.
std::string wal_entry_line(const WALEntry& entry) { return records::to_compact(entry) + "\n"; }

namespace {

// A line that is not valid UTF-8 or not an entry leaves `highest` unchanged, so one bad line does
// not stop the scan.
void count_line(std::string_view line, std::uint64_t& highest) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!base::is_valid_utf8(line)) return;
  if (auto entry = read_wal_entry(line)) highest = std::max<std::uint64_t>(highest, entry->sequence);
}

}  // namespace

// Takes the maximum, not the last number, so the order of lines does not matter. Text without an
// entry gives 0, and a last line without its line feed still counts.
std::uint64_t highest_wal_sequence(std::string_view log_text) {
  std::uint64_t highest = 0;
  while (!log_text.empty()) {
    auto end = log_text.find('\n');
    count_line(log_text.substr(0, end), highest);
    if (end == std::string_view::npos) break;
    log_text.remove_prefix(end + 1);
  }
  return highest;
}

base::Result<std::uint64_t> scan_wal_file(const std::filesystem::path& path) {
  std::error_code ec;
  // A log that does not exist yet is no failure: it gives 0, the same as an empty one.
  if (!std::filesystem::exists(path, ec)) return std::uint64_t{0};
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail("cannot open {}", path.string());
  std::uint64_t highest = 0;
  std::string line;
  while (std::getline(in, line)) count_line(line, highest);
  // The loop also ends at the normal end of the file, so only bad() tells a read error from that.
  if (in.bad()) return base::fail("cannot read {}", path.string());
  return highest;
}

}  // namespace agent
