// The table-driven walk; see walker.h.
#include "parse/walker.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "base/without_spaces.h"
#include "parse/bound_names.h"
#include "parse/bounded_callee.h"
#include "parse/syntax_readers.h"

namespace parser {
namespace {

// For one grammar and table: the rule index of every grammar symbol (-1 for
// none), so the walk compares no strings per node. Built once per pair.
// The runtime's symbol of ERROR nodes (its builtin, not in the public header).
constexpr TSSymbol kErrorSymbol = static_cast<TSSymbol>(-1);

struct RuleIndex {
  std::vector<std::int16_t> by_symbol;
  // The ERROR node has no symbol of the grammar's own (the whole file is
  // one where the grammar could not read its top level).
  std::int16_t error_rule = -1;
};

const RuleIndex& rule_index(const WalkerTable& table, const TSLanguage* grammar) {
  struct Entry {
    const WalkerTable* table;
    const TSLanguage* grammar;
    std::unique_ptr<RuleIndex> index;
  };
  static std::mutex mutex;
  static std::vector<Entry> entries;
  std::lock_guard lock(mutex);
  for (const Entry& e : entries)
    if (e.table == &table && e.grammar == grammar) return *e.index;
  auto index = std::make_unique<RuleIndex>();
  uint32_t count = ts_language_symbol_count(grammar);
  index->by_symbol.assign(count, -1);
  for (uint32_t symbol = 0; symbol < count; ++symbol) {
    std::string_view name = ts_language_symbol_name(grammar, static_cast<TSSymbol>(symbol));
    for (std::size_t r = 0; r < table.rules.size(); ++r)
      if (table.rules[r].kind == name) {
        index->by_symbol[symbol] = static_cast<std::int16_t>(r);
        break;
      }
  }
  for (std::size_t r = 0; r < table.rules.size(); ++r)
    if (table.rules[r].kind == "ERROR") index->error_rule = static_cast<std::int16_t>(r);
  entries.push_back({&table, grammar, std::move(index)});
  return *entries.back().index;
}

}  // namespace

void Walk::add_call(ParsedCall call) {
  if (call.callee.size() > kMaxCalleeBytes) call.callee = bounded_callee(call.callee);
  out_.calls.push_back(std::move(call));
}

std::string Walk::caller() const {
  const Contexts& c = contexts();
  if (c.function) return *c.function;
  if (c.scope) return *c.scope;
  return std::string(input_.display_path);
}

void Walk::bind_local(std::string name, TSNode at, std::string type, bool const_object, bool pointer) {
  if (!out_.locals || name.empty()) return;
  out_.locals->push_back({caller(), std::move(name), ts_node_start_point(at).row + 1, std::move(type)});
  out_.locals->back().const_object = const_object;
  out_.locals->back().pointer = pointer;
  // (An assignment's rows, read where a language's linker asks which value
  // its right side sees; other binding forms, a loop's or a `with`'s, hold
  // inside their statement.)
  if (std::string_view(ts_node_type(at)) == "assignment") out_.locals->back().assigned_through = ts_node_end_point(at).row + 1;
}

const std::vector<std::size_t>& Walk::locals_named(const std::string& name) {
  static const std::vector<std::size_t> none;
  if (!out_.locals) return none;
  for (; locals_indexed_ < out_.locals->size(); ++locals_indexed_)
    locals_by_name_[(*out_.locals)[locals_indexed_].name].push_back(locals_indexed_);
  auto found = locals_by_name_.find(name);
  return found == locals_by_name_.end() ? none : found->second;
}

const std::vector<std::size_t>& Walk::entities_named(const std::string& name) {
  static const std::vector<std::size_t> none;
  for (; entities_indexed_ < out_.entities.size(); ++entities_indexed_)
    entities_by_name_[out_.entities[entities_indexed_].name].push_back(entities_indexed_);
  auto found = entities_by_name_.find(name);
  return found == entities_by_name_.end() ? none : found->second;
}

void Walk::bind_locals(TSNode target, TSNode at) {
  if (!out_.locals || ts_node_is_null(target)) return;
  std::vector<std::string> names;
  collect_bound_names(target, input_.source, names);
  for (std::string& name : names) bind_local(std::move(name), at);
}

std::uint32_t Walk::add_scope(Contexts contexts) {
  scopes_.push_back(std::move(contexts));
  return static_cast<std::uint32_t>(scopes_.size() - 1);
}

void Walk::walk_children_with_scope(TSNode node, std::string scope) {
  walk_children_with_contexts(node, Contexts{std::move(scope), {}, {}});
}

void Walk::walk_children_with_contexts(TSNode node, Contexts contexts) {
  handled_ = true;
  std::uint32_t id = add_scope(std::move(contexts));
  children_.clear();
  if (Index entry = entry_of(node); entry != kUnlisted) {
    for (Index c = listed_->first_child(entry); c != kUnlisted; c = listed_->next_sibling(entry, c))
      pending_.push_back({listed_->node(c), id, nullptr, c, entry});
    return;
  }
  if (ts_node_child_count(node) == 0) return;
  ts_tree_cursor_reset(&cursor_, node);
  if (ts_tree_cursor_goto_first_child(&cursor_)) {
    do pending_.push_back({ts_tree_cursor_current_node(&cursor_), id, nullptr});
    while (ts_tree_cursor_goto_next_sibling(&cursor_));
  }
}

void Walk::walk_nodes(const std::vector<TSNode>& nodes, std::optional<std::string> scope) {
  handled_ = true;
  std::uint32_t id = scope == this->scope() ? current_scope_ : add_scope(Contexts{std::move(scope), {}, {}});
  for (TSNode n : nodes) pending_.push_back({n, id, nullptr, entry_of(n)});
}

void Walk::walk_nodes_with(const std::vector<TSNode>& nodes, NodeHandler handler) {
  handled_ = true;
  for (TSNode n : nodes) pending_.push_back({n, current_scope_, handler, entry_of(n)});
}

void Walk::walk_sequence(const std::vector<ScopedNode>& nodes) {
  handled_ = true;
  // The node's own children keep their list entries (one pass over the
  // list, matched in order: the sequence keeps source order).
  Index next = current_ == kUnlisted ? kUnlisted : listed_->first_child(current_);
  for (const ScopedNode& item : nodes) {
    Index entry = kUnlisted;
    for (Index c = next; c != kUnlisted; c = listed_->next_sibling(current_, c)) {
      if (ts_node_eq(listed_->node(c), item.node)) {
        entry = c;
        next = listed_->next_sibling(current_, c);
        break;
      }
      if (ts_node_start_byte(listed_->node(c)) > ts_node_start_byte(item.node)) break;
    }
    const std::uint32_t id = item.scope ? add_scope(Contexts{*item.scope, {}, {}}) : current_scope_;
    pending_.push_back({item.node, id, item.handler, entry, entry == kUnlisted ? kUnlisted : current_});
  }
}

Walk::Index Walk::entry_of(TSNode node) const {
  if (current_ == kUnlisted || ts_node_is_null(node)) return kUnlisted;
  if (ts_node_eq(listed_->node(current_), node)) return current_;
  for (Index c = listed_->first_child(current_); c != kUnlisted; c = listed_->next_sibling(current_, c))
    if (ts_node_eq(listed_->node(c), node)) return c;
  return kUnlisted;
}

bool Walk::siblings_before(TSNode node, std::vector<TSNode>& out) const {
  if (current_ == kUnlisted || current_parent_ == kUnlisted || !ts_node_eq(listed_->node(current_), node)) return false;
  for (Index c = listed_->first_child(current_parent_); c != current_ && c != kUnlisted;
       c = listed_->next_sibling(current_parent_, c))
    out.push_back(listed_->node(c));
  return true;
}

Walk::Index Walk::entry_for(TSNode node) const {
  if (current_ != kUnlisted && ts_node_eq(listed_->node(current_), node)) return current_;
  if (last_parent_ != kUnlisted && ts_node_eq(listed_->node(last_parent_), node)) return last_parent_;
  return kUnlisted;
}

void Walk::list_parents() {
  if (!parents_.empty()) return;
  parents_.assign(listed_->size(), kUnlisted);
  for (Index p = 0; p < listed_->size(); ++p)
    for (Index c = listed_->first_child(p); c != kUnlisted; c = listed_->next_sibling(p, c)) parents_[c] = p;
}

TSNode Walk::parent(TSNode node) {
  const Index entry = entry_for(node);
  if (entry == kUnlisted) return ts_node_parent(node);
  list_parents();
  last_parent_ = parents_[entry];
  // (The list's root may stand under nodes of its own tree.)
  return last_parent_ == kUnlisted ? ts_node_parent(node) : listed_->node(last_parent_);
}

TSNode Walk::enclosing(TSNode node, bool (*stops)(std::string_view kind)) {
  Index entry = entry_for(node);
  if (entry == kUnlisted) {
    while (!ts_node_is_null(node) && !stops(ts_node_type(node))) node = ts_node_parent(node);
    return node;
  }
  list_parents();
  const Index none = static_cast<Index>(listed_->size());
  if (enclosing_stops_ != stops) {
    enclosing_.assign(listed_->size(), kUnlisted);
    enclosing_stops_ = stops;
  }
  std::vector<Index> climbed;
  Index found = none;
  for (Index at = entry; at != kUnlisted; at = parents_[at]) {
    if (enclosing_[at] != kUnlisted) {
      found = enclosing_[at];
      break;
    }
    climbed.push_back(at);
    if (stops(ts_node_type(listed_->node(at)))) {
      found = at;
      break;
    }
  }
  // Above the list's root the runtime answers (not kept: rare and cheap).
  if (found == none && !climbed.empty() && parents_[climbed.back()] == kUnlisted && climbed.back() == 0) {
    TSNode above = ts_node_parent(listed_->node(0));
    while (!ts_node_is_null(above) && !stops(ts_node_type(above))) above = ts_node_parent(above);
    return above;
  }
  for (Index at : climbed) enclosing_[at] = found;
  return found == none ? TSNode{} : listed_->node(found);
}

std::string Walk::text_without_spaces(TSNode node) {
  const std::string_view text = node_source(node, input_.source);
  if (text.empty()) return {};
  const auto start = static_cast<std::uint32_t>(text.data() - input_.source.data());
  const auto end = static_cast<std::uint32_t>(start + text.size());
  if (start == spaceless_.start && end <= spaceless_.end && !spaceless_.text.empty()) {
    const std::size_t cut = base::without_spaces(input_.source.substr(end, spaceless_.end - end)).size();
    spaceless_.text.resize(spaceless_.text.size() - cut);
    spaceless_.end = end;
    return spaceless_.text;
  }
  std::string spaceless = base::without_spaces(text);
  // Short texts are not worth the copy.
  if (text.size() > kMaxCalleeBytes) spaceless_ = {start, end, spaceless};
  return spaceless;
}

std::vector<ParsedDecorator> decorators_of(const Walk& walk, TSNode declaration) {
  std::vector<TSNode> before;
  if (!walk.siblings_before(declaration, before)) return extract_decorators(declaration, walk.source());
  return decorators_before(before, walk.source());
}

void Walk::push_children(const Frame& frame) {
  if (frame.listed != kUnlisted) {
    listed_children_.clear();
    for (Index c = listed_->first_child(frame.listed); c != kUnlisted; c = listed_->next_sibling(frame.listed, c))
      listed_children_.push_back(c);
    for (auto it = listed_children_.rbegin(); it != listed_children_.rend(); ++it)
      stack_.push_back({listed_->node(*it), frame.scope, nullptr, *it, frame.listed});
    return;
  }
  const TSNode node = frame.node;
  if (ts_node_child_count(node) == 0) return;
  children_.clear();
  ts_tree_cursor_reset(&cursor_, node);
  if (ts_tree_cursor_goto_first_child(&cursor_)) {
    do children_.push_back(ts_tree_cursor_current_node(&cursor_));
    while (ts_tree_cursor_goto_next_sibling(&cursor_));
  }
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) stack_.push_back({*it, frame.scope, nullptr});
}

