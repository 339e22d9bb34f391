// The Rust methods that implement a trait, read from the graph's impl
// markers (a TYPE node "Sender<C>::impl::ops::Deref" spanning the block):
// the language and the standard library run a library trait's methods
// (`clone`, `drop`, `deref`, `next` of a `for` loop, `fmt` of a `{}`)
// with no call of the name written, so none of them is dead code.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend/graph_store.h"

namespace handlers_quality {

class RustTraitImpls {
 public:
  explicit RustTraitImpls(const std::vector<backend::NodeView>& nodes);

  // The trait whose impl block holds the method ("ops::Deref"), if any.
  std::optional<std::string_view> trait_of(const backend::NodeView& method) const;
  // Whether the project declares a trait of that (last) name.
  bool declared_here(std::string_view trait) const;
  // The project's trait whose body declares the method (a required
  // signature or a provided default body), if any.
  const backend::NodeView* declaring_trait(const backend::NodeView& method) const;
  // The project's trait of that (last) name, if it declares one.
  const backend::NodeView* trait_named(std::string_view trait) const;

 private:
  struct Block {
    std::int64_t start_line = 0, end_line = 0;
    std::string_view trait;
  };
  std::unordered_map<std::string_view, std::vector<Block>> blocks_by_file_;
  std::unordered_map<std::string_view, const backend::NodeView*> traits_;
  std::unordered_map<std::string_view, std::vector<const backend::NodeView*>> traits_by_file_;
};

}  // namespace handlers_quality
