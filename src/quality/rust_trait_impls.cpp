/*
 * Indexes the Rust traits and impl blocks among the graph's nodes, then answers by line range
 * which of them holds a method. The constructor fills the three maps once and the queries only
 * read them, with file paths keeping blocks of different files apart. The maps hold views and
 * pointers into the node vector, so it must outlive the object and stay unchanged.
 */
#include "quality/rust_trait_impls.h"

#include "parse/call_rules.h"

namespace handlers_quality {
namespace {

constexpr std::string_view kImplMark = "::impl::";

std::string_view last_name(std::string_view path) {
  const std::size_t at = path.rfind("::");
  return at == std::string_view::npos ? path : path.substr(at + 2);
}

}  // namespace

RustTraitImpls::RustTraitImpls(const std::vector<backend::NodeView>& nodes) {
  for (const backend::NodeView& node : nodes) {
    if (parser::language_of_path(node.file_path) != parser::Language::Rust) continue;
    if (node.node_type == "INTERFACE") {
      // `emplace` keeps the first trait of a name; a later one with the same last name is still
      // listed under its file.
      traits_.emplace(last_name(node.name), &node);
      traits_by_file_[node.file_path].push_back(&node);
    }
    if (node.node_type != "TYPE") continue;
    const std::size_t mark = std::string_view(node.name).find(kImplMark);
    if (mark == std::string_view::npos) continue;
    blocks_by_file_[node.file_path].push_back(
        {node.start_line, node.end_line, std::string_view(node.name).substr(mark + kImplMark.size())});
  }
}

std::optional<std::string_view> RustTraitImpls::trait_of(const backend::NodeView& method) const {
  auto blocks = blocks_by_file_.find(method.file_path);
  if (blocks == blocks_by_file_.end()) return std::nullopt;
  for (const Block& block : blocks->second)
    if (block.start_line <= method.start_line && method.end_line <= block.end_line && !block.trait.empty())
      return block.trait;
  return std::nullopt;
}

const backend::NodeView* RustTraitImpls::declaring_trait(const backend::NodeView& method) const {
  auto traits = traits_by_file_.find(method.file_path);
  if (traits == traits_by_file_.end()) return nullptr;
  // The strict start comparison keeps a trait's own first line from counting as a method in its
  // body.
  for (const backend::NodeView* trait : traits->second)
    if (trait->start_line < method.start_line && method.end_line <= trait->end_line) return trait;
  return nullptr;
}

bool RustTraitImpls::declared_here(std::string_view trait) const { return trait_named(trait) != nullptr; }

// The arguments are cut before the last name is taken: in `From<io::Error>` the last "::" lies
// inside them and would give "Error>".
const backend::NodeView* RustTraitImpls::trait_named(std::string_view trait) const {
  // (A generic trait's marker keeps its arguments: `From<u8>`.)
  auto found = traits_.find(last_name(trait.substr(0, trait.find('<'))));
  return found == traits_.end() ? nullptr : found->second;
}

}  // namespace handlers_quality