void Walk::run(const WalkerTable& table, const TSLanguage* grammar, TSNode root, const cfg::FlatTree* listed) {
  const RuleIndex& index = rule_index(table, grammar);
  cursor_ = ts_tree_cursor_new(root);
  listed_ = listed && listed->size() > 0 && ts_node_eq(listed->node(0), root) ? listed : nullptr;
  stack_.push_back({root, 0, nullptr, listed_ ? Index{0} : kUnlisted});
  while (!stack_.empty()) {
    Frame frame = stack_.back();
    stack_.pop_back();
    current_scope_ = frame.scope;
    current_ = frame.listed;
    current_parent_ = frame.listed == kUnlisted ? kUnlisted : frame.parent;
    handled_ = false;
    pending_.clear();
    NodeHandler handler = frame.forced;
    if (!handler) {
      TSSymbol symbol = frame.listed != kUnlisted ? listed_->symbol(frame.listed) : ts_node_symbol(frame.node);
      int rule = symbol < index.by_symbol.size() ? index.by_symbol[symbol]
                 : symbol == kErrorSymbol ? index.error_rule
                                                  : -1;
      if (rule >= 0) {
        const KindRule& r = table.rules[static_cast<std::size_t>(rule)];
        if (r.required_field.empty() ||
            !ts_node_is_null(child_by_field(frame.node, r.required_field)))
          handler = r.handler;
      }
    }
    if (handler) handler(*this, frame.node);
    if (handled_) {
      for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) stack_.push_back(*it);
    } else {
      push_children(frame);
    }
  }
  for (std::size_t i = 0; i < after_walk_.size(); ++i) {
    const Frame frame = after_walk_[i];
    current_scope_ = frame.scope;
    current_ = kUnlisted;
    current_parent_ = kUnlisted;
    after_walk_tag_ = frame.tag;
    frame.forced(*this, frame.node);
  }
  after_walk_.clear();
  ts_tree_cursor_delete(&cursor_);
  parents_ = {};
  last_parent_ = kUnlisted;
  enclosing_ = {};
  enclosing_stops_ = nullptr;
  spaceless_ = {};
}

