// Bodies of the memory server's /product/ routes. Their keys follow the
// memory service these routes stand in for, so that its clients work here.
//
// An optional key may also be left off the end of the array form: it is
// declared with the default "absent", which is distinct from the empty text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/codec.h"

namespace memory {

// One conversation turn of an AddBody.
struct Message {
  std::string role;
  std::string content;
  // Compares member by member, so two turns are equal only when both role and content match
  // exactly.
  bool operator==(const Message&) const = default;
};

// POST /product/add
struct AddBody {
  std::string user_id;
  // Absent, present but empty, and present with text are three different states here, and
  // operator== tells them apart. Test for presence with has_value(), since an empty text counts as
  // given.
  std::optional<std::string> mem_cube_id;
  std::optional<std::string> conversation_id;
  std::vector<Message> messages;
  std::vector<std::string> tags;
  bool operator==(const AddBody&) const = default;
};

// POST /product/search
struct SearchBody {
  std::string user_id;
  std::optional<std::string> mem_cube_id;
  std::optional<std::string> conversation_id;
  std::string query;
  // The same 10 stands in the schema's with_default. This one serves bodies built in code, that
  // one bodies read without the key, so change both together.
  std::uint64_t top_k = 10;
  bool operator==(const SearchBody&) const = default;
};

// POST /product/get_memory
struct GetMemoryBody {
  std::string user_id;
  std::optional<std::string> mem_cube_id;
  std::optional<std::string> conversation_id;
  // Signed, so zero and negative numbers fit the type too. The starting values are set here, but
  // no range is.
  std::int64_t page = 1;
  std::int64_t size = 10;
  bool operator==(const GetMemoryBody&) const = default;
};

// POST /product/delete_memory
struct DeleteBody {
  // Comes before user_id both here and in the schema, unlike in the other bodies, so the array
  // form of this request starts with the ids.
  std::vector<std::string> memory_ids;
  std::string user_id;
  std::optional<std::string> mem_cube_id;
  std::optional<std::string> conversation_id;
  bool operator==(const DeleteBody&) const = default;
};

// POST /product/get_all
struct GetAllBody {
  std::string user_id;
  std::optional<std::string> mem_cube_id;
  std::optional<std::string> conversation_id;
  bool operator==(const GetAllBody&) const = default;
};

}  // namespace memory

template <>
struct records::RecordSchema<memory::Message> {
  static constexpr std::string_view name = "Message";
  static auto fields() {
    using M = memory::Message;
    // Only role has a default: a message without it reads as one with an empty role, while content
    // has none and must be given.
    return std::make_tuple(field("role", &M::role).defaulted(), field("content", &M::content));
  }
};

template <>
struct records::RecordSchema<memory::AddBody> {
  static constexpr std::string_view name = "AddBody";
  static auto fields() {
    using B = memory::AddBody;
    // Order matters as well as names, because the array form goes by position. A new key belongs
    // at the end and needs a default; put in the middle, it would shift the values of arrays that
    // clients already send.
    return std::make_tuple(field("user_id", &B::user_id).defaulted(),
                           field("mem_cube_id", &B::mem_cube_id).with_default(std::nullopt),
                           field("conversation_id", &B::conversation_id).with_default(std::nullopt),
                           field("messages", &B::messages).defaulted(), field("tags", &B::tags).defaulted());
  }
};

template <>
struct records::RecordSchema<memory::SearchBody> {
  static constexpr std::string_view name = "SearchBody";
  static auto fields() {
    using B = memory::SearchBody;
    // A body that gives only a query still reads: user_id becomes empty, both optional ids stay
    // absent and top_k is 10.
    return std::make_tuple(field("user_id", &B::user_id).defaulted(),
                           field("mem_cube_id", &B::mem_cube_id).with_default(std::nullopt),
                           field("conversation_id", &B::conversation_id).with_default(std::nullopt),
                           field("query", &B::query).defaulted(), field("top_k", &B::top_k).with_default(10));
  }
};

template <>
struct records::RecordSchema<memory::GetMemoryBody> {
  static constexpr std::string_view name = "GetMemoryBody";
  static auto fields() {
    using B = memory::GetMemoryBody;
    return std::make_tuple(field("user_id", &B::user_id).defaulted(),
                           field("mem_cube_id", &B::mem_cube_id).with_default(std::nullopt),
                           field("conversation_id", &B::conversation_id).with_default(std::nullopt),
                           field("page", &B::page).with_default(1), field("size", &B::size).with_default(10));
  }
};

template <>
struct records::RecordSchema<memory::DeleteBody> {
  static constexpr std::string_view name = "DeleteBody";
  static auto fields() {
    using B = memory::DeleteBody;
    // Both memory_ids and user_id may be missing, which gives an empty list and an empty text
    // rather than a read error.
    return std::make_tuple(field("memory_ids", &B::memory_ids).defaulted(), field("user_id", &B::user_id).defaulted(),
                           field("mem_cube_id", &B::mem_cube_id).with_default(std::nullopt),
                           field("conversation_id", &B::conversation_id).with_default(std::nullopt));
  }
};

template <>
struct records::RecordSchema<memory::GetAllBody> {
  static constexpr std::string_view name = "GetAllBody";
  static auto fields() {
    using B = memory::GetAllBody;
    // These three keys match the first three of the search and get_memory bodies in name, order
    // and default.
    return std::make_tuple(field("user_id", &B::user_id).defaulted(),
                           field("mem_cube_id", &B::mem_cube_id).with_default(std::nullopt),
                           field("conversation_id", &B::conversation_id).with_default(std::nullopt));
  }
};
