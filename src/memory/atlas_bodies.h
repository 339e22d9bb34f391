// Bodies of the memory server's atlas routes, the store of whole documents
// beside the memories: upload, list, search and get.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "records/codec.h"

namespace memory {

// None of these members has an initial value of its own; only tags is marked as defaulted in the
// schema.
struct AtlasUploadBody {
  std::string title;
  std::string text;
  std::vector<std::string> tags;
  bool operator==(const AtlasUploadBody&) const = default;
};

// Paging as in GetMemoryBody.
struct AtlasListBody {
  std::int64_t page = 1;
  std::int64_t size = 10;
  bool operator==(const AtlasListBody&) const = default;
};

// top_k is unsigned and cannot hold a negative count, unlike the signed page and size of the list
// body.
struct AtlasSearchBody {
  std::string query;
  std::uint64_t top_k = 10;
  bool operator==(const AtlasSearchBody&) const = default;
};

struct AtlasGetBody {
  std::string doc_id;
  bool operator==(const AtlasGetBody&) const = default;
};

}  // namespace memory

// Stands outside namespace memory because a specialisation must be declared in a namespace that
// encloses its template.
template <>
struct records::RecordSchema<memory::AtlasUploadBody> {
  static constexpr std::string_view name = "AtlasUploadBody";
  static auto fields() {
    using B = memory::AtlasUploadBody;
    return std::make_tuple(field("title", &B::title), field("text", &B::text), field("tags", &B::tags).defaulted());
  }
};

template <>
struct records::RecordSchema<memory::AtlasListBody> {
  static constexpr std::string_view name = "AtlasListBody";
  static auto fields() {
    using B = memory::AtlasListBody;
    // The defaults 1 and 10 are also the initial values in the struct. Change both places
    // together, or a body built in code differs from the schema's defaults.
    return std::make_tuple(field("page", &B::page).with_default(1), field("size", &B::size).with_default(10));
  }
};

template <>
struct records::RecordSchema<memory::AtlasSearchBody> {
  static constexpr std::string_view name = "AtlasSearchBody";
  static auto fields() {
    using B = memory::AtlasSearchBody;
    return std::make_tuple(field("query", &B::query), field("top_k", &B::top_k).with_default(10));
  }
};

template <>
struct records::RecordSchema<memory::AtlasGetBody> {
  static constexpr std::string_view name = "AtlasGetBody";
  // The key is a literal apart from the member's name, so renaming the member alone leaves it
  // unchanged.
  static auto fields() { return std::make_tuple(field("doc_id", &memory::AtlasGetBody::doc_id)); }
};
