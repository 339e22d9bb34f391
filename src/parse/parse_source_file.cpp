// parse_source_file: language choice, the per-thread parser cache, the
// framework-variable scan of the JavaScript family and the walk.
//
// Path form: the indexer passes the stored form ("./src/a.py"), which is
// relative and so passes through display_path unchanged; an absolute path
// under the working directory is shortened to "./" + remainder.
#include "parse/parse_source_file.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <unordered_set>

#include "base/text.h"
#include "parse/attribute_macros.h"
#include "parse/build_configuration.h"
#include "parse/rust_features.h"
#include "parse/c_pieces_ahead.h"
#include "parse/comment_blanking.h"
#include "parse/cfg/flat_tree.h"
#include "parse/cfg/kept_flat_trees.h"
#include "parse/call_rules.h"
#include "parse/config_alternatives.h"
#include "parse/csharp_project_file.h"
#include "parse/go_module_file.h"
#include "parse/go_platform.h"
#include "parse/grammars.h"
#include "parse/haskell_literate.h"
#include "parse/header_language.h"
#include "parse/loop_macro_calls.h"
#include "parse/macro_argument_calls.h"
#include "parse/python_stub.h"
#include "parse/value_macro_uses.h"
#include "parse/cpp_class_scope.h"
#include "parse/macro_namespaces.h"
#include "parse/rust_macro_items.h"
#include "parse/rust_modules.h"
#include "parse/header_macros.h"
#include "parse/macro_functions.h"
#include "parse/namespace_objects.h"
#include "parse/parse_time_limit.h"
#include "parse/python_branch_twins.h"
#include "parse/python_class_second_names.h"
#include "parse/python_rebound_names.h"
#include "parse/python_inner_twins.h"
#include "parse/python_version_branches.h"
#include "parse/bash_source_for_grammar.h"
#include "parse/csharp_preprocessor.h"
#include "parse/rust_macro_traits.h"
#include "parse/scoped_macro_calls.h"
#include "parse/ts_grammar_rewrites.h"
#include "parse/walkers.h"

namespace parser {

void SyntaxTreeDeleter::operator()(TSTree* tree) const {
  cfg::forget_flat_tree(tree);
  ts_tree_delete(tree);
}

ParserCache::~ParserCache() {
  for (TSParser* p : parsers_)
    if (p) ts_parser_delete(p);
}

TSParser* ParserCache::find(Language language) const { return parsers_[static_cast<int>(language)]; }

TSParser* ParserCache::get_or_create(Language language) {
  TSParser*& slot = parsers_[static_cast<int>(language)];
  if (slot) return slot;
  const TSLanguage* grammar = grammar_for(language);
  if (!grammar) return nullptr;
  TSParser* parser = ts_parser_new();
  if (!ts_parser_set_language(parser, grammar)) {
    ts_parser_delete(parser);
    return nullptr;
  }
  slot = parser;
  return slot;
}

void ParserCache::keep_trees(std::size_t most_files, std::size_t most_bytes) {
  kept_trees_ = std::make_unique<KeptSyntaxTrees>(most_files, most_bytes);
}

std::size_t ParserCache::size() const {
  std::size_t n = 0;
  for (TSParser* p : parsers_) n += p != nullptr;
  return n;
}

std::string source_extension(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::size_t slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name)) return {};
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string display_path(const std::filesystem::path& path) {
  std::string text = base::lossy_utf8(path.native());
  if (!text.starts_with('/')) return text;
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) return text;
  std::string base_dir = base::lossy_utf8(cwd.native());
  if (!base_dir.ends_with('/')) base_dir += '/';
  std::string rest;
  if (text + "/" == base_dir) rest.clear();
  else if (text.starts_with(base_dir)) rest = text.substr(base_dir.size());
  else return text;
  while (rest.ends_with('/')) rest.pop_back();
  if (rest.empty() || rest.starts_with("./")) return rest;
  return "./" + rest;
}

