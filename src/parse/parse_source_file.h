// The one entry of the parser: a file path and its text in, the file's
// ParsedFile (entities, imports, calls) out.
//
// Threads: a ParserCache belongs to one thread. The overload without a cache
// uses the calling thread's own (thread_local), so a worker pays for parser
// construction once per language.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include <tree_sitter/api.h>

#include "base/error.h"
#include "parse/code_records.h"
#include "parse/kept_syntax_trees.h"

namespace parser {

// One tree-sitter parser per language, created on first use and kept.
class ParserCache {
 public:
  ParserCache() = default;
  ParserCache(const ParserCache&) = delete;
  ParserCache& operator=(const ParserCache&) = delete;
  ~ParserCache();

  // The cached parser for `language`, or nullptr when none was made yet.
  TSParser* find(Language language) const;
  // The cached parser, created when missing; nullptr when the runtime refuses
  // the grammar (nothing is cached then).
  TSParser* get_or_create(Language language);
  std::size_t size() const;

  // From now on the C and C++ trees this cache's parses read are kept, the
  // latest `most_files` of texts of at most `most_bytes` in all, and a
  // file's next parse starts from its kept tree (kept_syntax_trees.h).
  void keep_trees(std::size_t most_files, std::size_t most_bytes);
  KeptSyntaxTrees* kept_trees() const { return kept_trees_.get(); }

 private:
  TSParser* parsers_[static_cast<int>(Language::Unknown) + 1] = {};
  std::unique_ptr<KeptSyntaxTrees> kept_trees_;
};

// Texts larger than this cannot be addressed by the runtime's 32-bit offsets.
inline constexpr std::size_t kMaxParsedBytes = 0xFFFFFFFFu;

// A parse that runs past parse_time_limit() (parse_time_limit.h) fails
// with its own message, which is_parse_time_out tells apart.
base::Result<ParsedFile> parse_source_file(ParserCache& cache, const std::filesystem::path& path,
                                           std::string_view source);

// Also drops the flat list kept with a tree parse_source_file handed back.
struct SyntaxTreeDeleter {
  void operator()(TSTree* tree) const;
};
using SyntaxTree = std::unique_ptr<TSTree, SyntaxTreeDeleter>;

struct BuildConfiguration;
struct RustFeatures;

// The same, also handing back the syntax tree the result was read from (left
// empty for Astro), so the per-file passes can walk it instead of parsing
// the text again. The flat list the walk read is kept with the tree
// (cfg::kept_flat_tree) until the tree is deleted. With a `configuration`
// (a configured C tree's, build_configuration.h), a C or C++ file is read
// with the branches that build leaves out blanked; the tree's offsets are
// still the source's. With `rust_features` (its crate's, rust_features.h),
// a Rust file's items its default build leaves out are marked as such
// (kept, never blanked).
base::Result<ParsedFile> parse_source_file(ParserCache& cache, const std::filesystem::path& path,
                                           std::string_view source, SyntaxTree& tree_out,
                                           const BuildConfiguration* configuration = nullptr,
                                           const RustFeatures* rust_features = nullptr);
base::Result<ParsedFile> parse_source_file(const std::filesystem::path& path, std::string_view source);

// The extension used for the language choice ("" when the name has none).
std::string source_extension(const std::filesystem::path& path);

// The path as stored in ParsedFile::file_path.
std::string display_path(const std::filesystem::path& path);

// Identifiers assigned an HTTP framework application or router
// ("const app = new Hono()" gives app).
std::unordered_set<std::string> framework_variables(std::string_view source);

}  // namespace parser
