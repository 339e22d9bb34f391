// The unnamed-namespace mark of stored C++ signatures; see linkage_mark.h.
#include "parse/linkage_mark.h"

namespace parser {
namespace {

constexpr std::string_view kMark = "namespace { ";

}  // namespace

std::string with_unnamed_namespace_mark(std::string_view signature) {
  if (has_unnamed_namespace_mark(signature)) return std::string(signature);
  std::string marked(kMark);
  marked += signature;
  return marked;
}

bool has_unnamed_namespace_mark(std::string_view signature) { return signature.starts_with(kMark); }

std::string_view without_unnamed_namespace_mark(std::string_view signature) {
  if (has_unnamed_namespace_mark(signature)) signature.remove_prefix(kMark.size());
  return signature;
}

bool is_lua_local_signature(std::string_view signature) { return signature.starts_with("local "); }

}  // namespace parser