ParsedEntity entity_at(const Walk& walk, TSNode node, std::string name, NodeKind kind) {
  ParsedEntity e;
  e.name = std::move(name);
  e.parent = walk.scope();
  e.start_line = ts_node_start_point(node).row;
  e.end_line = ts_node_end_point(node).row;
  e.kind = kind;
  return e;
}

const Walk::ScopeBindings& Walk::scope_bindings(TSNode scope,
                                                 void (*collect)(TSNode, std::string_view, ScopeBindings&)) {
  return scope_bindings(scope, collect, nullptr);
}

const Walk::ScopeBindings& Walk::scope_bindings(TSNode scope,
                                                 void (*collect)(TSNode, std::string_view, ScopeBindings&),
                                                 ListedCollect collect_listed) {
  const std::uint64_t span = (std::uint64_t{ts_node_start_byte(scope)} << 32) | ts_node_end_byte(scope);
  auto& by_kind = scope_bindings_[span];
  auto [at, fresh] = by_kind.try_emplace(ts_node_symbol(scope));
  if (!fresh) return at->second;
  Index entry = kUnlisted;
  if (collect_listed != nullptr && current_ != kUnlisted) {
    list_parents();
    for (Index up = current_; up != kUnlisted; up = parents_[up])
      if (ts_node_eq(listed_->node(up), scope)) {
        entry = up;
        break;
      }
  }
  if (entry != kUnlisted) collect_listed(*listed_, entry, source(), at->second);
  else collect(scope, source(), at->second);
  return at->second;
}

ParsedEntity inheritance_entity(std::string_view owner, std::string_view link, std::string base,
                                TSNode lines_of, std::string_view written) {
  ParsedEntity e;
  e.name = std::string(owner) + "::" + std::string(link) + "::" + (written.empty() ? base : std::string(written));
  e.targets.push_back(std::move(base));
  e.parent = std::string(owner);
  e.start_line = ts_node_start_point(lines_of).row;
  e.end_line = ts_node_end_point(lines_of).row;
  e.kind = NodeKind::Type;
  return e;
}

}  // namespace parser
