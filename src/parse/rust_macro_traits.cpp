// See rust_macro_traits.h.
#include "parse/rust_macro_traits.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace parser {

namespace {

struct ByteSpan {
  uint32_t from = 0;
  uint32_t to = 0;
};

// One invocation that holds a trait: what to blank, and where the trait
// must stand once it is.
struct TraitInMacro {
  ByteSpan trait;
  std::vector<ByteSpan> blanks;
  // The item's node kind: "trait_item", "struct_item" or "enum_item".
  std::string_view kind;
};

std::string_view type_of(TSNode node) { return ts_node_type(node); }

bool is_comment(TSNode node) { return type_of(node).ends_with("comment"); }

// A group of tokens opened by `open` (`{`, `[` or `(`).
bool is_group(TSNode node, std::string_view open) {
  return type_of(node) == "token_tree" && ts_node_child_count(node) > 0 && type_of(ts_node_child(node, 0)) == open;
}

ByteSpan span_of(TSNode node) { return {ts_node_start_byte(node), ts_node_end_byte(node)}; }

// The tokens of a group between its delimiters, comments left out.
std::vector<TSNode> inner_tokens(TSNode group) {
  std::vector<TSNode> tokens;
  const uint32_t count = ts_node_child_count(group);
  for (uint32_t i = 1; i + 1 < count; ++i)
    if (TSNode child = ts_node_child(group, i); !is_comment(child)) tokens.push_back(child);
  return tokens;
}

// `name! { [#[attr]..] [pub[(..)]] [unsafe] trait Name .. { .. } }` and
// nothing more; a struct or enum with its fields in braces likewise
// (`pin_project! { pub struct Fuse<Fut> { #[pin] inner: Option<Fut> } }`). A path-named macro (`other::m! {..}`) is another crate's,
// whose expansion nobody here can see: left alone.
std::optional<TraitInMacro> trait_in_invocation(TSNode invocation, std::string_view source) {
  if (ts_node_has_error(invocation)) return std::nullopt;
  TSNode name = ts_node_child_by_field_name(invocation, "macro", 5);
  if (ts_node_is_null(name) || type_of(name) != "identifier") return std::nullopt;
  TSNode group{};
  for (uint32_t i = ts_node_child_count(invocation); i-- > 0;)
    if (TSNode child = ts_node_child(invocation, i); type_of(child) == "token_tree") {
      group = child;
      break;
    }
  if (ts_node_is_null(group) || !is_group(group, "{")) return std::nullopt;
  const std::vector<TSNode> tokens = inner_tokens(group);
  auto text = [&](std::size_t i) {
    return i < tokens.size() ? source.substr(ts_node_start_byte(tokens[i]),
                                             ts_node_end_byte(tokens[i]) - ts_node_start_byte(tokens[i]))
                             : std::string_view();
  };
  std::size_t i = 0;
  while (i + 1 < tokens.size() && text(i) == "#" && is_group(tokens[i + 1], "[")) i += 2;
  const std::size_t first = i;
  if (text(i) == "pub") {
    ++i;
    if (i < tokens.size() && is_group(tokens[i], "(")) ++i;
  }
  if (text(i) == "unsafe") ++i;
  const std::string_view keyword = text(i);
  if ((keyword != "trait" && keyword != "struct" && keyword != "enum") || i + 1 >= tokens.size() ||
      type_of(tokens[i + 1]) != "identifier")
    return std::nullopt;
  std::size_t body = i + 2;
  while (body < tokens.size() && !is_group(tokens[body], "{")) ++body;
  // The trait's body must close the invocation: anything after it is
  // more than a trait the macro writes out.
  if (body + 1 != tokens.size()) return std::nullopt;

  TraitInMacro found;
  found.trait = {ts_node_start_byte(tokens[first]), ts_node_end_byte(tokens[body])};
  found.kind = keyword == "trait" ? "trait_item" : keyword == "struct" ? "struct_item" : "enum_item";
  const uint32_t group_count = ts_node_child_count(group);
  found.blanks.push_back({ts_node_start_byte(invocation), ts_node_end_byte(ts_node_child(group, 0))});
  found.blanks.push_back(span_of(ts_node_child(group, group_count - 1)));
  // The macro's own markers among the trait's items: `@word` and what
  // follows it on its line, words or bracketed tokens (`@section type`,
  // `@escape [type NodeId]`), which no trait item starts with. (A wrong
  // guess leaves text the grammar cannot read, and the invocation as it
  // was written.)
  const uint32_t body_count = ts_node_child_count(tokens[body]);
  auto child = [&](uint32_t k) { return ts_node_child(tokens[body], k); };
  auto is_word = [&](TSNode node) {
    return type_of(node) == "identifier" || type_of(node) == "self" ||
           (!ts_node_is_named(node) && std::isalpha(static_cast<unsigned char>(type_of(node).front())));
  };
  for (uint32_t k = 1; k + 2 < body_count; ++k) {
    if (type_of(child(k)) != "@" || type_of(child(k + 1)) != "identifier") continue;
    const uint32_t row = ts_node_start_point(child(k)).row;
    ByteSpan marker{ts_node_start_byte(child(k)), ts_node_end_byte(child(k + 1))};
    k += 1;
    while (k + 2 < body_count && ts_node_start_point(child(k + 1)).row == row &&
           (is_word(child(k + 1)) || is_group(child(k + 1), "["))) {
      k += 1;
      marker.to = ts_node_end_byte(child(k));
    }
    found.blanks.push_back(marker);
  }
  return found;
}

// The item-level invocations of the file and of its inline modules.
void collect(TSNode items, std::string_view source, std::vector<TraitInMacro>& found) {
  const uint32_t count = ts_node_named_child_count(items);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode item = ts_node_named_child(items, i);
    std::string_view kind = type_of(item);
    if (kind == "expression_statement" && ts_node_named_child_count(item) == 1) {
      item = ts_node_named_child(item, 0);
      kind = type_of(item);
    }
    if (kind == "macro_invocation") {
      if (std::optional<TraitInMacro> trait = trait_in_invocation(item, source)) found.push_back(std::move(*trait));
    } else if (kind == "mod_item") {
      if (TSNode body = ts_node_child_by_field_name(item, "body", 4); !ts_node_is_null(body))
        collect(body, source, found);
    }
  }
}

