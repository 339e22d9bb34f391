// The function summaries kept on disk; see kept_summaries.h.
#include "index/kept_summaries.h"

#include <cstdint>

#include <fmt/format.h>

#include "analysis/taint/taint_patterns.h"
#include "base/atomic_file.h"
#include "base/program_version.h"
#include "index/content_digest.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

// Raised whenever what a summary holds, or how it is made, changes: a file
// of the older form is then parsed again rather than trusted. The program's
// version is part of the header too, for changes nobody raised this for.
constexpr std::uint32_t kFormatVersion = 1;

// The encoder and the decoder both build this line, and the decoder requires it as an exact
// prefix. A change of the format number or of the program version therefore turns away all older
// text at once. The closing newline keeps one version from matching as the start of a longer one.
std::string header() {
  return std::string("cvn kept taint summaries ") + std::to_string(kFormatVersion) + " " + base::kProgramVersion + "\n";
}

// Fields carry no tags: each text and list is preceded by its length, so Reader has to ask for the
// same items in the order they were written.
class Writer {
 public:
  // Seven bits a byte, lowest first, with the high bit set on every byte but the last: 300 becomes
  // 0xAC 0x02, and a value below 128 takes one byte.
  void number(std::uint64_t value) {
    while (value >= 0x80) {
      out.push_back(static_cast<char>((value & 0x7f) | 0x80));
      value >>= 7;
    }
    out.push_back(static_cast<char>(value));
  }
  void text(std::string_view value) {
    number(value.size());
    out.append(value);
  }
  template <typename List>
  void texts(const List& values) {
    number(values.size());
    for (const auto& value : values) text(value);
  }
  std::string out;
};

// Consumes a view of the caller's text from the front, so that text must outlive the reader. After
// a false return the position is somewhere inside the broken item, and the callers here give up on
// the whole text.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  bool number(std::uint64_t& value) {
    value = 0;
    // The shifts run 0, 7, ... 63, so at most ten bytes are taken, enough for 64 bits; a tenth
    // byte that still announces another one fails.
    for (unsigned shift = 0; shift < 64; shift += 7) {
      if (in_.empty()) return false;
      auto byte = static_cast<unsigned char>(in_.front());
      in_.remove_prefix(1);
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  // A count of items, each at least one byte long: a count the rest of the
  // text cannot hold is a broken file, not a reason to reserve gigabytes.
  bool count(std::size_t& value) {
    std::uint64_t read = 0;
    if (!number(read) || read > in_.size()) return false;
    value = static_cast<std::size_t>(read);
    return true;
  }
  bool text(std::string& value) {
    std::size_t size = 0;
    // The length has been checked against the bytes left, which keeps remove_prefix within the
    // view.
    if (!count(size)) return false;
    value.assign(in_.substr(0, size));
    in_.remove_prefix(size);
    return true;
  }
  // A sink kind, as the built-in text it names (summaries hold views of
  // those texts).
  bool kind(std::string_view& value) {
    std::string read;
    if (!text(read)) return false;
    for (const taint::SinkPattern& row : taint::sink_patterns())
      if (row.kind == read) {
        // The table's own view is handed out, because `read` is destroyed on return and a view of
        // it would dangle.
        value = row.kind;
        return true;
      }
    return false;
  }
  bool done() const { return in_.empty(); }

 private:
  std::string_view in_;
};

// The order of the fields here is the format. read_summary mirrors it step by step, so the two
// change together, along with kFormatVersion.
void write_summary(Writer& out, const taint::FunctionSummary& summary) {
  out.text(summary.id);
  out.text(summary.name);
  out.texts(summary.params);
  out.number(summary.param_sinks.size());
  for (const auto& [index, kind] : summary.param_sinks) {
    out.number(index);
    out.text(kind);
  }
  out.texts(summary.local_kinds);
  out.texts(summary.tainted);
  out.number(summary.calls.size());
  for (const taint::SummaryCall& call : summary.calls) {
    out.text(call.callee);
    out.texts(call.arguments);
  }
}

bool read_texts(Reader& in, std::vector<std::string>& values) {
  std::size_t size = 0;
  if (!in.count(size)) return false;
  values.resize(size);
  for (std::string& value : values)
    if (!in.text(value)) return false;
  return true;
}

// Fills `summary` in place and may leave it half filled on false; decode_summaries then drops
// everything read so far.
bool read_summary(Reader& in, taint::FunctionSummary& summary) {
  std::size_t size = 0;
  if (!in.text(summary.id) || !in.text(summary.name) || !read_texts(in, summary.params) || !in.count(size))
    return false;
  summary.param_sinks.resize(size);
  for (auto& [index, kind] : summary.param_sinks)
    if (!in.number(index) || !in.kind(kind)) return false;
  if (!in.count(size)) return false;
  summary.local_kinds.resize(size);
  for (std::string_view& kind : summary.local_kinds)
    if (!in.kind(kind)) return false;
  if (!in.count(size)) return false;
  // Names are inserted one at a time instead of into resized slots, so each is read into a local
  // and moved in.
  for (std::size_t i = 0; i < size; ++i) {
    std::string name;
    if (!in.text(name)) return false;
    summary.tainted.insert(std::move(name));
  }
  if (!in.count(size)) return false;
  summary.calls.resize(size);
  for (taint::SummaryCall& call : summary.calls)
    if (!in.text(call.callee) || !read_texts(in, call.arguments)) return false;
  return true;
}

}  // namespace

