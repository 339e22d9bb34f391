// Bodies of the memory server's skill routes: /skills/load stores weighted
// stack-to-skill recommendations, /skills/recommend asks for one stack's.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "records/codec.h"

namespace memory {

// One weighted link from a stack to a skill. The 0.5 here serves objects built in C++ and is
// repeated in the schema below; change both together.
struct SkillRecIn {
  std::string stack;
  std::string skill;
  std::string note;
  float weight = 0.5F;
  bool operator==(const SkillRecIn&) const = default;
};

struct SkillLoadBody {
  std::vector<SkillRecIn> recommendations;
  bool operator==(const SkillLoadBody&) const = default;
};

// Like the weight above, the limit of 10 stands both here and in the schema.
struct SkillRecommendBody {
  std::string stack;
  std::uint64_t top_k = 10;
  bool operator==(const SkillRecommendBody&) const = default;
};

}  // namespace memory

// The specialization must be seen before the codec is first used with this type, which is why it
// sits beside the struct.
template <>
struct records::RecordSchema<memory::SkillRecIn> {
  static constexpr std::string_view name = "SkillRecIn";
  static auto fields() {
    using R = memory::SkillRecIn;
    // `stack` and `skill` carry no default, unlike `note` and `weight`.
    return std::make_tuple(field("stack", &R::stack), field("skill", &R::skill), field("note", &R::note).defaulted(),
                           field("weight", &R::weight).with_default(0.5F));
  }
};

template <>
struct records::RecordSchema<memory::SkillLoadBody> {
  static constexpr std::string_view name = "SkillLoadBody";
  // The list has no default, unlike the lists of a signal batch.
  static auto fields() { return std::make_tuple(field("recommendations", &memory::SkillLoadBody::recommendations)); }
};

template <>
struct records::RecordSchema<memory::SkillRecommendBody> {
  static constexpr std::string_view name = "SkillRecommendBody";
  static auto fields() {
    using B = memory::SkillRecommendBody;
    return std::make_tuple(field("stack", &B::stack), field("top_k", &B::top_k).with_default(10));
  }
};
