// The one walker algorithm shared by every language, driven by a table per
// language: which node kinds produce something, which field each of them
// requires, and the handler that reads the node (handlers are shared where
// languages agree). The walk is pre-order (parents before children, siblings
// in source order) over an explicit stack, so nesting depth never grows the
// call stack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/cfg/flat_tree.h"
#include "parse/code_records.h"

namespace parser {

class Walk;

// Reads one node; by default the walker then walks its children with the
// same scope, unless the handler pushed its own frames (Walk::handled).
using NodeHandler = void (*)(Walk& walk, TSNode node);

struct KindRule {
  std::string_view kind;
  std::string_view required_field;  // empty: none
  NodeHandler handler = nullptr;
};

struct WalkerTable {
  std::vector<KindRule> rules;
  // Every further node kind and field name the handlers read; the
  // conformance test checks all of them against the pinned grammars.
  std::vector<std::string_view> kinds_read;
  std::vector<std::string_view> fields_read;
  // Names that only some grammars served by the table have (TypeScript's
  // type_identifier and implements_clause, for example): each must exist in
  // at least one of them.
  std::vector<std::string_view> dialect_kinds;
  std::vector<std::string_view> dialect_fields;
};

// The contexts in force at a node. Most languages track one, the name of the
// innermost enclosing scope (the parent of entities and the caller of calls).
// Rust tracks two more: the enclosing function, which is the caller even
// where the parent is an impl block's type, and the impl's self type, which
// names the target of self. and Self:: calls.
struct Contexts {
  std::optional<std::string> scope;
  std::optional<std::string> function;
  std::optional<std::string> self_type;
  bool operator==(const Contexts&) const = default;
};

struct WalkInput {
  std::string_view source;
  std::string_view display_path;
  const std::unordered_set<std::string>* framework_variables = nullptr;
  // C: the constants of capitals the file defines whose body calls a
  // function (calling_constants), read as values like names of lower case.
  const std::unordered_set<std::string>* calling_constants = nullptr;
  // C on a configured tree: the names of capitals its headers define so
  // (BuildConfiguration::header_calling_constants), read as values too but
  // where the file's own constants of capitals that call nothing
  // (`plain_constants`) bear the name.
  const std::unordered_set<std::string>* header_calling_constants = nullptr;
  const std::unordered_set<std::string>* plain_constants = nullptr;
};

struct WalkOutput {
  std::vector<ParsedEntity>& entities;
  std::vector<std::string>& imports;
  std::vector<ParsedCall>& calls;
  // Where the names bound by variables and the bindings of require()
  // assignments go; none: not collected.
  std::vector<ParsedLocal>* locals = nullptr;
  std::vector<ImportBinding>* bindings = nullptr;
  // Where imports made inside functions go; none: with the file's own.
  std::vector<ScopedImport>* scoped_imports = nullptr;
};

class Walk {
 public:
  Walk(const WalkInput& input, WalkOutput output) : input_(input), out_(output) {}

  std::string_view source() const { return input_.source; }
  const WalkInput& input() const { return input_; }
  WalkOutput& out() { return out_; }
  // Appends a call of the current walk, its callee text bounded (see
  // bounded_callee.h): every walker records its calls through here.
  void add_call(ParsedCall call);

  // The contexts (and the scope among them) in force at the node being
  // handled.
  const Contexts& contexts() const { return scopes_[current_scope_]; }
  const std::optional<std::string>& scope() const { return contexts().scope; }
  // The caller text: the enclosing function when tracked, else the scope,
  // else the display path at top level.
  std::string caller() const;