// The suffix is appended to the file name, extension included: "graph.db" gives
// "graph.db.taint-summaries" in the same folder.
fs::path kept_summaries_path(const fs::path& database_file) {
  fs::path file = database_file;
  file += ".taint-summaries";
  return file;
}

// Files go out in the map's key order. An unknown digest is written as an empty text and comes
// back empty.
std::string encode_summaries(const SummarisedFiles& files) {
  Writer out;
  out.out = header();
  out.number(files.size());
  for (const auto& [key, file] : files) {
    out.text(key);
    out.text(file.digest);
    out.number(file.summaries.size());
    for (const taint::FunctionSummary& summary : file.summaries) write_summary(out, summary);
  }
  // A member of a local is not moved implicitly on return, so without std::move the whole text
  // would be copied.
  return std::move(out.out);
}

// All or nothing: one unreadable item discards every file, so a caller never gets a partial map.
std::optional<SummarisedFiles> decode_summaries(std::string_view text) {
  const std::string expected = header();
  if (!text.starts_with(expected)) return std::nullopt;
  Reader in(text.substr(expected.size()));
  std::size_t count = 0;
  if (!in.count(count)) return std::nullopt;
  SummarisedFiles files;
  for (std::size_t i = 0; i < count; ++i) {
    std::string key;
    SummarisedFile file;
    std::size_t summaries = 0;
    if (!in.text(key) || !in.text(file.digest) || !in.count(summaries)) return std::nullopt;
    file.summaries.resize(summaries);
    for (taint::FunctionSummary& summary : file.summaries)
      if (!read_summary(in, summary)) return std::nullopt;
    // If a key occurs twice, the later entry wins.
    files.insert_or_assign(std::move(key), std::move(file));
  }
  // Bytes left after the last announced file also make the text invalid.
  if (!in.done()) return std::nullopt;
  return files;
}

namespace {

constexpr base::AtomicWriteOptions kBesideTheGraph{.mode = fs::perms::owner_read | fs::perms::owner_write,
                                                   // Beside the graph, in the folder opening it made: one
                                                   // that is gone was removed while this process ran, and
                                                   // is not made again.
                                                   .create_parents = false,
                                                   .sync_folder = false};

// Numbered apart from kFormatVersion. The mark is tied to one summaries file by the digest it
// stores.
constexpr std::string_view kMarkHeader = "cvn settled taint edges 1\n";

}  // namespace

// The digest is taken from the same text that was written, so load_kept_summaries gets the same
// value from an unchanged file.
base::Result<std::string> save_kept_summaries(const fs::path& file, const SummarisedFiles& files) {
  const std::string text = encode_summaries(files);
  if (auto written = base::write_file_atomically(file, text, kBesideTheGraph); !written)
    return std::unexpected(written.error());
  return blake3_hex(text);
}

std::optional<SummarisedFiles> load_kept_summaries(const fs::path& file, std::string* digest) {
  auto text = base::read_file_within(file, std::nullopt);
  if (!text) return std::nullopt;
  auto decoded = decode_summaries(*text);
  // Set only when decoding succeeded; otherwise the caller's string keeps its old value.
  if (decoded && digest != nullptr) *digest = blake3_hex(*text);
  return decoded;
}

fs::path settled_mark_path(const fs::path& summaries_file) {
  fs::path file = summaries_file;
  file += ".settled";
  return file;
}

// Header, stamp and digest take one line each. The loader splits at newlines, so neither value may
// contain one or be empty.
base::Status save_settled_mark(const fs::path& file, const SettledMark& mark) {
  return base::write_file_atomically(
      file, fmt::format("{}{}\n{}\n", kMarkHeader, mark.graph_stamp, mark.summaries_digest), kBesideTheGraph);
}

std::optional<SettledMark> load_settled_mark(const fs::path& file) {
  auto text = base::read_file_within(file, std::nullopt);
  if (!text || !text->starts_with(kMarkHeader)) return std::nullopt;
  std::string_view rest = std::string_view(*text).substr(kMarkHeader.size());
  const std::size_t first = rest.find('\n');
  // Position 0 would mean an empty stamp, which is refused like a missing line end.
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  const std::string_view digest = rest.substr(first + 1);
  // The rest must be one non-empty line with its newline last. For "s1\nab\n" the digest part is
  // "ab\n", whose only newline is at 2, its size less one, so "ab" is accepted; a cut-off or
  // additional line is not.
  if (digest.size() < 2 || digest.back() != '\n' || digest.find('\n') != digest.size() - 1) return std::nullopt;
  return SettledMark{.graph_stamp = std::string(rest.substr(0, first)),
                     .summaries_digest = std::string(digest.substr(0, digest.size() - 1))};
}

}  // namespace indexing