std::string blanked(std::string_view source, const std::vector<TraitInMacro>& traits) {
  std::string text(source);
  for (const TraitInMacro& trait : traits)
    for (const ByteSpan& blank : trait.blanks)
      for (uint32_t b = blank.from; b < blank.to && b < text.size(); ++b)
        if (text[b] != '\n' && text[b] != '\r') text[b] = ' ';
  return text;
}

// Whether the tree reads the trait where it stands, whole and clean.
bool reads_as_trait(TSNode root, const TraitInMacro& trait) {
  TSNode node = ts_node_descendant_for_byte_range(root, trait.trait.from, trait.trait.to);
  return type_of(node) == trait.kind && ts_node_start_byte(node) == trait.trait.from &&
         ts_node_end_byte(node) == trait.trait.to && !ts_node_has_error(node);
}

}  // namespace

void read_rust_macro_traits(TSParser* parser, Language language, std::string_view source, SyntaxTree& tree,
                            std::optional<std::string>& rewritten, ParseDeadline& deadline) {
  if (language != Language::Rust || !tree) return;
  std::vector<TraitInMacro> traits;
  collect(ts_tree_root_node(tree.get()), source, traits);
  // Twice at most: a trait the grammar cannot read is left as written, and
  // the rest read again without it.
  for (int round = 0; round < 2 && !traits.empty(); ++round) {
    std::string text = blanked(source, traits);
    SyntaxTree again(deadline.parse(parser, nullptr, text));
    if (!again) return;
    std::vector<TraitInMacro> read;
    for (TraitInMacro& trait : traits)
      if (reads_as_trait(ts_tree_root_node(again.get()), trait)) read.push_back(std::move(trait));
    if (read.size() == traits.size()) {
      tree = std::move(again);
      rewritten = std::move(text);
      return;
    }
    traits = std::move(read);
  }
}

}  // namespace parser
