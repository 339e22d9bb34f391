// A knowledge triple that a language model extracted from prose, as the
// smelt command and the memory tools read it from the model's answer and
// as the store keeps it as an insight. Only read, never written.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace store {

struct SmeltTriple {
  std::string subject;
  std::string predicate;  // any text; the prompt suggests a fixed list
  std::string object;
  double confidence = 0.7;  // from 0.0 to 1.0 by the prompt; not checked
  bool operator==(const SmeltTriple&) const = default;
};

// The whole answer text as one JSON array of triples, in array order. One
// bad triple, or anything but white space after the array, fails it all.
// Removing code fences or prose around the array is the caller's work.
base::Result<std::vector<SmeltTriple>> read_smelt_triples(std::string_view answer);

}  // namespace store

template <>
struct records::RecordSchema<store::SmeltTriple> {
  static constexpr std::string_view name = "SmeltTriple";
  static auto fields() {
    using T = store::SmeltTriple;
    return std::make_tuple(field("subject", &T::subject), field("predicate", &T::predicate),
                           field("object", &T::object), field("confidence", &T::confidence).with_default(0.7));
  }
};
