// The stored form of the structure cache (`.cvn/structure.json`): every
// cached source file with its size, modification time, language and
// content digest, the directory tree, and per-file symbol signatures; and,
// in a file of their own beside it (`.cvn/skipped_for_size.json`, a map of
// stored form to record), the files the size limit, the parse time bound
// or their bytes left out (the file kept its first name).
//
// Only the form lives here; when to scan, persist or rescan, and how the
// values are computed, is the indexing pipeline's. Maps are ordered, so a
// written document is the same text for the same cache (readers take keys
// in any order). The namespace is `indexing`: `index` is taken by a C
// library function.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace indexing {

// A document with another version is read but not used: the tree is
// scanned again and written back with this version.
inline constexpr std::uint32_t current_cache_version = 1;

struct FileMeta {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // whole seconds since the Unix epoch
  std::string language;        // a `Language` name such as "Python"
  bool is_indexed = false;
  std::uint64_t content_hash = 0;  // 0: none recorded, judge by size and time
};

// Why a file was left out of the graph, as stored: "size" (over the size
// limit; a record without a reason is one of these), "parse_time" (its
// parse ran out of time) or "not_text" (not UTF-8 text).
inline constexpr std::string_view kSkippedForSize = "size";
inline constexpr std::string_view kSkippedForParseTime = "parse_time";
inline constexpr std::string_view kSkippedNotText = "not_text";

// A file left out of the graph, with the size and time it had then: it is
// not offered to the indexer again until either changes (or the limit that
// left it out rises).
struct SkippedFile {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // whole seconds since the Unix epoch
  std::string reason;          // one of the kSkipped... texts; empty: size
  // For "parse_time": the bound in milliseconds its parse ran out of, and
  // the digest of the bytes that took so long (0: none recorded).
  std::uint64_t parse_limit_ms = 0;
  std::uint64_t content_hash = 0;
  friend bool operator==(const SkippedFile&, const SkippedFile&) = default;
};

struct DirEntry {
  std::string name;
  std::vector<std::string> files;  // final components, in walk order
  std::vector<std::string> dirs;
  std::uint64_t file_count = 0;
};

// One symbol's signature, stored as the two-element array [name, number].
// The number is only ever compared with a later one for the same name.
struct SymbolSignature {
  std::string name;
  std::uint64_t signature = 0;
  friend bool operator==(const SymbolSignature&, const SymbolSignature&) = default;
};

struct CacheData {
  std::uint32_t version = current_cache_version;
  std::string root;
  std::uint64_t scanned_at = 0;  // whole seconds since the Unix epoch
  std::map<std::string, FileMeta> files;
  std::map<std::string, DirEntry> tree;  // "." is the root directory
  std::map<std::string, std::vector<SymbolSignature>> signatures;
};

using SkippedFiles = std::map<std::string, SkippedFile>;

// The whole text of `structure.json` in; the cache or the reader's error out.
base::Result<CacheData> read_cache_data(std::string_view text);
// The document as stored: pretty layout, no final line feed.
std::string cache_data_text(const CacheData& cache);
base::Result<SkippedFiles> read_skipped_files(std::string_view text);
std::string skipped_files_text(const SkippedFiles& skipped);

}  // namespace indexing

template <>
struct records::RecordSchema<indexing::FileMeta> {
  static constexpr std::string_view name = "FileMeta";
  static auto fields() {
    using R = indexing::FileMeta;
    return std::make_tuple(field("path", &R::path), field("size", &R::size), field("modified", &R::modified),
                           field("language", &R::language), field("is_indexed", &R::is_indexed),
                           field("content_hash", &R::content_hash).defaulted());
  }
};

template <>
struct records::RecordSchema<indexing::SkippedFile> {
  static constexpr std::string_view name = "SkippedFile";
  static auto fields() {
    using R = indexing::SkippedFile;
    return std::make_tuple(field("size", &R::size), field("modified", &R::modified),
                           field("reason", &R::reason).defaulted(),
                           field("parse_limit_ms", &R::parse_limit_ms).defaulted(),
                           field("content_hash", &R::content_hash).defaulted());
  }
};

template <>
struct records::RecordSchema<indexing::DirEntry> {
  static constexpr std::string_view name = "DirEntry";
  static auto fields() {
    using R = indexing::DirEntry;
    return std::make_tuple(field("name", &R::name), field("files", &R::files), field("dirs", &R::dirs),
                           field("file_count", &R::file_count));
  }
};

template <>
struct records::RecordSchema<indexing::CacheData> {
  static constexpr std::string_view name = "CacheData";
  static auto fields() {
    using R = indexing::CacheData;
    return std::make_tuple(field("version", &R::version), field("root", &R::root),
                           field("scanned_at", &R::scanned_at), field("files", &R::files), field("tree", &R::tree),
                           field("signatures", &R::signatures).defaulted());
  }
};

// A signature pair is a fixed-size tuple, not a record: it has no object
// form, and its errors speak of "a tuple of size 2".
template <>
struct records::Codec<indexing::SymbolSignature> {
  static constexpr std::string_view expected() { return "a tuple of size 2"; }
  static base::Status read(JsonReader& r, indexing::SymbolSignature& out) {
    if (r.peek() != TokenKind::Array) return detail::invalid_type(r, expected());
    if (auto ok = r.begin_array(); !ok) return ok;
    if (auto ok = element(r, 0, out.name); !ok) return ok;
    if (auto ok = element(r, 1, out.signature); !ok) return ok;
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (*more) return std::unexpected(r.error("trailing characters"));
    r.end_container();
    return {};
  }
  static void write(JsonWriter& w, const indexing::SymbolSignature& v) {
    w.begin_array();
    w.string_value(v.name);
    w.unsigned_value(v.signature);
    w.end_array();
  }

 private:
  template <typename Member>
  static base::Status element(JsonReader& r, size_t index, Member& member) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::unexpected(r.error(fmt::format("invalid length {}, expected {}", index, expected())));
    return Codec<Member>::read(r, member);
  }
};