namespace {

bool is_identifier_byte(unsigned char c) {
  // Bytes of non-ASCII characters count as identifier characters: letters
  // and digits of other scripts are what occurs before " = " in practice.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c >= 0x80;
}

std::size_t line_count(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (text.back() != '\n') ++lines;
  return lines;
}

ParsedEntity file_entity(std::string name, std::uint64_t end_line) {
  ParsedEntity e;
  e.name = std::move(name);
  e.end_line = end_line;
  e.kind = NodeKind::File;
  return e;
}

}  // namespace

std::unordered_set<std::string> framework_variables(std::string_view source) {
  static constexpr std::array<std::string_view, 13> kPatterns{
      " = new Hono(", " = new Hono <", " = new Hono<", " = Hono(", " = express(",
      " = new express(", " = new Fastify(", " = Fastify(", " = fastify(", " = new Router(",
      " = Router(", " = express.Router(", " = Express("};
  std::unordered_set<std::string> names;
  for (std::string_view pattern : kPatterns) {
    std::size_t from = 0;
    while ((from = source.find(pattern, from)) != std::string_view::npos) {
      std::size_t start = from;
      while (start > 0 && is_identifier_byte(static_cast<unsigned char>(source[start - 1]))) --start;
      if (start < from) names.emplace(source.substr(start, from - start));
      from += pattern.size();
    }
  }
  return names;
}

