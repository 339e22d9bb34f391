// Rust's smart pointers and the methods their own impls answer; see
// rust_smart_pointers.h.
#include "parse/rust_smart_pointers.h"

#include <algorithm>
#include <iterator>

namespace parser {

std::string_view rust_smart_pointer_of(std::string_view type) {
  for (std::string_view pointer : {"Box", "Rc", "Arc"})
    if (type.size() > pointer.size() + 2 && type.starts_with(pointer) && type[pointer.size()] == '<' &&
        type.ends_with('>'))
      return pointer;
  return {};
}

std::string_view rust_without_smart_pointer(std::string_view type) {
  const std::string_view pointer = rust_smart_pointer_of(type);
  if (pointer.empty()) return type;
  return type.substr(pointer.size() + 1, type.size() - pointer.size() - 2);
}

bool rust_smart_pointer_answers(std::string_view pointer, std::string_view method) {
  // (Of the traits the library implements for all three whatever they
  // hold, or for whatever implements them: `Clone`, `PartialEq`,
  // `PartialOrd`, `Ord`, `Hash`, `Debug` and `Display`, `AsRef`. Names a
  // type often has inherent methods of, `max`, `next`, `read`, are left
  // to what the pointer holds: the pointer's impl needs that type's impl
  // of the trait, which the file may not show. `borrow` is no trait
  // method the prelude brings: `Rc<RefCell<T>>`'s is RefCell's.)
  static constexpr std::string_view kAnswered[] = {"clone", "clone_from", "eq", "ne",   "partial_cmp", "lt",
                                                   "le",    "gt",         "ge", "cmp",  "hash",        "fmt",
                                                   "as_ref"};
  if (pointer != "Box" && pointer != "Rc" && pointer != "Arc") return false;
  if (pointer == "Box" && method == "as_mut") return true;
  return std::ranges::find(kAnswered, method) != std::end(kAnswered);
}

}  // namespace parser
