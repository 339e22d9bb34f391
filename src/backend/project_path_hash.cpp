// The hash that names a project's cache folder: SipHash-1-3 with both keys
// zero over the path's components and a rotating length counter, so paths
// that differ only in doubled separators or "." components hash alike. The
// value is part of every folder name already on disk and must not change.
#include <bit>
#include <cstdint>

#include "backend/graph_location.h"
#include "base/siphash.h"

namespace backend {


std::uint64_t project_path_hash(std::string_view path) {
  base::SipHash13 hasher;
  std::uint64_t counter = 0;
  bool first = true;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    // A "." right after a separator names nothing; one at the very start
    // (a relative "./x") is kept.
    if (!component.empty() && !(component == "." && !first)) {
      hasher.update(component);
      counter = std::rotr(counter + component.size(), 2);
    }
    first = false;
    start = end + 1;
  }
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((counter >> (8 * i)) & 0xff);
  hasher.update(std::string_view(bytes, 8));
  return hasher.finish();
}

}  // namespace backend
