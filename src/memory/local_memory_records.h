// Records of the local memory store under ~/.cvn/memory: one memory per
// line of a namespace file, and the lines of the store's reinforcement and
// skill files. Each line is one compact JSON record without its line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace memory {

// One memory, one line of `<namespace>.jsonl`. The writer emits all nine
// keys, empty ones included.
struct LocalMemoryEntry {
  std::string id;
  std::string text;
  std::vector<std::string> tags;
  std::string created_at;  // as the creator wrote it
  std::string project;
  std::vector<float> embedding;  // empty when the memory has none
  std::string embedding_model;
  std::string category;  // any text reads; the store files notes under its kinds
  std::string status;
  bool operator==(const LocalMemoryEntry&) const = default;
};

struct Reinforcement {
  std::string memory_id;
  std::uint32_t seq = 0;
  std::string action;
  std::string text;
  std::string at;
  bool operator==(const Reinforcement&) const = default;
};

struct SkillRec {
  std::string stack;
  std::string skill;
  std::string note;
  float weight = 0.0F;
  std::string at;
  bool operator==(const SkillRec&) const = default;
};

// One compact line without its line feed. A NaN or infinite float would be
// written as null, and that line would no longer read back: the memory
// would be dropped on the next load. Such a record is refused instead.
base::Result<std::string> to_json_line(const LocalMemoryEntry& entry);
base::Result<std::string> to_json_line(const SkillRec& rec);
std::string to_json_line(const Reinforcement& reinforcement);

// The file name of a namespace's memories, "<namespace>.jsonl". The
// namespace (in the file-name form the store makes of it: letters and
// digits of any script, "-" and "_", 1 to 128 bytes) or a name passing the
// shared file-name check is accepted: a name from a request or a remote
// could otherwise reach outside the memory folder.
base::Result<std::string> namespace_file_name(std::string_view namespace_name);

}  // namespace memory

template <>
struct records::RecordSchema<memory::LocalMemoryEntry> {
  static constexpr std::string_view name = "LocalMemoryEntry";
  static auto fields() {
    using E = memory::LocalMemoryEntry;
    return std::make_tuple(field("id", &E::id), field("text", &E::text), field("tags", &E::tags),
                           field("created_at", &E::created_at), field("project", &E::project),
                           field("embedding", &E::embedding).defaulted(),
                           field("embedding_model", &E::embedding_model).defaulted(),
                           field("category", &E::category).defaulted(), field("status", &E::status).defaulted());
  }
};

template <>
struct records::RecordSchema<memory::Reinforcement> {
  static constexpr std::string_view name = "Reinforcement";
  static auto fields() {
    using R = memory::Reinforcement;
    return std::make_tuple(field("memory_id", &R::memory_id), field("seq", &R::seq), field("action", &R::action),
                           field("text", &R::text), field("at", &R::at));
  }
};

template <>
struct records::RecordSchema<memory::SkillRec> {
  static constexpr std::string_view name = "SkillRec";
  static auto fields() {
    using S = memory::SkillRec;
    return std::make_tuple(field("stack", &S::stack), field("skill", &S::skill), field("note", &S::note),
                           field("weight", &S::weight), field("at", &S::at));
  }
};
