// Finding configuration and environment reads; see config_resolver.h.
#include "analysis/config/config_resolver.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <unordered_set>
#include <vector>

#include "analysis/config/env_accesses.h"
#include "analysis/config/read_patterns.h"
#include "base/text.h"
#include "parse/comment_blanking.h"
#include "parse/enclosing_entity.h"

namespace config_resolver {
namespace {

struct ConfigRead {
  std::string name;
  std::uint64_t line = 0;  // one-based
  bool is_config = false;
};

// A configuration pattern followed by "(" matched a method call
// (settings.get(...)), not an attribute read.
bool is_method_call(const ReadPattern& pattern, std::string_view line, std::size_t match_end) {
  return pattern.is_config && match_end < line.size() && line[match_end] == '(';
}

// The comment syntax of the languages whose reads are read as code (a
// comment's or a string's `os.environ["X"]` is none). Rust is left out: its
// lifetimes' lone quotes read as strings to a scan that knows no grammar.
std::optional<parser::CommentStyle> code_style(std::string_view file_path) {
  const std::size_t dot = file_path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string extension = base::ascii_lower(file_path.substr(dot + 1));
  if (extension == "py") return parser::CommentStyle::Python;
  for (const char* c_family : {"js", "ts", "jsx", "tsx", "mjs", "cjs", "go", "java", "cs", "c", "h", "cc", "hh", "cpp",
                               "cxx", "hpp", "hxx", "swift", "dart", "sc", "scala", "zig"})
    if (extension == c_family) return parser::CommentStyle::CFamily;
  return std::nullopt;
}

// The languages whose environment reads are read as code by env_accesses
// (which also follows os under another name, a membership test and an
// argument on the next line), in place of their line patterns.
enum class EnvReader { None, Python, JavaScript };

EnvReader env_reader(std::string_view file_path) {
  const std::size_t dot = file_path.rfind('.');
  if (dot == std::string_view::npos) return EnvReader::None;
  const std::string extension = base::ascii_lower(file_path.substr(dot + 1));
  if (extension == "py") return EnvReader::Python;
  for (const char* javascript : {"js", "ts", "jsx", "tsx", "mjs", "cjs"})
    if (extension == javascript) return EnvReader::JavaScript;
  return EnvReader::None;
}

std::vector<ConfigRead> find_reads(std::string_view file_path, std::string_view source) {
  // Only the patterns whose required text occurs in the file can match, and
  // only on lines holding it; most files have none at all. The required
  // texts are ASCII, which the repair below keeps byte for byte, so looking
  // in the text as given answers for a repaired line too.
  std::vector<const ReadPattern*> patterns = patterns_for(file_path);
  std::erase_if(patterns, [source](const ReadPattern* p) { return source.find(p->required) == std::string_view::npos; });
  const EnvReader reader = env_reader(file_path);
  std::erase_if(patterns, [reader](const ReadPattern* p) {
    return (reader == EnvReader::Python && !p->is_config) ||
           (reader == EnvReader::JavaScript && p->required.starts_with("process.env"));
  });
  std::vector<ConfigRead> reads;
  const auto mentions = [source](std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [source](std::string_view word) { return source.find(word) != std::string_view::npos; });
  };
  std::vector<EnvAccess> accesses;
  if (reader == EnvReader::Python && mentions({"environ", "getenv", "putenv", "unsetenv"}))
    accesses = python_env_accesses(source);
  else if (reader == EnvReader::JavaScript && mentions({"process"}))
    accesses = javascript_env_accesses(source);
  // A set or an unset ties the code to the variable as a read does.
  for (EnvAccess& access : accesses) reads.push_back({std::move(access.name), access.line, false});
  if (patterns.empty()) return reads;
  // A valid text has only valid lines: a line break never sits inside a
  // character.
  const bool valid_text = base::is_valid_utf8(source);
  std::optional<parser::CodeView> code;
  if (const auto style = code_style(file_path)) code.emplace(source, *style);
  // The scan reads the text with its comments blanked (same offsets).
  const std::string_view scanned = code ? std::string_view(code->text()) : source;
  std::uint64_t number = 0;
  for (std::string_view raw_line : base::split_lines(scanned)) {
    ++number;
    std::string repaired;
    std::string_view line = raw_line;
    bool checked = valid_text;
    for (const ReadPattern* pattern : patterns) {
      if (raw_line.find(pattern->required) == std::string_view::npos) continue;
      // The expressions match valid UTF-8 only; a stray byte should not
      // hide the reads around it.
      if (!checked) {
        if (!base::is_valid_utf8(line)) line = repaired = base::lossy_utf8(raw_line);
        checked = true;
      }
      for (const base::RegexMatch& match : pattern->regex.find_all(line)) {
        if (is_method_call(*pattern, line, match.end())) continue;
        // (A repaired line keeps the offsets of the ASCII text before the
        // first stray byte only: check code there alone.)
        if (code && repaired.empty() &&
            !code->is_code(static_cast<std::size_t>(raw_line.data() - scanned.data()) + match.begin()))
          continue;
        reads.push_back({std::string(match.group(1)), number, pattern->is_config});
      }
    }
  }
  // In the order of the file, as the line scan alone gave them.
  std::stable_sort(reads.begin(), reads.end(), [](const ConfigRead& a, const ConfigRead& b) { return a.line < b.line; });
  return reads;
}

parser::CodeNode read_target_node(std::string id, const ConfigRead& read, std::string_view file_path) {
  parser::CodeNode node;
  node.id = std::move(id);
  node.name = read.name;
  node.node_type = read.is_config ? "configkey" : "envvar";
  node.file_path = std::string(file_path);
  // The file's first read of the name, one-based like the other passes'
  // nodes: the node is the whole project's, but the path and line it
  // shows are those of the file that wrote it last, together.
  node.start_line = node.end_line = read.line;
  return node;
}

parser::CodeEdge read_edge(const std::string& source, const std::string& target, const ConfigRead& read,
                           parser::EdgeRelation relation) {
  return {source, target, read.name, read.line, relation};
}

}  // namespace

void add_edge_once(std::vector<parser::CodeEdge>& edges, EmittedEdges& emitted, parser::CodeEdge edge) {
  if (!emitted.emplace(edge.source, edge.target, parser::edge_relation_name(edge.relation)).second) return;
  edges.push_back(std::move(edge));
}

ConfigReads resolve_config_reads(std::string_view file_path, std::string_view source,
                                 const parser::ParsedFile& parsed) {
  ConfigReads result;
  std::unordered_set<std::string> emitted_nodes;
  EmittedEdges emitted_edges;
  for (const ConfigRead& read : find_reads(file_path, source)) {
    const std::string source_id =
        graph::enclosing_entity_id(file_path, parsed.entities, read.line, graph::LineSpan::through_end);
    const std::string target_id = (read.is_config ? "config:" : "env:") + read.name;
    if (emitted_nodes.insert(target_id).second)
      result.nodes.push_back(read_target_node(target_id, read, file_path));
    add_edge_once(result.edges, emitted_edges,
                  read_edge(source_id, target_id, read,
                            read.is_config ? parser::EdgeRelation::ReadsConfig : parser::EdgeRelation::ReadsEnvVar));
    if (secret_name_pattern().is_match(read.name))
      add_edge_once(result.edges, emitted_edges,
                    read_edge(source_id, target_id, read, parser::EdgeRelation::ReferencesSecret));
  }
  return result;
}

}  // namespace config_resolver