  // Handlers that change the descent say so: walk the node's children with a
  // new scope, or hand the walker specific nodes (in source order) to walk.
  void walk_children_with_scope(TSNode node, std::string scope);
  void walk_children_with_contexts(TSNode node, Contexts contexts);
  void walk_nodes(const std::vector<TSNode>& nodes, std::optional<std::string> scope);
  void walk_nodes_with(const std::vector<TSNode>& nodes, NodeHandler handler);
  // Hands the walker a node sequence in source order, each node walked in
  // the current scope or in the one it names; nodes of another tree (see
  // keep_tree) may stand among the node's own children.
  struct ScopedNode {
    TSNode node;
    std::optional<std::string> scope;  // none: the current scope
    NodeHandler handler = nullptr;     // none: the table's
  };
  void walk_sequence(const std::vector<ScopedNode>& nodes);
  // A tree a handler parsed (part of the file read again) whose nodes it
  // hands the walker: kept until the walk is over.
  void keep_tree(TSTree* tree) { kept_trees_.emplace_back(tree); }
  void skip_children() { handled_ = true; }
  // Reads `node` again once the whole tree is walked, with the contexts in
  // force now: for what only the node's body, walked after its handler,
  // says (a def's returns of its own locals).
  // `tag` is the handler's to read back (after_walk_tag) when it runs.
  void after_walk(NodeHandler handler, TSNode node, std::size_t tag = 0) {
    after_walk_.push_back({node, current_scope_, handler, kUnlisted, kUnlisted, tag});
  }
  std::size_t after_walk_tag() const { return after_walk_tag_; }
  // Once the tree is walked: the positions in the output of the locals
  // and entities of a name, in order (built on first use, so that reads
  // after the walk pass over each list once, not once per definition).
  const std::vector<std::size_t>& locals_named(const std::string& name);
  const std::vector<std::size_t>& entities_named(const std::string& name);

  // Appends the siblings before `node` under its parent, in order, when
  // `node` is the node being handled and the walk listed it among its
  // parent's children; false (nothing appended) otherwise.
  bool siblings_before(TSNode node, std::vector<TSNode>& out) const;

  // The node's parent, as ts_node_parent gives it. The runtime finds a
  // parent by descending from the root, so a handler asking it at every
  // link of a chain 20,000 calls deep paid for the chain's square; the
  // walk's list answers for the node being handled and, asked again with
  // the answer, for each ancestor in turn. Other nodes ask the runtime.
  TSNode parent(TSNode node);
  // The node itself or its nearest ancestor of a kind `stops` accepts (a
  // null node when none does), by parent() from `node` up: each list entry
  // keeps its answer, so the identifiers of a deep chain climb it once in
  // all rather than once each. One walk asks with one `stops`.
  TSNode enclosing(TSNode node, bool (*stops)(std::string_view kind));

  // The node's text without its spaces, tabs and line breaks (see
  // base::without_spaces). A call's function holds the call inside it, and
  // the walk meets the outer call first: the text made for a long one is
  // kept, and a node inside it that begins where it does (the next call
  // in) is served by cutting it, so the links of a chain are read once in
  // all rather than once per call.
  std::string text_without_spaces(TSNode node);

  // Records every name the binding target `target` introduces (see
  // collect_bound_names) as a local of the current caller, at `at`'s line.
  void bind_locals(TSNode target, TSNode at);
  void bind_local(std::string name, TSNode at, std::string type = {}, bool const_object = false, bool pointer = false);

  // A fact of the whole file a handler reads once, kept under `key` for the
  // rest of the walk: `make()` makes it on the first ask, so a count over
  // the tree is not made again at every node that needs it.
  template <typename T, typename Make>
  const T& per_file(const std::string& key, Make make) {
    std::shared_ptr<void>& slot = per_file_[key];
    if (!slot) slot = std::make_shared<T>(make());
    return *static_cast<const T*>(slot.get());
  }

  // Nodes whose import was already recorded (an import or require call site
  // gives its module path once even when the walk meets it twice).
  std::unordered_set<const void*>& recorded_imports() { return recorded_imports_; }

  // The names a scope of locals binds, each with the byte it is first
  // bound at, read once per scope of this walk by `collect` (a walker's
  // reading of its language's bindings): every name the scope reads asks.
  using ScopeBindings = std::unordered_map<std::string, std::uint32_t>;
  const ScopeBindings& scope_bindings(TSNode scope, void (*collect)(TSNode, std::string_view, ScopeBindings&));
  // The same, read from the walk's flat list by `collect_listed` when the
  // scope is an ancestor of the node being handled there (a scope of a
  // tree read again, or one the list does not hold, is read by `collect`):
  // the runtime's tree cursor costs more than the list for every node of
  // every scope.
  using ListedCollect = void (*)(const cfg::FlatTree& list, cfg::FlatTree::Index scope, std::string_view source,
                                 ScopeBindings& out);
  const ScopeBindings& scope_bindings(TSNode scope, void (*collect)(TSNode, std::string_view, ScopeBindings&),
                                      ListedCollect collect_listed);

