// Bodies of the memory server's graph routes: /map/neighbors, /map/path,
// /reinforce, /reinforce/list and /think.
//
// The defaults differ on purpose between records: `depth` is 2 for a
// neighbourhood and 1 for thinking, and thinking retrieves 5 memories where
// the search routes return 10.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "records/codec.h"

namespace memory {

// The 2 appears twice, here for a body built in code and in the schema below for `with_default`,
// so change both together. FalkorGraphStore::neighbors clamps the value to 1..5: a depth of 0
// searches one step and 200 searches five.
struct NeighborsBody {
  std::string neuron;
  std::uint8_t depth = 2;
  bool operator==(const NeighborsBody&) const = default;
};

// The order of the two ends is a preference, not a filter: FalkorGraphStore::path looks for a
// directed route from `from` to `to` first, and takes one running the other way when there is
// none.
struct PathBody {
  std::string from;
  std::string to;
  bool operator==(const PathBody&) const = default;
};

struct ReinforceBody {
  std::string memory_id;
  std::string action = "correct";  // free text, not a closed list
  std::string text;
  bool operator==(const ReinforceBody&) const = default;
};

struct ReinforcementsBody {
  std::string memory_id;
  bool operator==(const ReinforcementsBody&) const = default;
};

struct ThinkBody {
  std::string query;
  std::optional<std::string> corvelle;
  std::uint64_t top_k = 5;
  std::uint8_t depth = 1;
  std::optional<std::string> system;  // absent: the route's own instruction
  bool operator==(const ThinkBody&) const = default;
};

}  // namespace memory

// Pairs each field's external name with a member pointer. The name is a separate string, so
// renaming the member alone leaves the record's format as it was.
template <>
struct records::RecordSchema<memory::NeighborsBody> {
  static constexpr std::string_view name = "NeighborsBody";
  static auto fields() {
    using B = memory::NeighborsBody;
    return std::make_tuple(field("neuron", &B::neuron), field("depth", &B::depth).with_default(2));
  }
};

template <>
struct records::RecordSchema<memory::PathBody> {
  static constexpr std::string_view name = "PathBody";
  static auto fields() {
    using B = memory::PathBody;
    return std::make_tuple(field("from", &B::from), field("to", &B::to));
  }
};

template <>
struct records::RecordSchema<memory::ReinforceBody> {
  static constexpr std::string_view name = "ReinforceBody";
  static auto fields() {
    using B = memory::ReinforceBody;
    // Only `action` has a default here; `memory_id` and `text` have none, although the struct
    // itself starts them as empty strings.
    return std::make_tuple(field("memory_id", &B::memory_id),
                           field("action", &B::action).with_default(std::string("correct")),
                           field("text", &B::text));
  }
};

template <>
struct records::RecordSchema<memory::ReinforcementsBody> {
  static constexpr std::string_view name = "ReinforcementsBody";
  static auto fields() { return std::make_tuple(field("memory_id", &memory::ReinforcementsBody::memory_id)); }
};

template <>
struct records::RecordSchema<memory::ThinkBody> {
  static constexpr std::string_view name = "ThinkBody";
  static auto fields() {
    using B = memory::ThinkBody;
    // The two optional strings default to nullopt rather than "", which keeps an absent value
    // distinct from one given as empty.
    return std::make_tuple(field("query", &B::query), field("corvelle", &B::corvelle).with_default(std::nullopt),
                           field("top_k", &B::top_k).with_default(5), field("depth", &B::depth).with_default(1),
                           field("system", &B::system).with_default(std::nullopt));
  }
};