namespace {

// The text's tree read from the file's kept one, when it has one and the
// tree read holds the old tree's errors, each where the edit moved it, and
// none within or beside the stretch that changed; nullptr otherwise (the
// text is then read from nothing). Near an error the grammar's recovery
// may read a text differently when it starts from an old tree: of 5,050
// edits of Linux's C files (a function put on top, a line put in or taken
// out, a brace put in, a function put at the end) 23 trees read from the
// old one differed from a parse of the text alone, and this test turned
// down all 23, taking 3,543 of the others.
TSTree* parse_from_kept_tree(KeptSyntaxTrees& kept, std::string_view path, Language language, TSParser* parser,
                             std::string_view source, ParseDeadline& deadline) {
  std::optional<KeptSyntaxTrees::Kept> old = kept.take(path, language);
  if (!old) return nullptr;
  const std::vector<SyntaxErrorSpan> old_errors = syntax_error_spans(ts_tree_root_node(old->tree.get()));
  const TSInputEdit edit = edit_between(old->text, source);
  ts_tree_edit(old->tree.get(), &edit);
  TSTree* tree = deadline.parse(parser, old->tree.get(), source);
  if (tree && !same_errors_after_edit(old_errors, syntax_error_spans(ts_tree_root_node(tree)), edit)) {
    ts_tree_delete(tree);
    return nullptr;
  }
  return tree;
}

base::Result<ParsedFile> parse_keeping_tree(ParserCache& cache, const std::filesystem::path& path,
                                            std::string_view source, SyntaxTree* keep,
                                            const BuildConfiguration* configuration,
                                            const RustFeatures* rust_features) {
  // (go.mod is no Go source: its module line is what the graph keeps.)
  if (is_go_module_file(path.native())) return parse_go_module_file(display_path(path), source);
  // (Nor is a .csproj C# source: the usings it opens to its files are.)
  if (is_csharp_project_file(path.native())) return parse_csharp_project_file(display_path(path), source);
  std::string extension = source_extension(path);
  Language language = language_of_source(extension, source);
  if (language == Language::Astro) {
    ParsedFile file;
    file.file_path = display_path(path);
    std::size_t lines = line_count(source);
    file.entities.push_back(file_entity(file.file_path, lines == 0 ? 0 : lines - 1));
    file.language = Language::Astro;
    return file;
  }
  if (language == Language::Unknown) return base::fail("Unsupported language: {}", extension);
  TSParser* parser = cache.get_or_create(language);
  if (!parser) return base::fail("Parser not available for {}", language_name(language));
  if (source.size() > kMaxParsedBytes) return base::fail("File too large to parse");

  // A C file's tests that its own defines settle are read settled, on
  // every tree: whatever the build, it compiles that branch alone.
  std::optional<std::string> settled;
  if (language == Language::C) settled = without_branches_the_file_settles(source);
  if (settled) source = *settled;
  // A configured tree's branches that its build leaves out are read as
  // blank lines: what the graph holds is what that build compiles.
  std::optional<std::string> configured;
  if (configuration && (language == Language::C || language == Language::Cpp))
    configured = without_left_out_branches(source, *configuration);
  if (configured) source = *configured;
  // C and C++ are read with their attribute macros blanked and their loop
  // macros written as loops (same offsets), so the grammar sees the code
  // the macros mean.
  std::optional<std::string> blanked;
  if (language == Language::C || language == Language::Cpp) blanked = c_source_for_grammar(source, language);
  // A literate Haskell file is read as the code it holds (same offsets):
  // its prose read as code gave guards' `otherwise` as functions.
  if (language == Language::Haskell && base::ascii_lower(extension) == "lhs") blanked = haskell_literate_code(source);
  const std::string_view as_written = source;
  // The readers of the file's directives below each blank its comments.
  std::optional<BlankedCommentsReuse> comments_blanked;
  if (language == Language::C || language == Language::Cpp) comments_blanked.emplace(as_written);
  if (blanked) source = *blanked;
  // A file of definition-macro tables has its pieces read beside the
  // parse, for the stretch the walk reads again (see c_pieces_ahead.h).
  std::optional<PiecesReadAhead> ahead;
  if (language == Language::C) ahead.emplace(source);
  // (A grammar whose scanner is slow on some text must not hold the index
  // of a whole tree: the file is left out once its time is up.)
  ParseDeadline deadline(parse_time_limit());
  KeptSyntaxTrees* kept =
      language == Language::C || language == Language::Cpp ? cache.kept_trees() : nullptr;
  const std::string kept_path = kept ? display_path(path) : std::string();
  SyntaxTree tree(kept ? parse_from_kept_tree(*kept, kept_path, language, parser, source, deadline) : nullptr);
  if (!tree && !deadline.expired()) tree.reset(deadline.parse(parser, nullptr, source));
  if (!tree) return base::fail(deadline.expired() ? parse_time_out_message(deadline.limit()) : "Failed to parse file");
  if (kept)
    kept->keep(kept_path, language, source, KeptSyntaxTrees::Tree(ts_tree_copy(tree.get())));
  // TypeScript the grammar cannot read (signatures one a line with no
  // `;`, variance modifiers, escapes in template types) can make the parse
  // fail and lose what follows: read again with it rewritten in place, kept
  // only when that reads with fewer errors.
  if (!blanked) {
    read_typescript_for_grammar(parser, language, source, tree, blanked, deadline);
    read_csharp_for_grammar(parser, language, source, tree, blanked, deadline);
    read_bash_for_grammar(parser, language, source, tree, blanked, deadline);
    read_rust_macro_traits(parser, language, source, tree, blanked, deadline);
    if (blanked) source = *blanked;
  }
  ParsedFile file;
  file.file_path = display_path(path);
  file.language = language;
  TSNode root = ts_tree_root_node(tree.get());
  file.entities.push_back(file_entity(file.file_path, ts_node_end_point(root).row));

  const WalkerTable* table = walker_table(language);
  if (!table) {
    if (keep) *keep = std::move(tree);
    return file;
  }
  // The walk reads the tree through its flat list, made while the tree's
  // nodes are still in cache from parsing; a kept tree keeps the list for
  // the passes that walk it again.
  std::optional<cfg::FlatTree> own_list;
  const cfg::FlatTree& listed = keep ? cfg::keep_flat_tree(tree.get()) : own_list.emplace(root);
  if (keep) *keep = std::move(tree);  // the tree itself stays where it is: root and list remain valid
  std::unordered_set<std::string> variables;
  bool javascript_family =
      language == Language::JavaScript || language == Language::TypeScript || language == Language::Tsx;
  if (javascript_family) variables = framework_variables(source);
  std::unordered_set<std::string> constants, plain_constants;
  const std::unordered_set<std::string>* header_constants =
      language == Language::C && configuration != nullptr && !configuration->header_calling_constants.empty()
          ? &configuration->header_calling_constants
          : nullptr;
  if (language == Language::C) constants = calling_constants(as_written, header_constants ? &plain_constants : nullptr);
  WalkInput input{source, file.file_path, javascript_family ? &variables : nullptr,
                  constants.empty() ? nullptr : &constants, header_constants,
                  plain_constants.empty() ? nullptr : &plain_constants};
  Walk walk(input, WalkOutput{file.entities, file.imports, file.calls, &file.locals, &file.bindings, &file.scoped_imports});
  {
    PiecesReadAhead::Scope taking(ahead ? &*ahead : nullptr);
    walk.run(*table, grammar_for(language), root, &listed);
  }
  ahead.reset();
  if (language == Language::C) {
    take_value_uses(file.calls, file.value_uses, root, source, file.entities, &listed);
    add_scoped_macro_calls(source, file.entities, file.calls, file.value_uses);
  }
  if (language == Language::Cpp) {
    file.macro_namespaces = macro_namespaces(as_written);
    read_using_lines(as_written, file.used_namespaces, file.used_names);
  }
  if (language == Language::Go) file.go_build = go_build_line(source);
  if (language == Language::Rust) {
    file.rust_modules = rust_declared_modules(root, source);
    file.rust_macro_types = rust_macro_named_types(root, source);
    // Items the crate's default build leaves out stay in the graph (a
    // user edits them too); only which twin a call reaches is told.
    if (rust_features != nullptr) mark_rust_default_left_out(root, source, *rust_features, file.entities);
  }
  // The macros of this file that call an argument, for the calls of the
  // files that see them, and the names this file hands to macros, which
  // the macros the file sees may call (macro_argument_calls.h).
  std::string argument_calls;
  // And for C the names the file's macros call, which a call of such a
  // macro in a file that sees it runs.
  std::string body_calls;
  std::string defines_around;  // what the file defines before its includes
  std::string unbuilt;         // a header's includes under switches left unset
  if (language == Language::Cpp) {
    add_macro_classes(as_written, file.entities, file.calls);
    add_macro_methods(as_written, file.entities);
  }
  if (language == Language::C || language == Language::Cpp) {
    std::vector<std::string> calling = argument_calling_macros(as_written, configuration);
    for (std::string& pasting : argument_pasting_macros(as_written, configuration)) calling.push_back(std::move(pasting));
    argument_calls = encode_argument_calls(calling);
    // (The loop macros' calls first: the names a macro taken as a loop by
    // its block alone is handed are read from its call as written.)
    if (language == Language::C) mark_calls_in_macro_arguments(file.calls, source);
    if (language == Language::C && blanked) {
      add_loop_macro_calls(as_written, source, file.entities, file.calls);
      add_macro_argument_calls(file.calls, with_bodied_loop_macros_as_written(as_written, source), file.file_path,
                               calling);
    } else {
      add_macro_argument_calls(file.calls, source, file.file_path, calling);
    }
    // (C++ too: a test's `EXPECT_TRUE(ok)` runs the assertion's
    // functions, which its header's macros call.)
    body_calls = encode_macro_bodies(macro_body_calls(as_written, calling, configuration, language == Language::Cpp));
    // (C++ too: GoogleTest's `TEST` is defined under `#if
    // !GTEST_DONT_DEFINE_TEST`, which a test would define before its
    // include.)
    defines_around = encode_defines_around_includes(defines_around_includes(as_written, configuration));
    // (A header's quoted includes that a build with no `-D` of its
    // switches never reads: one that names no file of the project leaves
    // no gap. A source's own `#ifdef HAVE_CONFIG_H` include stays a gap:
    // its build may well pass the switch and make the file.)
    if (is_c_header_path(file.file_path))
      unbuilt = encode_includes_of_unset_switches(includes_of_unset_switches(as_written));
  }
  if (language == Language::Cpp) {
    // Of a free function the file writes once per branch of a build
    // switch (`#if defined(BT_USE_DOUBLE_PRECISION)` ... `#else`), the
    // twin the switch's default leaves out, for the calls that choose
    // between them (unset_switch_facts).
    std::unordered_set<std::string_view> seen;
    bool twins = false;
    for (const ParsedEntity& e : file.entities)
      if (e.kind == NodeKind::Function && !e.parent && !seen.insert(e.name).second) twins = true;
    std::vector<std::uint64_t> narrow_functions;
    if (twins) {
      const std::vector<std::uint64_t> narrow = left_out_rows(as_written, unset_switch_facts(as_written));
      for (const ParsedEntity& e : file.entities)
        if (e.kind == NodeKind::Function && !e.parent && std::binary_search(narrow.begin(), narrow.end(), e.start_line))
          narrow_functions.push_back(e.start_line);
    }
    std::string names = narrow_functions.empty() ? std::string() : encode_c_file_names({}, {}, narrow_functions);
    // (Last: the readers of the parts before it find theirs from the
    // text's start.)
    std::string objects = encode_namespace_objects(namespace_objects(blank_comments(as_written, CommentStyle::CFamily)));
    for (const std::string* part : {&argument_calls, &body_calls, &defines_around, &unbuilt, &objects})
      if (!part->empty()) names += (names.empty() ? "" : ";") + *part;
    if (!names.empty()) file.entities.front().return_type = std::move(names);
  }
  if (language == Language::C) {
    add_macro_functions(as_written, file.entities, &file.calls);
    // Without a configuration the tree is read as x86-64 Linux's: the
    // lines a 64-bit Linux build leaves out hold the twins a call does not
    // run. (A configured tree's text has them blanked already; an options
    // header's switches say nothing of the word or the host.)
    const bool word_sized = tests_word_size_facts(as_written);
    const bool kconfig = configuration != nullptr && configuration->complete;
    const std::vector<std::uint64_t> narrow = kconfig || !word_sized
                                                  ? std::vector<std::uint64_t>{}
                                                  : left_out_rows(as_written, word_size_facts());
    std::vector<std::uint64_t> narrow_functions;
    for (const ParsedEntity& e : file.entities)
      if (e.kind == NodeKind::Function && !e.parent && std::binary_search(narrow.begin(), narrow.end(), e.start_line))
        narrow_functions.push_back(e.start_line);
    // Of a function written once per branch of a debugging switch the
    // file never defines (nghttp2's `validate_tree` under `#ifdef
    // STREAM_DEP_DEBUG`, sunrpc's `xs_pktdump` under `#ifdef
    // RPC_DEBUG_DATA`), the debugging twin is one no plain build compiles.
    std::unordered_set<std::string_view> seen;
    std::unordered_set<std::string_view> twinned;
    for (const ParsedEntity& e : file.entities)
      if (e.kind == NodeKind::Function && !e.parent && !seen.insert(e.name).second) twinned.insert(e.name);
    if (!twinned.empty() && as_written.find("DEBUG") != std::string_view::npos)
      if (const BuildConfiguration facts = debug_switch_facts(as_written); !facts.host_macros.empty()) {
        const std::vector<std::uint64_t> debugging = left_out_rows(as_written, facts);
        for (const ParsedEntity& e : file.entities)
          if (e.kind == NodeKind::Function && !e.parent && twinned.contains(e.name) &&
              std::binary_search(debugging.begin(), debugging.end(), e.start_line) &&
              std::ranges::find(narrow_functions, e.start_line) == narrow_functions.end())
            narrow_functions.push_back(e.start_line);
      }
    // The file's macros, its inline stand-ins and its narrow twins, for
    // the calls of other files that see them (its FILE node has no type
    // of its own to keep).
    // A configured header's `static` functions that its build compiles by
    // the configuration's word: no source defining the name beside them
    // is built (call_targets: the fallback rule gives way to them).
    std::string built;
    if (configuration && is_c_header_path(file.file_path)) {
      const std::vector<std::uint64_t> decided = decided_rows(as_written, *configuration);
      std::vector<std::string> names;
      for (const ParsedEntity& e : file.entities)
        if (e.kind == NodeKind::Function && !e.parent && e.signature && e.signature->find("static") != std::string::npos &&
            std::binary_search(decided.begin(), decided.end(), e.start_line) &&
            std::find(names.begin(), names.end(), e.name) == names.end())
          names.push_back(e.name);
      built = encode_built_inlines(names);
    }
    // (Last: the readers of the parts before it find theirs from the
    // text's start.)
    std::string dropping = encode_argument_dropping_macros(argument_dropping_macros(as_written));
    if (std::string names = encode_c_file_names(unconditional_macro_names(as_written),
                                                configuration_alternatives(root, source, file.entities, narrow),
                                                narrow_functions);
        !names.empty() || !argument_calls.empty() || !body_calls.empty() || !defines_around.empty() ||
        !built.empty() || !unbuilt.empty() || !dropping.empty()) {
      std::string text = std::move(names);
      for (const std::string* part : {&argument_calls, &body_calls, &defines_around, &built, &unbuilt, &dropping})
        if (!part->empty()) text += (text.empty() ? "" : ";") + *part;
      file.entities.front().return_type = std::move(text);
    }
  }
  // Of a name defined in both branches of a test of the interpreter, the
  // branch that runs holds the definition a call reaches (and of a test it
  // cannot decide, the branch a call lies in); of a name a
  // function's own def or class shares with the module's, the module's is
  // what an import binds. The FILE node keeps the others' rows for the
  // calls of other files.
  if (language == Language::Python && !file.entities.empty() && file.entities.front().kind == NodeKind::File) {
    const std::vector<RowSpan> untaken = python_untaken_branches(root, source);
    file.untaken_imports = python_untaken_imports(root, source, untaken);
    std::string rows = encode_python_untaken(untaken);
    if (std::string rebound = encode_python_rebound(python_rebound_names(root, source, untaken, file.entities));
        !rebound.empty())
      rows += (rows.empty() ? "" : ";") + rebound;
    if (std::string second = encode_python_class_second_names(python_class_second_names(root, source, file.entities));
        !second.empty())
      rows += (rows.empty() ? "" : ";") + second;
    if (std::string inner = encode_python_inner(python_inner_twins(file.entities)); !inner.empty())
      rows += (rows.empty() ? "" : ";") + inner;
    if (std::string twins = encode_python_branch_twins(python_branch_twins(root, file.entities)); !twins.empty())
      rows += (rows.empty() ? "" : ";") + twins;
    if (!rows.empty()) file.entities.front().return_type = std::move(rows);
  }
  if (javascript_family) settle_javascript_aliases(file.entities);
  // Nothing in a stub runs: its decorators and defaults call nothing.
  if (language == Language::Python && is_python_stub_path(file.file_path)) file.calls.clear();
  return file;
}

}  // namespace

base::Result<ParsedFile> parse_source_file(ParserCache& cache, const std::filesystem::path& path,
                                           std::string_view source) {
  return parse_keeping_tree(cache, path, source, nullptr, nullptr, nullptr);
}

base::Result<ParsedFile> parse_source_file(ParserCache& cache, const std::filesystem::path& path,
                                           std::string_view source, SyntaxTree& tree_out,
                                           const BuildConfiguration* configuration,
                                           const RustFeatures* rust_features) {
  tree_out.reset();
  return parse_keeping_tree(cache, path, source, &tree_out, configuration, rust_features);
}

base::Result<ParsedFile> parse_source_file(const std::filesystem::path& path, std::string_view source) {
  thread_local ParserCache cache;
  return parse_source_file(cache, path, source);
}

}  // namespace parser