  // `listed`, when given, is the flat list of the tree under `root`: the
  // walk then lists children from it rather than from the tree.
  void run(const WalkerTable& table, const TSLanguage* grammar, TSNode root,
           const cfg::FlatTree* listed = nullptr);

 private:
  using Index = cfg::FlatTree::Index;
  static constexpr Index kUnlisted = cfg::FlatTree::kNone;
  struct Frame {
    TSNode node;
    std::uint32_t scope;
    NodeHandler forced = nullptr;  // handler chosen by a parent, bypassing the table
    Index listed = kUnlisted;      // the node's entry in the flat list, when known
    Index parent = kUnlisted;      // its parent's entry, when known
    std::size_t tag = 0;           // an after-walk handler's own
  };
  void push_children(const Frame& frame);
  // The list entry of a node handed over by a handler: the node being
  // handled or one of its children (kUnlisted otherwise, or without a list).
  Index entry_of(TSNode node) const;
  std::uint32_t add_scope(Contexts contexts);

  const WalkInput& input_;
  WalkOutput out_;
  std::vector<Contexts> scopes_{Contexts{}};
  std::uint32_t current_scope_ = 0;
  std::vector<Frame> stack_;
  std::vector<Frame> pending_;  // frames a handler asked for, in source order
  std::vector<Frame> after_walk_;  // read again at the end, in order
  std::size_t after_walk_tag_ = 0;
  std::unordered_map<std::string, std::vector<std::size_t>> locals_by_name_, entities_by_name_;
  std::size_t locals_indexed_ = 0, entities_indexed_ = 0;
  std::vector<TSNode> children_;
  std::vector<Index> listed_children_;
  const cfg::FlatTree* listed_ = nullptr;
  Index current_ = kUnlisted;  // the list entry of the node being handled
  Index current_parent_ = kUnlisted;  // and of its parent
  // The parent entry of every list entry (made on the first parent() of a
  // walk), and the entry parent() last answered with.
  std::vector<Index> parents_;
  Index last_parent_ = kUnlisted;
  // enclosing()'s answer by list entry (kUnlisted: not known yet; the
  // list's size: none), for the `stops` it was asked with.
  std::vector<Index> enclosing_;
  bool (*enclosing_stops_)(std::string_view) = nullptr;
  // The last long text text_without_spaces() made, and the bytes it spans.
  struct SpacelessText {
    std::uint32_t start = 0, end = 0;
    std::string text;
  };
  SpacelessText spaceless_;
  // The list entry of a node parent() can answer for.
  Index entry_for(TSNode node) const;
  void list_parents();
  TSTreeCursor cursor_{};
  bool handled_ = false;
  std::unordered_set<const void*> recorded_imports_;
  // By the scope's first and last byte and its kind (a class at a file's
  // start begins where the file does).
  std::unordered_map<std::uint64_t, std::unordered_map<std::uint16_t, ScopeBindings>> scope_bindings_;
  struct TreeDelete {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
  };
  std::vector<std::unique_ptr<TSTree, TreeDelete>> kept_trees_;
  std::unordered_map<std::string, std::shared_ptr<void>> per_file_;
};

// The decorators before a declaration, as extract_decorators reads them;
// from the walk's list when the declaration is the node being handled.
std::vector<ParsedDecorator> decorators_of(const Walk& walk, TSNode declaration);

// An entity with the walker defaults: parent = scope, rows of the node,
// columns 0.
ParsedEntity entity_at(const Walk& walk, TSNode node, std::string name, NodeKind kind);

// The inheritance entity "{owner}::{link}::{base}" with targets [base].
// A base written with its namespace or module (`lib::Subject`) keeps that
// in the name ("{owner}::{link}::{written}"): the link is made by the
// simple name, and the qualifier later tells a library's class from a
// project class of the name.
ParsedEntity inheritance_entity(std::string_view owner, std::string_view link, std::string base,
                                TSNode lines_of, std::string_view written = {});

}  // namespace parser
